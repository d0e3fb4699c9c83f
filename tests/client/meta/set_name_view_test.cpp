/*
 * Exercises the screen where a player types a name. Text is put into the input field,
 * SetNameButtonClicked is called directly, and the outcome is read from the error label, the
 * stored profile and a counter raised by the ShowMainMenu callback.
 */
#include "client/menus/set_name_view.h"

#include <gtest/gtest.h>

#include "progression_fixture.h"

namespace client {
namespace {

class SetNameViewTest : public ScreenTest {
 protected:
  // The callback and the profile are in place before ShowScreen. The filter is a member of the
  // fixture, so it is still there when TearDown destroys the screen.
  void SetUp() override {
    ScreenTest::SetUp();
    view = &SetNameView::Create(canvas, tweens, filter, 3u);
    view->ShowMainMenu = [this] { ++menusShown; };
    PlayerModel::Instance().TutorialDone = true;
    SetNameView::ShowScreen();
  }
  void TearDown() override {
    SetNameView::DestroyScreen();
    ScreenTest::TearDown();
  }
  ProfanityFilter filter = ProfanityFilter::FromText("shit\n");
  SetNameView* view = nullptr;
  int menusShown = 0;
};

TEST_F(SetNameViewTest, FailedChecksShowTheirMessageAndChangeNothing) {
  struct Case {
    std::string typed, message;
  } const cases[] = {{"", "Name cannot be empty!"},
                     {"    ", "Name cannot be only whitespace!"},
                     {"Big Sh1t", "Profanity detected! Bad words not allowed!"}};
  for (const Case& c : cases) {
    view->inputField->SetText(c.typed);
    view->SetNameButtonClicked();
    EXPECT_EQ(view->errorText->Text(), c.message) << c.typed;
  }
  EXPECT_FALSE(store->HasKey(PlayerModel::PREFERENCE_KEY));
  EXPECT_TRUE(SetNameView::IsScreenVisible());
  EXPECT_EQ(menusShown, 0);
}

// Trimming leaves 27 letters, three spaces and "and more"; the cut at 28 keeps one of those spaces
// and the second trim drops it.
TEST_F(SetNameViewTest, AGoodNameIsTrimmedCutSavedAndTheScreenCloses) {
  view->inputField->SetText("  " + std::string(27, 'b') + "   and more");
  view->SetNameButtonClicked();
  EXPECT_EQ(view->errorText->Text(), "");
  EXPECT_EQ(menusShown, 1);  // at once
  // PlayerName is the last key of the profile, hence the closing brace in the searched text.
  EXPECT_NE(Saved().find(R"("PlayerName":")" + std::string(27, 'b') + R"("})"), std::string::npos) << Saved();
  // The menu is called for immediately, but the name screen needs some frames to disappear.
  RunSeconds(0.6);
  EXPECT_FALSE(SetNameView::IsScreenVisible());
  EXPECT_EQ(Reloaded().PlayerName, std::string(27, 'b'));
}

TEST_F(SetNameViewTest, TheFieldStartsWithTheNameAndThePlaceholderFollowsIt) {
  PlayerModel::Instance().PlayerName = "Ann";
  // SetUp showed the screen before there was a name; showing it again copies the name into the
  // field.
  SetNameView::ShowScreen();
  RunSeconds(0.1);
  EXPECT_EQ(view->inputField->Text(), "Ann");
  EXPECT_FALSE(view->yourNameHereText->ActiveSelf());
  view->inputField->SetText("");
  // The placeholder is updated with the frames, not by SetText.
  RunSeconds(0.05);
  EXPECT_TRUE(view->yourNameHereText->ActiveSelf());
  for (int i = 0; i < 50; ++i) {
    const std::string before = view->inputField->Text();
    view->GenerateName();
    EXPECT_NE(view->inputField->Text(), before);
  }
}

}  // namespace
}  // namespace client
