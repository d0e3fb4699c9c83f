// Assets: read-only configuration records shared by every peer, addressed by a 64-bit AssetId that is
// a stable hash of the asset's path, so ids agree everywhere and can travel in room properties.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lattice {

using AssetId = uint64_t;

// FNV-1a 64 of the path bytes; 0 is reserved for "no asset", so a path hashing to 0 maps to 1.
constexpr AssetId AssetIdFromPath(std::string_view path) {
  uint64_t hash = 14695981039346656037ULL;
  for (char c : path) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 1099511628211ULL;
  }
  return hash == 0 ? 1 : hash;
}

// A reference to an asset by id; the null reference (0) yields no record.
struct AssetRef {
  AssetId Id = 0;

  constexpr bool IsNull() const { return Id == 0; }
  constexpr bool operator==(const AssetRef&) const = default;
  static constexpr AssetRef FromPath(std::string_view path) { return {AssetIdFromPath(path)}; }
};
static_assert(sizeof(AssetRef) == 8);

// Asset kinds carry a tag so that typed lookups need no RTTI on the tick's hot path.
using AssetKind = uint32_t;

class Asset {
 public:
  virtual ~Asset() = default;
  virtual AssetKind Kind() const = 0;

  AssetId Id = 0;
  std::string Path;
};

// Base for a concrete asset type: `struct LevelConfig : AssetOf<LevelConfig, 17> { ... };`
template <typename Derived, AssetKind KindTag>
class AssetOf : public Asset {
 public:
  static constexpr AssetKind KIND = KindTag;
  AssetKind Kind() const override { return KIND; }
};

}  // namespace lattice
