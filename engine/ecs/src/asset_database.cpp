/*
 * Stores assets under an id computed from their path and finds them by id or path. Add fills the
 * path-to-id map and the owning id map, then an open-addressing table that points into the owning
 * map; id lookups read just that table, and path lookups resolve the id first.
 */
#include "engine/ecs/asset_database.h"

#include <algorithm>

namespace lattice {

std::string AssetDatabase::Add(std::string path, std::unique_ptr<Asset> asset) {
  if (asset == nullptr) return "asset '" + path + "' is empty";
  if (byPath.count(path) != 0) return "asset path '" + path + "' is already in the database";
  const AssetId id = AssetIdFromPath(path);
  if (byId.count(id) != 0) return "asset id of '" + path + "' collides with '" + byId.at(id)->Path + "'";
  asset->Id = id;
  asset->Path = path;
  byPath.emplace(std::move(path), id);
  const Asset* added = byId.emplace(id, std::move(asset)).first->second.get();
  // Keeps the table at most half full, so a probe for a missing id meets an empty slot and ends:
  // the 33rd asset gives 66 > 64 and grows it to 128. Doubling from 64 keeps the size a power of
  // two, which the mask needs.
  if (byId.size() * 2 > table.size()) {
    table.assign(std::max<size_t>(64, table.size() * 2), Slot{});
    for (const auto& [known, entry] : byId)
      Index(entry.get());
  } else {
    Index(added);
  }
  return {};
}

void AssetDatabase::Index(const Asset* asset) {
  const size_t mask = table.size() - 1;
  size_t at = static_cast<size_t>(asset->Id) & mask;
  while (table[at].Id != 0)
    at = (at + 1) & mask;
  table[at] = Slot{asset->Id, asset};
}

const Asset* AssetDatabase::Find(AssetId id) const {
  if (id == 0 || table.empty()) return nullptr;
  const size_t mask = table.size() - 1;
  for (size_t at = static_cast<size_t>(id) & mask;; at = (at + 1) & mask) {
    if (table[at].Id == id) return table[at].Entry;
    if (table[at].Id == 0) return nullptr;
  }
}

const Asset* AssetDatabase::FindByPath(std::string_view path) const {
  const auto it = byPath.find(path);
  return it == byPath.end() ? nullptr : Find(it->second);
}

}  // namespace lattice
