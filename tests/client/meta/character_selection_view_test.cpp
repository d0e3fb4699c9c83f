/*
 * Drives the character selection screen through the fixture's canvas and checks item states, saved
 * text and sounds. The view is created before a test fills the shared profile, so the profile must
 * be set before Open for the listing to reflect it. Clicks go by object path, with the character's
 * id as the last part.
 */
#include "client/menus/character_selection_view.h"

#include <gtest/gtest.h>

#include "client/meta/game_settings.h"
#include "menu_flow_fixture.h"

namespace client {
namespace {

// The shipped catalogue: RedBlob, BlueBlob, GreenBlob, YellowBlob, ...
class CharacterSelectionViewTest : public MenuFlowTest {
 protected:
  void SetUp() override {
    MenuFlowTest::SetUp();
    view = &CharacterSelectionView::Create(canvas, tweens, [this] { ++menuRefreshes; });
  }
  // Runs in the reverse order of SetUp: the screen goes before the base fixture is torn down.
  void TearDown() override {
    CharacterSelectionView::DestroyScreen();
    MenuFlowTest::TearDown();
  }
  void Open() {
    CharacterSelectionView::ShowScreen();
    Frames(0.5);
  }
  // The cast turns an object of another type into null, so a wrong object at the path is not
  // mistaken for an item.
  CharacterSelectionItem* Item(const std::string& id) {
    return dynamic_cast<CharacterSelectionItem*>(automation.Find("CharacterSelectionView/Items/" + id));
  }
  // The layout's child order is the order under test, and each child is named after its
  // character's id.
  std::vector<std::string> ListedIds() {
    std::vector<std::string> ids;
    for (size_t i = 0; i < view->dynamicLayout->ChildCount(); ++i)
      ids.push_back(view->dynamicLayout->Child(i).Name());
    return ids;
  }

  CharacterSelectionView* view = nullptr;
  int menuRefreshes = 0;
};

TEST_F(CharacterSelectionViewTest, UnlockedCharactersComeFirstAndTheSelectedOneIsMarked) {
  PlayerModel& profile = PlayerModel::Instance();
  profile.UnlockedCharacters = {"RedBlob", "YellowBlob"};
  profile.SelectedCharacter = "YellowBlob";
  Open();
  const std::vector<std::string> ids = ListedIds();
  ASSERT_EQ(ids.size(), GameSettings::Instance().PlayerAnimationSettings.size());
  // Each group keeps the catalogue's order. YellowBlob is fourth there but unlocked, so it moves
  // ahead of the locked BlueBlob and GreenBlob.
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 4),
            (std::vector<std::string>{"RedBlob", "YellowBlob", "BlueBlob", "GreenBlob"}));
  struct Expected {
    std::string id;
    bool locked, selected;
  } const expected[] = {{"RedBlob", false, false}, {"YellowBlob", false, true}, {"BlueBlob", true, false}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id);
    CharacterSelectionItem* item = Item(e.id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->lockedStateObject->ActiveSelf(), e.locked);
    EXPECT_EQ(item->lockedHeroImage->ActiveSelf(), e.locked);
    EXPECT_EQ(item->heroImage->ActiveSelf(), !e.locked);
    EXPECT_EQ(item->selectedMarker->ActiveSelf(), e.selected);
    // Checked for locked characters too: the hero image gets its sprite even while it is inactive.
    EXPECT_EQ(item->heroImage->SpriteName(), GameSettings::Instance().GetIdleImage(e.id).Name);
  }
  EXPECT_EQ(view->heroName->Text(), "Yellow Blob");
  EXPECT_EQ(view->selectedHeroImage->SpriteName(), GameSettings::Instance().GetIdleImage("YellowBlob").Name);
}

