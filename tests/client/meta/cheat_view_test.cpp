/*
 * Presses the cheat buttons by label and checks the saved profile text and the hooks the view
 * calls. The hooks append to one list, so both the number and the order of calls can be checked.
 * The profile is a shared instance, so within a test each press builds on the result of the one
 * before.
 */
#include "client/menus/cheat_view.h"

#include <gtest/gtest.h>

#include "engine/app/ui/canvas.h"
#include "framework/data/proto_data_loader.h"
#include "progression_fixture.h"

namespace client {
namespace {

class CheatViewTest : public ProgressionTest {
 protected:
  void SetUp() override {
    ProgressionTest::SetUp();
    Foundry::Proto::ProtoDataLoader::Instance().LoadLocalData();  // the shipped trophy road
    // The hooks capture the fixture, so the view must not outlive it; TearDown destroys the screen
    // first.
    CheatHooks hooks;
    hooks.ShowNameScreen = [this] { calls.push_back("name screen"); };
    hooks.RefreshMainMenu = [this] { calls.push_back("refresh"); };
    hooks.ShowMainMenu = [this] { calls.push_back("main menu"); };
    CheatView::Create(canvas, hooks);
    CheatView::ShowScreen();
  }
  void TearDown() override {
    CheatView::DestroyScreen();
    ProgressionTest::TearDown();
  }
  // Emits the button's signal directly, without pointer input. The ASSERT leaves only this helper,
  // so a calling test goes on after a missing label.
  void Press(const std::string& label) {
    auto* button =
        dynamic_cast<lattice::app::ui::Button*>(CheatView::Instance()->FindPath("Buttons/" + label));
    ASSERT_NE(button, nullptr) << label;
    button->OnClicked.Emit();
  }

  lattice::app::ui::Canvas canvas;
  std::vector<std::string> calls;
};

// The table's order matters: trophies go 0, 10, 110, 10, -90, and the unlocks use up the catalogue
// three at a time. The comma that ends a fragment keeps a value of 10 from matching 100.
TEST_F(CheatViewTest, EachCheatChangesTheSavedProfile) {
  struct Step {
    std::string cheat;
    std::string expected;  // a fragment of the saved "PM" text
  } const steps[] = {
      {"Add 10 trophies", R"("Trophies":10,)"},
      {"Add 100 trophies", R"("Trophies":110,)"},
      {"Remove 100 trophies", R"("Trophies":10,)"},
      {"Remove 100 trophies", R"("Trophies":-90,)"},  // no lower bound
      {"Unlock 3 Characters", R"("UnlockedCharacters":["RedBlob","BlueBlob","GreenBlob","YellowBlob"],)"},
      {"Unlock 3 Characters",
       R"("UnlockedCharacters":["RedBlob","BlueBlob","GreenBlob","YellowBlob","PurpleBlob","OrangeBlob","PinkBlob"],)"},
      {"Unlock 3 Characters",  // two left: both unlocked
       R"(["RedBlob","BlueBlob","GreenBlob","YellowBlob","PurpleBlob","OrangeBlob","PinkBlob","TealBlob","GhostBlob"],)"},
      {"Lock All Except One Characters", R"("UnlockedCharacters":["RedBlob"],"SeenUnlockedCharacters":[],)"},
      {"Clear Player", R"({"TutorialDone":false,"FirstMatchPlayed":false,"Trophies":0,)"},
      {"Undo Tutorial", R"({"TutorialDone":false,)"},
  };
  // Starts as true so that the false expected after Clear Player is a real change.
  PlayerModel::Instance().TutorialDone = true;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.cheat);
    Press(step.cheat);
    EXPECT_NE(Saved().find(step.expected), std::string::npos) << Saved();
  }
  EXPECT_EQ(calls.size(), std::size(steps));  // a refresh after each
}

// Going from 0 to exactly 10 makes the milestone collectable, so reaching the threshold is enough
// without passing it.
TEST_F(CheatViewTest, TrophyCheatsMarkReachedMilestonesCollectable) {
  // The content's trophy road starts at 10.
  Press("Add 10 trophies");
  EXPECT_NE(Saved().find(R"("CollectableTrophyRoadMilestones":[10])"), std::string::npos) << Saved();
}

TEST_F(CheatViewTest, ClearPlayerForgetsEveryKeyDurably) {
  // A key outside the profile shows that the whole store is emptied, not just the player's entry.
  store->SetString("Other", "x");
  PlayerModel::Instance().Trophies = 50;
  PlayerModel::Save();
  CheatView::ClearPlayerNoTutorial();
  Reopen();
  EXPECT_FALSE(store->HasKey("Other"));
  // Drops the live profile so that the values below are loaded anew and are not left over in
  // memory.
  PlayerModel::ClearInstance();
  const PlayerModel& profile = PlayerModel::Instance();
  EXPECT_EQ(profile.Trophies, 0);
  // This variant leaves both flags true, while the Clear Player button saves both as false.
  EXPECT_TRUE(profile.TutorialDone);
  EXPECT_TRUE(profile.FirstMatchPlayed);
}

TEST_F(CheatViewTest, ChangeNameAndCloseReachTheirScreens) {
  Press("Change Name");
  CheatView::Instance()->Close();
  // The shared list also fixes the order: the name screen comes first and the main menu last.
  EXPECT_EQ(calls, (std::vector<std::string>{"name screen", "refresh", "main menu"}));
  EXPECT_FALSE(CheatView::IsScreenVisible());
}

}  // namespace
}  // namespace client
