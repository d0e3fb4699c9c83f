/*
 * Sends pointer, wheel and text input into a live widget tree and checks which widget reacts and
 * what its handlers count. A test builds a scene, drives it with the fixture's helpers or by
 * injecting events and then calling Step, and compares counters, states and scroll offsets. Events
 * injected before the same Step belong to one frame, which is how the within-a-frame cases are
 * made. Expected hits follow from the rectangles given to Place, whose arguments are anchor,
 * position, size and pivot, with y growing downwards.
 */
#include <gtest/gtest.h>

#include "engine/app/ui/widgets.h"
#include "tests/engine/app/ui/ui_fixture.h"

namespace lattice::app::ui {
namespace {

using testing::UiFixture;

struct ButtonScene : UiFixture {
  Button* button = nullptr;
  int clicks = 0;
  Subscription clicked;

  ButtonScene() {
    button = &canvas.Emplace<Button>("Play", "Play");
    button->Place({0, 0}, {100, 100}, {400, 100}, {0, 0});  // x 100..500, y 100..200
    // The handler captures this, so the scene must stay where it was built: a copied or moved
    // scene would still count into the old object.
    clicked = button->OnClicked.Subscribe([this] { ++clicks; });
    // Gives the button its screen rectangle before a test sends the first press.
    canvas.Layout(painter);
  }
};

TEST(PointerDispatchTest, PressAndReleaseCases) {
  struct Case {
    const char* Name;
    Vec2 Down, Move, Up;
    bool Interactable;
    int Clicks;
  };
  const Case cases[] = {
      {"tap", {300, 150}, {300, 150}, {300, 150}, true, 1},
      {"slide within the button", {150, 150}, {480, 190}, {480, 190}, true, 1},
      {"dragged out and released outside", {300, 150}, {700, 150}, {700, 150}, true, 0},
      {"dragged out and back in", {300, 150}, {700, 150}, {310, 150}, true, 1},
      {"pressed outside, released over it", {700, 150}, {300, 150}, {300, 150}, true, 0},
      {"not interactable", {300, 150}, {300, 150}, {300, 150}, false, 0},
  };
  for (const Case& c : cases) {
    // A new scene per row starts the count at zero and carries no press over from the previous
    // row.
    ButtonScene scene;
    scene.button->SetInteractable(c.Interactable);
    scene.Press(c.Down);
    scene.Move(c.Move);
    // Going through both points matters for the row that leaves and returns: 300 to 700 to 310
    // ends on the button, so the press made there still clicks.
    scene.Move(c.Up);
    scene.Release(c.Up);
    EXPECT_EQ(scene.clicks, c.Clicks) << c.Name;
  }
}

TEST(PointerDispatchTest, PressedStateShowsWhileThePointerIsOverTheButton) {
  ButtonScene scene;
  scene.Press({300, 150});
  EXPECT_EQ(scene.button->State(), SelectionState::Pressed);
  EXPECT_TRUE(scene.canvas.IsPressed(*scene.button));
  // x 800 is past the button's right edge at 500, so the pressed look goes away while the finger
  // is still down.
  scene.Move({800, 150});
  EXPECT_EQ(scene.button->State(), SelectionState::Normal);
  scene.Release({800, 150});
  EXPECT_FALSE(scene.canvas.IsPressed(*scene.button));
}

TEST(PointerDispatchTest, TopmostNodeWinsAndPlainContainersDoNotBlock) {
  ButtonScene scene;
  Button& cover = scene.canvas.Emplace<Button>("Cover");
  // The cover spans x 250..650, so a tap at 400 lies on both buttons and a tap at 150 on the first
  // alone.
  cover.Place({0, 0}, {250, 100}, {400, 100}, {0, 0});  // over the right half of the first
  int coverClicks = 0;
  Subscription sub = cover.OnClicked.Subscribe([&] { ++coverClicks; });
  // Added last, the container lies above both buttons, yet the taps below must pass through it.
  Node& container = scene.canvas.Emplace<Node>("FullScreenLayout");
  container.Stretch();
  scene.Tap({400, 150});
  EXPECT_EQ(coverClicks, 1);
  EXPECT_EQ(scene.clicks, 0);
  scene.Tap({150, 150});
  EXPECT_EQ(scene.clicks, 1);

  Image& backdrop = scene.canvas.Emplace<Image>("Backdrop");
  backdrop.Stretch();
  scene.Tap({150, 150});
  EXPECT_EQ(scene.clicks, 1) << "an image blocks what is under it";
  backdrop.SetBlocksPointers(false);
  scene.Tap({150, 150});
  EXPECT_EQ(scene.clicks, 2);
  // Deactivated before blocking is turned back on, so the tap can get through for one reason
  // alone: the node is inactive.
  backdrop.SetActive(false);
  backdrop.SetBlocksPointers(true);
  scene.Tap({150, 150});
  EXPECT_EQ(scene.clicks, 3) << "an inactive node is not hit";
}

TEST(PointerDispatchTest, GlobalDisableStopsDispatchAndCancelsPresses) {
  ButtonScene scene;
  scene.Press({300, 150});
  // Disabling in the middle of a press drops that press, so the release that follows has nothing
  // to complete.
  scene.canvas.SetInputEnabled(false);
  EXPECT_FALSE(scene.button->IsPressed());
  scene.Release({300, 150});
  scene.Tap({300, 150});
  EXPECT_EQ(scene.clicks, 0);
  scene.canvas.SetInputEnabled(true);
  scene.Tap({300, 150});
  EXPECT_EQ(scene.clicks, 1);
}

TEST(PointerDispatchTest, ATapWithinOneFrameStillClicks) {
  ButtonScene scene;
  // Down and up both arrive before one Step. Dispatch has to handle the two events in order;
  // looking at the final pointer state would show a finger that is already up and lose the click.
  scene.input.InjectPointerDown(1, {300, 150});
  scene.input.InjectPointerUp(1, {300, 150});
  scene.Step();
  EXPECT_EQ(scene.clicks, 1);
  scene.input.InjectPointerDown(1, {300, 150});
  scene.input.InjectPointerUp(1, {900, 150});
  scene.Step();
  EXPECT_EQ(scene.clicks, 1) << "down on it, up elsewhere: no click";
}

TEST(PointerDispatchTest, APressIsWhereThePointerWentDown) {
  ButtonScene scene;
  // The frame ends with the pointer on the button at 300, but the down was at 900, and the down
  // position decides what is pressed.
  scene.input.InjectPointerDown(1, {900, 150});
  scene.input.InjectPointerMove(1, {300, 150});  // onto the button within the same frame
  scene.Step();
  EXPECT_FALSE(scene.button->IsPressed());
  scene.Release({300, 150});
  EXPECT_EQ(scene.clicks, 0);
}

TEST(PointerDispatchTest, APointerDownWhileDispatchIsOffIsIgnoredUntilItLifts) {
  ButtonScene scene;
  scene.canvas.SetInputEnabled(false);
  scene.Press({300, 150});
  scene.canvas.SetInputEnabled(true);
  // Dispatch is on again, but this finger went down while it was off, so neither moving nor
  // lifting it over the button may click.
  scene.Move({310, 150});
  scene.Release({310, 150});
  EXPECT_EQ(scene.clicks, 0);
  scene.Press({300, 150});  // pressed while held by dispatch, then dispatch goes off and on
  scene.canvas.SetInputEnabled(false);
  scene.canvas.SetInputEnabled(true);
  scene.Release({300, 150});
  EXPECT_EQ(scene.clicks, 0);
  // A new press after the finger has lifted works normally, so the ignoring ends with the lift.
  scene.Tap({300, 150});
  EXPECT_EQ(scene.clicks, 1);
}

// What a press-feedback component sees.
class PressRecorder : public Component {
 public:
  int Downs = 0, Ups = 0;
  void OnPointerDown(const PointerEvent&) override { ++Downs; }
  void OnPointerUp(const PointerEvent&) override { ++Ups; }
};

TEST(PointerDispatchTest, ComponentsObservePointerDownAndUp) {
  ButtonScene scene;
  auto& recorder = scene.button->AddComponent<PressRecorder>();
  scene.Press({300, 150});
  EXPECT_EQ(recorder.Downs, 1);
  EXPECT_EQ(recorder.Ups, 0);
  scene.Release({900, 150});
  EXPECT_EQ(recorder.Ups, 1) << "a release outside still ends the press";
  EXPECT_EQ(scene.clicks, 0);
}

TEST(PointerDispatchTest, AClickHandlerMayDestroyTheButton) {
  ButtonScene scene;
  // The button is destroyed from inside its own click event. After this tap scene.button dangles,
  // which is why the test looks the button up by name. Both subscriptions also outlive the event
  // they were made on.
  Subscription destroyer = scene.button->OnClicked.Subscribe([&] { scene.button->Destroy(); });
  scene.Tap({300, 150});
  EXPECT_EQ(scene.canvas.FindChild("Play"), nullptr);
  scene.Tap({300, 150});  // nothing there any more: must not touch the dead button
}

TEST(PointerDispatchTest, TwoFingersPressTwoButtonsAtOnce) {
  ButtonScene scene;
  Button& other = scene.canvas.Emplace<Button>("Jump");
  other.Place({0, 0}, {1000, 100}, {200, 200}, {0, 0});
  int jumps = 0;
  Subscription sub = other.OnClicked.Subscribe([&] { ++jumps; });
  // The last argument is the pointer id. Presses are tracked per id, so lifting finger 2 clicks
  // its button and leaves finger 1's press in place.
  scene.Press({300, 150}, 1);
  scene.Press({1100, 200}, 2);
  EXPECT_TRUE(scene.button->IsPressed());
  EXPECT_TRUE(other.IsPressed());
  scene.Release({1100, 200}, 2);
  EXPECT_EQ(jumps, 1);
  EXPECT_TRUE(scene.button->IsPressed());
  scene.Release({300, 150}, 1);
  EXPECT_EQ(scene.clicks, 1);
}

struct ScrollScene : UiFixture {
  ScrollView* scroll = nullptr;
  Button* item = nullptr;
  int clicks = 0;
  Subscription sub;