// The visits share one profile and build on each other. BlueBlob starts unlocked but not seen, so
// the first visit badges it and saves it as seen, and the second shows no badge. Being listed
// while locked must not count as seen, or GreenBlob would get no badge on the third.
TEST_F(CharacterSelectionViewTest, ANewCharacterShowsItsBadgeOnceEvenWhenUnlockedAfterBeingShownLocked) {
  PlayerModel& profile = PlayerModel::Instance();
  profile.UnlockedCharacters = {"RedBlob", "BlueBlob"};
  profile.SeenUnlockedCharacters = {"RedBlob"};
  struct Visit {
    std::vector<std::string> unlockBefore;
    std::vector<std::string> badged;
    std::string seenSaved;
  } const visits[] = {
      {{}, {"BlueBlob"}, R"("SeenUnlockedCharacters":["RedBlob","BlueBlob"])"},
      {{}, {}, R"("SeenUnlockedCharacters":["RedBlob","BlueBlob"])"},
      // GreenBlob was listed locked on both visits: unlocked now, it is new.
      {{"GreenBlob"}, {"GreenBlob"}, R"("SeenUnlockedCharacters":["RedBlob","BlueBlob","GreenBlob"])"},
  };
  for (const Visit& visit : visits) {
    SCOPED_TRACE(visit.badged.empty() ? "-" : visit.badged.front());
    for (const std::string& id : visit.unlockBefore)
      PlayerModel::Instance().UnlockedCharacters.push_back(id);
    // Hidden first so that each visit is a fresh showing; on the first pass the screen has not
    // been opened yet.
    CharacterSelectionView::HideScreen();
    Open();
    std::vector<std::string> badged;
    for (CharacterSelectionItem* item : view->characterSelectionItems)
      if (item->newNotification->ActiveSelf()) badged.push_back(item->Id);
    EXPECT_EQ(badged, visit.badged);
    // Nothing was clicked, so showing the screen is itself what records the characters as seen and
    // saves them.
    EXPECT_NE(Saved().find(visit.seenSaved), std::string::npos) << Saved();
  }
}

TEST_F(CharacterSelectionViewTest, ChoosingSelectsUnlockedCharactersAndBoopsAtLockedOnes) {
  PlayerModel& profile = PlayerModel::Instance();
  profile.UnlockedCharacters = {"RedBlob", "BlueBlob"};
  Open();
  // Discards the sounds made so far, so that the first comparison below holds the click's sound
  // alone.
  Sounds();
  struct Click {
    std::string id;
    std::string sound;
    std::string selected;
  } const clicks[] = {{"BlueBlob", "UIClick", "BlueBlob"},
                      {"GreenBlob", "UIBoop", "BlueBlob"},
                      {"RedBlob", "UIClick", "RedBlob"}};
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.id);
    const int refreshes = menuRefreshes;
    // The local struct Click hides the fixture's method of the same name, hence the explicit this.
    ASSERT_TRUE(this->Click("CharacterSelectionView/Items/" + c.id));
    EXPECT_EQ(Sounds(), std::vector<std::string>{c.sound});
    // For the locked GreenBlob the expected selection is still BlueBlob: the save, the stored key,
    // the title and the marker must all stay as the previous click left them.
    EXPECT_NE(Saved().find(R"("SelectedCharacter":")" + c.selected + "\""), std::string::npos) << Saved();
    EXPECT_EQ(store->GetString(CharacterSelectionView::LAST_SELECTED_SKIN_KEY), c.selected);
    EXPECT_EQ(view->heroName->Text(), GameSettings::Instance().GetName(c.selected));
    EXPECT_TRUE(Item(c.selected)->selectedMarker->ActiveSelf());
    // Choosing an unlocked character refreshes the menu at least once; a locked one must not
    // refresh it at all.
    EXPECT_EQ(menuRefreshes > refreshes, c.sound == "UIClick");
  }
  ASSERT_TRUE(this->Click("CharacterSelectionView/BackButtonPress"));
  Frames(0.6);
  EXPECT_FALSE(CharacterSelectionView::IsScreenVisible());
}

}  // namespace
}  // namespace client
