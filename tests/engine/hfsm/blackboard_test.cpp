/*
 * Checks the per-entity key-value list kept in the frame's heap: growth, overwriting, erasing,
 * release with its entity, and refusal when the heap is full. The tests write through a reference
 * to the component inside the frame.
 */
#include <gtest/gtest.h>

#include "hfsm_fixture.h"

namespace lattice::testing {
namespace {

TEST(Blackboard, ValuesGrowTheListAndComeBackAfterEraseAndOverwrite) {
  HFSMWorld world(std::make_shared<AssetDatabase>());
  SimFrame frame = world.View();
  const size_t emptyHeap = frame.Heap().UnitsInUse();
  const EntityHandle bot = frame.Create();
  AIBlackboardComponent& board = frame.Add(bot, AIBlackboardComponent{});
  // Nine keys overflow capacity 4 and then 8, so the list grows twice on its way to 16.
  for (uint32_t key = 1; key <= 9; ++key)
    ASSERT_TRUE(Blackboard::Set(frame, board, key, key * 100));
  EXPECT_EQ(board.Entries.Capacity, 16) << "grown from 4 by doubling";
  ASSERT_TRUE(Blackboard::Set(frame, board, 4, -7));
  EXPECT_EQ(Blackboard::Get(frame, board, 4), -7);
  EXPECT_EQ(Blackboard::Get(frame, board, 9), 900);
  // Erasing fills the hole with the last entry instead of shifting, so the order of entries isn't
  // kept.
  EXPECT_TRUE(Blackboard::Erase(frame, board, 1));
  EXPECT_FALSE(Blackboard::Erase(frame, board, 1));
  EXPECT_EQ(Blackboard::Get(frame, board, 1), std::nullopt);
  EXPECT_EQ(Blackboard::Get(frame, board, 9), 900) << "the last entry moved into the erased place";
  EXPECT_EQ(board.Entries.Count, 8);
  EXPECT_EQ(Blackboard::KeyOf("target"), Blackboard::KeyOf("target"));
  EXPECT_NE(Blackboard::KeyOf("target"), Blackboard::KeyOf("Target"));

  frame.Destroy(bot);
  EXPECT_EQ(frame.Heap().UnitsInUse(), emptyHeap) << "removing the component releases its list";
}

TEST(Blackboard, AFullHeapRefusesANewValueAndKeepsTheOldOnes) {
  HFSMWorld world(std::make_shared<AssetDatabase>());
  SimFrame frame = world.View();
  const EntityHandle bot = frame.Create();
  AIBlackboardComponent& board = frame.Add(bot, AIBlackboardComponent{});
  uint32_t key = 0;
  // Keys count up from 0, so when Set first refuses, key equals the number of stored values. More
  // than 4 shows that the list grew before space ran out.
  while (Blackboard::Set(frame, board, key, key))
    ++key;
  EXPECT_GT(key, 4u);
  EXPECT_LT(key, static_cast<uint32_t>(Blackboard::MAX_ENTRIES) + 1);
  for (uint32_t k = 0; k < key; ++k)
    EXPECT_EQ(Blackboard::Get(frame, board, k), int64_t{k});
}

}  // namespace
}  // namespace lattice::testing