  ScrollScene() {
    scroll = &canvas.Emplace<ScrollView>("List");
    scroll->Place({0, 0}, {0, 0}, {400, 300}, {0, 0});
    scroll->Horizontal = true;
    // Content of 1000 x 900 in a 400 x 300 viewport leaves a scroll range of 600 on both axes.
    scroll->Content().SetSizeDelta({1000, 900});
    item = &scroll->Content().Emplace<Button>("Item");
    item->Place({0, 0}, {0, 0}, {400, 100}, {0, 0});
    sub = item->OnClicked.Subscribe([this] { ++clicks; });
    canvas.Layout(painter);
  }
};

TEST(ScrollViewTest, DragScrollsAndCancelsTheClickOfWhatWasPressed) {
  ScrollScene scene;
  scene.Press({200, 50});
  EXPECT_TRUE(scene.item->IsPressed());
  scene.Move({150, 20});
  EXPECT_FALSE(scene.item->IsPressed()) << "the drag took the pointer over";
  scene.Move({100, -50});
  scene.Release({100, -50});
  EXPECT_EQ(scene.clicks, 0);
  // The pointer went from (200, 50) to (100, -50), and the offset is the whole distance, 100 on
  // both axes, including the part moved before the drag took over. The item, first at y 0, ends at
  // -100.
  EXPECT_EQ(scene.scroll->ScrollOffset(), (Vec2{100, 100}));
  EXPECT_EQ(scene.item->ScreenRect().Y, -100);
}

TEST(ScrollViewTest, ScrollIsClampedToTheContentAndTheWheelScrolls) {
  ScrollScene scene;
  scene.scroll->SetScrollOffset({5000, -50});
  scene.Step();
  // x stops at 1000 - 400 = 600, which is normalized position 1, and the negative y stops at 0.
  EXPECT_EQ(scene.scroll->ScrollOffset(), (Vec2{600, 0}));
  EXPECT_EQ(scene.scroll->NormalizedPosition(), (Vec2{1, 0}));
  scene.input.InjectPointerDown(1, {200, 200});
  scene.input.InjectPointerUp(1, {200, 200});
  scene.Step();
  // The wheel call carries no position, so the tap before it leaves the pointer inside the
  // viewport. A negative amount increases the offset; the equality below holds while two wheel
  // steps fit in the 600 range.
  scene.input.InjectMouseWheel(-2);
  scene.Step();
  EXPECT_EQ(scene.scroll->ScrollOffset().Y, 2 * scene.scroll->WheelStep);
  EXPECT_EQ(scene.clicks, 0) << "the tap was outside the item (which scrolled away)";
}

TEST(ScrollViewTest, ItemsOutsideTheViewportCannotBeHit) {
  ScrollScene scene;
  Button& below = scene.scroll->Content().Emplace<Button>("Below");
  below.Place({0, 0}, {0, 400}, {400, 100}, {0, 0});  // under the 300-high viewport
  int belowClicks = 0;
  Subscription sub = below.OnClicked.Subscribe([&] { ++belowClicks; });
  scene.Step();
  // y 450 is inside the button's own rectangle, 400..500, but below the viewport's edge at 300, so
  // clipping has to count in the hit test.
  scene.Tap({200, 450});
  EXPECT_EQ(belowClicks, 0);
}

TEST(SelectionTest, APressSelectsTheTextFieldAndAPressElsewhereClearsIt) {
  UiFixture ui;
  TextInput& field = ui.canvas.Emplace<TextInput>("inputField");
  field.Place({0, 0}, {0, 0}, {600, 100}, {0, 0});
  ui.Step();
  ui.Tap({300, 50});
  EXPECT_EQ(ui.canvas.Selection(), &field);
  EXPECT_TRUE(field.IsFocused());
  ui.input.InjectText("Hé");
  ui.Step();
  EXPECT_EQ(field.Text(), "Hé");
  ui.Tap({1500, 900});
  EXPECT_EQ(ui.canvas.Selection(), nullptr);
  EXPECT_FALSE(field.IsFocused());
  ui.input.InjectText("x");
  ui.Step();
  EXPECT_EQ(field.Text(), "Hé") << "only the selected field takes typed text";
}

TEST(DropdownTest, OpensPicksAndSkipsDisabledOptions) {
  UiFixture ui;
  Dropdown& dropdown = ui.canvas.Emplace<Dropdown>("Map");
  dropdown.Place({0, 0}, {100, 100}, {500, 100}, {0, 0});
  dropdown.SetOptions({{"Meadow", true}, {"Volcano", false}, {"Glacier", true}});
  std::vector<int> picked;
  Subscription sub = dropdown.OnValueChanged.Subscribe([&](int value) { picked.push_back(value); });
  ui.Step();
  ui.Tap({300, 150});
  ASSERT_TRUE(dropdown.IsOpen());
  Node* volcano = ui.canvas.OverlayLayer().FindPath("MapList/Panel/Option1");
  Node* glacier = ui.canvas.OverlayLayer().FindPath("MapList/Panel/Option2");
  ASSERT_NE(volcano, nullptr);
  ASSERT_NE(glacier, nullptr);
  // The dropdown decides where its list goes, so the taps aim at the laid-out rectangles. The
  // option pointers are not used again once the list has closed.
  ui.Tap(volcano->ScreenRect().Center());
  EXPECT_TRUE(dropdown.IsOpen()) << "a disabled option does nothing";
  EXPECT_TRUE(picked.empty());
  ui.Tap(glacier->ScreenRect().Center());
  EXPECT_FALSE(dropdown.IsOpen());
  EXPECT_EQ(dropdown.Value(), 2);
  EXPECT_EQ(dropdown.DisplayText(), "Glacier");
  EXPECT_EQ(picked, (std::vector<int>{2}));

  ui.Tap({300, 150});
  ASSERT_TRUE(dropdown.IsOpen());
  ui.Tap({1800, 1000});
  EXPECT_FALSE(dropdown.IsOpen()) << "a click outside closes the list";
  EXPECT_EQ(dropdown.Value(), 2);
  dropdown.SetValue(1);
  EXPECT_EQ(dropdown.Value(), 2) << "a disabled option cannot be set";
}

TEST(ToggleTest, AClickFlipsItUnlessNotInteractable) {
  UiFixture ui;
  Toggle& toggle = ui.canvas.Emplace<Toggle>("Music", true);
  toggle.Place({0, 0}, {0, 0}, {200, 100}, {0, 0});
  std::vector<bool> values;
  Subscription sub = toggle.OnValueChanged.Subscribe([&](bool on) { values.push_back(on); });
  ui.Step();
  ui.Tap({100, 50});
  ui.Tap({100, 50});
  toggle.SetInteractable(false);
  ui.Tap({100, 50});
  // The toggle starts on, so two taps report false and then true. The third tap, with interaction
  // off, reports nothing and leaves it on.
  EXPECT_EQ(values, (std::vector<bool>{false, true}));
  EXPECT_TRUE(toggle.IsOn());
}

}  // namespace
}  // namespace lattice::app::ui
