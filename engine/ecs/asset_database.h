// The asset database: every asset of the content, by id and by path. Filled before a session starts and
// read-only while it runs. Lookups by id, which ticks make many of, go through a flat open-addressing
// table (ids are hashes already, so their low bits index it); the ordered map keeps the id order.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ecs/asset.h"

namespace lattice {

class AssetDatabase {
 public:
  // Adds an asset under its path (its id is derived from the path). Fails on a duplicate path or id.
  // Returns the error text, empty on success.
  std::string Add(std::string path, std::unique_ptr<Asset> asset);

  const Asset* Find(AssetId id) const;
  const Asset* FindByPath(std::string_view path) const;

  template <typename T>
  const T* Find(AssetId id) const {
    const Asset* asset = Find(id);
    return asset != nullptr && asset->Kind() == T::KIND ? static_cast<const T*>(asset) : nullptr;
  }
  template <typename T>
  const T* Find(AssetRef ref) const {
    return Find<T>(ref.Id);
  }
  template <typename T>
  const T* FindByPath(std::string_view path) const {
    const Asset* asset = FindByPath(path);
    return asset != nullptr && asset->Kind() == T::KIND ? static_cast<const T*>(asset) : nullptr;
  }
  // All assets of a kind, in ascending id order.
  template <typename T>
  std::vector<const T*> All() const {
    std::vector<const T*> result;
    for (const auto& [id, asset] : byId) {
      if (asset->Kind() == T::KIND) result.push_back(static_cast<const T*>(asset.get()));
    }
    return result;
  }
  size_t Size() const { return byId.size(); }

 private:
  struct Slot {
    AssetId Id = 0;  // 0: empty
    const Asset* Entry = nullptr;
  };
  void Index(const Asset* asset);

  std::map<AssetId, std::unique_ptr<Asset>> byId;
  std::map<std::string, AssetId, std::less<>> byPath;
  std::vector<Slot> table;  // a power of two, at most half full
};

}  // namespace lattice
