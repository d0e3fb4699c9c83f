/*
 * Checks that the user id is created once and kept across a reopened store, and that stored
 * integers are read and written as booleans.
 */
#include "client/meta/user_id.h"

#include <gtest/gtest.h>

#include <regex>

#include "client/meta/player_prefs_bool.h"
#include "store_fixture.h"

namespace client {
namespace {

using UserIdTest = StoreTest;

TEST_F(UserIdTest, CreatedOnceAsACanonicalVersion4Guid) {
  EXPECT_EQ(UserId::Get(), "00000000-0000-0000-0000-000000000000");
  UserId::Initialize();
  const std::string id = UserId::Get();
  // The pattern pins two digits of the GUID: the version digit is 4 and the variant digit is one
  // of 8, 9, a or b.
  EXPECT_TRUE(
      std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  EXPECT_FALSE(store->HasUnsavedChanges());  // flushed
  // A second Initialize must find the stored id and keep it.
  UserId::Initialize();
  EXPECT_EQ(UserId::Get(), id);
  Reopen();
  EXPECT_EQ(UserId::Get(), id);
  EXPECT_NE(UserId::NewGuid(), UserId::NewGuid());
}

using PlayerPrefsBoolTest = StoreTest;

TEST_F(PlayerPrefsBoolTest, StoredIntegersAboveZeroAreTrue) {
  const std::pair<int32_t, bool> cases[] = {{0, false}, {-4, false}, {1, true}, {7, true}};
  for (const auto& [stored, expected] : cases) {
    store->SetInt("Music", stored);
    // The default passed is the opposite of the expected answer, so a pass proves that the stored
    // value was used.
    EXPECT_EQ(PlayerPrefsBool::Get("Music", !expected), expected) << stored;
  }
  EXPECT_TRUE(PlayerPrefsBool::Get("Vibrate", true));
  EXPECT_FALSE(PlayerPrefsBool::Get("Vibrate", false));
  // Saving first clears the unsaved mark, so the mark seen below can come only from Set.
  store->Save();
  PlayerPrefsBool::Set("Sfx", false);
  EXPECT_EQ(store->GetInt("Sfx", -1), 0);
  EXPECT_TRUE(store->HasUnsavedChanges());  // the caller flushes
  PlayerPrefsBool::Set("Sfx", true);
  EXPECT_EQ(store->GetInt("Sfx"), 1);
}

}  // namespace
}  // namespace client
