#include "engine/ecs/asset_database.h"

namespace lattice {

std::string AssetDatabase::Add(std::string path, std::unique_ptr<Asset> asset) {
  if (asset == nullptr) return "asset '" + path + "' is empty";
  if (byPath.count(path) != 0) return "asset path '" + path + "' is already in the database";
  const AssetId id = AssetIdFromPath(path);
  if (byId.count(id) != 0) return "asset id of '" + path + "' collides with '" + byId.at(id)->Path + "'";
  asset->Id = id;
  asset->Path = path;
  byPath.emplace(std::move(path), id);
  byId.emplace(id, std::move(asset));
  return {};
}

const Asset* AssetDatabase::Find(AssetId id) const {
  if (id == 0) return nullptr;
  const auto it = byId.find(id);
  return it == byId.end() ? nullptr : it->second.get();
}

const Asset* AssetDatabase::FindByPath(std::string_view path) const {
  const auto it = byPath.find(path);
  return it == byPath.end() ? nullptr : Find(it->second);
}

}  // namespace lattice
