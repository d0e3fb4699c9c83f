/*
 * Drives a small menu by node paths, as a script would, and checks that Automation reads text,
 * rectangles and visibility and sends presses through the same input as a finger. MenuScene builds
 * the scene and counts clicks on its button. After a change to the scene the tests run a Step
 * before they click or ask for positions, so that a frame has passed in between.
 */
#include "engine/app/ui/automation.h"

#include <gtest/gtest.h>

#include "engine/app/ui/widgets.h"
#include "tests/engine/app/ui/ui_fixture.h"

namespace lattice::app::ui {
namespace {

struct MenuScene : testing::UiFixture {
  // The canvas and input come from the base class, so they exist before this member is built from
  // them.
  Automation automation{canvas, input};
  Node* menu = nullptr;
  Button* play = nullptr;
  int plays = 0;
  Subscription sub;

  MenuScene() {
    menu = &canvas.Emplace<Node>("MainMenuView");
    menu->Stretch();
    play = &menu->Emplace<Button>("Play", "Play");
    play->Place({0.5f, 0.5f}, {0, 0}, {400, 120});
    sub = play->OnClicked.Subscribe([this] { ++plays; });
    auto& name = menu->Emplace<TextInput>("inputField");
    name.Place({0.5f, 0}, {0, 40}, {600, 100}, {0.5f, 0});
    canvas.Emplace<Node>("HiddenView").SetActive(false);
    Step();
  }

  // What the app loop's Click(path) does: press, a frame, release, a frame.
  bool Click(std::string_view path) {
    // An unknown path ends here, without running a frame or sending a release.
    if (!automation.ClickDown(path)) return false;
    Step();
    automation.ClickUp();
    Step();
    return true;
  }
};

TEST(AutomationTest, ClickGoesThroughTheInputStateLikeAFinger) {
  MenuScene scene;
  EXPECT_TRUE(scene.Click("MainMenuView/Play"));
  EXPECT_EQ(scene.plays, 1);
  EXPECT_FALSE(scene.Click("MainMenuView/Nope"));
  scene.play->SetInteractable(false);
  // The result tells that the node was found and pressed, not that the button reacted; that shows
  // in the count of plays.
  EXPECT_TRUE(scene.Click("MainMenuView/Play"));
  EXPECT_EQ(scene.plays, 1) << "a disabled button ignores the injected click as it would a finger";
  scene.play->SetInteractable(true);
  // Added to the canvas after the menu, so it lies above it and covers the button.
  scene.canvas.Emplace<Image>("Blocker").Stretch();
  scene.Step();
  EXPECT_TRUE(scene.Click("MainMenuView/Play"));
  EXPECT_EQ(scene.plays, 1) << "a panel on top takes the press";
}

TEST(AutomationTest, ReadsTextRectanglesAndVisibility) {
  MenuScene scene;
  EXPECT_EQ(scene.automation.ReadText("MainMenuView/Play"), "Play");
  EXPECT_EQ(scene.automation.ReadText("MainMenuView/Play/Text"), "Play");
  EXPECT_EQ(scene.automation.ReadText("Nope"), std::nullopt);
  const auto rect = scene.automation.ScreenRect("MainMenuView/Play");
  ASSERT_TRUE(rect);
  // A 400 by 120 button centred on (960, 540), the middle of a 1920 by 1080 canvas, starts at 760
  // and 480.
  EXPECT_EQ(*rect, (Rect{760, 480, 400, 120}));

  EXPECT_TRUE(scene.automation.IsVisible("MainMenuView/Play"));
  scene.menu->SetOpacity(0);
  EXPECT_FALSE(scene.automation.IsVisible("MainMenuView/Play")) << "fully transparent";
  scene.menu->SetOpacity(1);
  scene.play->SetAnchoredPosition({3000, 0});
  scene.Step();
  EXPECT_FALSE(scene.automation.IsVisible("MainMenuView/Play")) << "off screen";
  EXPECT_FALSE(scene.automation.IsVisible("HiddenView"));
}

TEST(AutomationTest, TypesIntoATextFieldAndListsVisibleScreens) {
  MenuScene scene;
  EXPECT_TRUE(scene.automation.Type("MainMenuView/inputField", "Ann"));
  EXPECT_EQ(scene.automation.ReadText("MainMenuView/inputField"), "Ann");
  // Typing also leaves the field selected on the canvas.
  EXPECT_EQ(scene.canvas.Selection(), scene.automation.Find("MainMenuView/inputField"));
  EXPECT_FALSE(scene.automation.Type("MainMenuView/Play", "x")) << "not a text field";
  // HiddenView is on the canvas too but inactive, so it is not listed.
  EXPECT_EQ(scene.automation.VisibleScreens(), (std::vector<std::string>{"MainMenuView"}));
}

TEST(AutomationTest, FindsNodesOfAnOpenDropDownList) {
  MenuScene scene;
  Dropdown& dropdown = scene.menu->Emplace<Dropdown>("Map");
  dropdown.Place({0, 0}, {20, 20}, {400, 100}, {0, 0});
  dropdown.SetOptions({{"Meadow", true}, {"Glacier", true}});
  scene.Step();
  EXPECT_TRUE(scene.Click("MainMenuView/Map"));
  // The open list is found at the top level under its own name, not below the dropdown's path.
  // Options count from 0, so Option1 is Glacier.
  EXPECT_TRUE(scene.automation.Exists("MapList/Panel/Option1"));
  EXPECT_TRUE(scene.Click("MapList/Panel/Option1"));
  EXPECT_EQ(scene.automation.ReadText("MainMenuView/Map"), "Glacier");
}

}  // namespace
}  // namespace lattice::app::ui
