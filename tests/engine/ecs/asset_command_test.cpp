/*
 * Checks how assets are found by path and how commands are turned into bytes and back. Both
 * registries report problems as text, where an empty string means success. Commands are encoded
 * behind a kind number that follows the order of registration, so both ends must register the same
 * commands in the same order.
 */
#include <gtest/gtest.h>

#include "engine/ecs/asset_database.h"
#include "engine/ecs/command.h"
#include "engine/ecs/map_asset.h"
#include "engine/support/test_game.h"

namespace lattice::testing {
namespace {

TEST(AssetDatabase, IdsAreStableHashesOfPathsAndLookupsAreTyped) {
  // The assertion also proves that the id can be computed at compile time.
  static_assert(AssetIdFromPath("content/maps/race-1") == AssetIdFromPath("content/maps/race-1"));
  EXPECT_NE(AssetIdFromPath("a"), AssetIdFromPath("b"));
  EXPECT_EQ(AssetIdFromPath(""), 14695981039346656037ULL) << "FNV-1a 64 offset basis: the hash is fixed";
  AssetDatabase db;
  EXPECT_EQ(db.Add("maps/a", std::make_unique<MapAsset>()), "");
  // A second asset under the same path is refused with an error text.
  EXPECT_NE(db.Add("maps/a", std::make_unique<MapAsset>()), "");
  EXPECT_NE(db.Find<MapAsset>(AssetRef::FromPath("maps/a")), nullptr);
  EXPECT_EQ(db.Find<EntityPrototype>(AssetRef::FromPath("maps/a")), nullptr) << "wrong kind yields nothing";
  EXPECT_EQ(db.Find(AssetRef{}.Id), nullptr) << "the null reference yields nothing";
  EXPECT_EQ(db.FindByPath<MapAsset>("maps/a")->Path, "maps/a");
}

TEST(CommandRegistry, PlatformKindsComeFirstAndEntriesRoundTrip) {
  CommandRegistry registry;
  registry.Add<TestCommand>("TestCommand");
  EXPECT_EQ(registry.Name(0), "DebugCommand");
  EXPECT_EQ(registry.Name(1), "CompoundCommand");
  TestCommand command;
  command.Value = -9;
  // Kinds 0 and 1 are taken by the registry itself, so the first command added by a game gets 2.
  EXPECT_EQ(registry.KindOf(command), 2);

  CompoundCommand compound(&registry);
  compound.Commands.push_back(std::make_unique<TestCommand>(command));
  const auto bytes = registry.Encode(compound);
  ASSERT_FALSE(bytes.empty());
  auto decoded = registry.Decode(bytes);
  ASSERT_TRUE(decoded.Command) << decoded.Error;
  // Decode returns the base type, so the casts check that the concrete types came back too.
  auto* back = dynamic_cast<CompoundCommand*>(decoded.Command.get());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Commands.size(), 1u);
  EXPECT_EQ(dynamic_cast<TestCommand&>(*back->Commands[0]).Value, -9);
}

TEST(CommandRegistry, RefusesUnknownKindsTruncatedDataAndNestedCompounds) {
  CommandRegistry registry;
  // The kind is 16 bits with the low byte first, so these bytes are kind 7; the single byte below
  // is too short to hold one.
  const std::vector<uint8_t> unknown{0x07, 0x00};
  EXPECT_NE(registry.Decode(unknown).Error.find("unknown command kind 7"), std::string::npos);
  const std::vector<uint8_t> truncated{0x00};
  EXPECT_FALSE(registry.Decode(truncated).Error.empty());
  // compound (kind 1) with one entry that is itself a compound
  BitStream stream;
  // In order: the outer kind, a count of one entry in 8 bits, the entry's kind, and the entry's
  // own count of zero.
  stream.WriteBits(1, 16);
  stream.WriteBits(1, 8);
  stream.WriteBits(1, 16);
  stream.WriteBits(0, 8);
  EXPECT_NE(registry.Decode(stream.ToBytes()).Error.find("cannot hold another compound"), std::string::npos);
}

}  // namespace
}  // namespace lattice::testing
