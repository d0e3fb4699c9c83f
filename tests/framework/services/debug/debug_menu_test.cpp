/*
 * Builds debug menus from hand-filled registries and drives them as a user would, by pressing
 * nodes, paging, submitting parameters and feeding input frames. The checks look at the tree, the
 * labels, the recorded calls and the log. MenuFixture keeps the registry, the call log and the
 * menu together; tests register their members first and then call Build. The gesture tests step an
 * InputState through BeginFrame, injected events and Update with an explicit time, so nothing
 * waits on a clock. The last tests cover the single DebugMenu instance and the HudProfiler
 * overlay; both are global state, so those tests remove what they made before they end.
 */
#include "framework/services/debug/debug_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/log_capture.h"
#include "framework/data/singleton.h"
#include "framework/services/debug/hud_profiler.h"

namespace Foundry::Proto {
namespace {

using lattice::app::InputState;
using lattice::app::Key;
using lattice::app::MouseButton;

// A registry with a call log, and the menu built from it.
struct MenuFixture {
  DebugMenuRegistry registry;
  std::vector<std::string> calls;
  std::vector<bool> dispatch;  // what the menu told the interface
  // Declared last and therefore destroyed first, while the registry and the two vectors that the
  // callbacks write to still exist.
  std::unique_ptr<DebugMenu> menu;

  // The name is also what a call appends to calls, so a test can tell which registration ran even
  // when two share a menu path. The callback captures this, so the fixture must stay where it is
  // once an operation is registered.
  void Operation(DebugMenuAttribute attribute, std::string name) {
    registry.AddOperation(std::move(attribute), "Cheats", name, [this, name] { calls.push_back(name); });
  }
  DebugMenu& Build() {
    // The hook keeps each value it is given: the tests expect false when the menu opens and true
    // when it closes.
    menu =
        std::make_unique<DebugMenu>(registry, DebugMenu::Hooks{[this](bool on) { dispatch.push_back(on); }});
    return *menu;
  }
  // Callers dereference the result at once, so the name has to exist. Generated choices exist only
  // after their node has been pressed.
  DebugMenuItem* Child(DebugMenuItem& node, std::string_view name) { return node.FindLastChild(name); }
};

std::vector<std::string> Names(const std::vector<DebugMenuItem*>& items) {
  std::vector<std::string> names;
  for (const DebugMenuItem* item : items)
    names.push_back(item->Name);
  return names;
}

// Shared path prefixes merge, so the Game paths give one Game node whose children stand in
// registration order. A registration attaches its member to a node it had to create; the second
// Clear Player and the plain Game find every segment present and so have nowhere to go.
TEST(DebugMenuTree, PathsBuildTheTreeAndATakenPathAttachesNothing) {
  MenuFixture f;
  f.Operation(DebugMenuAttribute("Clear Player", true), "first");
  f.Operation(DebugMenuAttribute("Game/Profiler HUD", true), "profiler");
  f.Operation(DebugMenuAttribute("Game/Speed/Fast"), "fast");
  f.Operation(DebugMenuAttribute("Clear Player"), "second");  // the same complete path
  f.Operation(DebugMenuAttribute("Game"), "game");            // every segment exists
  // Static storage lets the getter and setter use the value without a capture. The menu sees a
  // field as text in both directions.
  static bool flag = false;
  f.registry.AddField(DebugMenuAttribute("Game/Flag"),
                      {"Cheats", "Flag", true, [] { return std::string(flag ? "true" : "false"); },
                       [](std::string_view v) { flag = v == "true"; }});
  // The capture starts after the registrations, so the warning checked below has to come from
  // building the menu and not from adding to the registry.
  lattice::LogCapture log;
  DebugMenu& menu = f.Build();

  EXPECT_EQ(Names(menu.VisibleChildren()), (std::vector<std::string>{"Clear Player", "Game"}));
  DebugMenuItem& game = *f.Child(menu.Root(), "Game");
  EXPECT_EQ(game.Operation, nullptr) << "a path whose every segment exists attaches nothing";
  // Fatal on a mismatch, because the lines below index the children.
  ASSERT_EQ(game.Children.size(), 3u);
  EXPECT_EQ(game.Children[0]->Name, "Profiler HUD");
  EXPECT_EQ(game.Children[1]->Name, "Speed");
  EXPECT_EQ(game.Children[2]->Name, "Flag");
  EXPECT_EQ(game.Children[2]->Label(), "Flag: false");
  EXPECT_TRUE(log.Contains("warning", "Clear Player"));

  menu.Open();
  menu.Press(*f.Child(menu.Root(), "Clear Player"));
  EXPECT_EQ(f.calls, (std::vector<std::string>{"first"})) << "only the first member is reachable";
}

// With 30 items the first visible index goes 0, 7, 14 and stays there: the step to 14 still leaves
// 16 items to show, while a step to 21 would leave 9.
TEST(DebugMenuTree, PagesMoveBySevenWhileAPageIsFullBelow) {
  MenuFixture f;
  for (int i = 0; i < 30; ++i)
    f.Operation(DebugMenuAttribute("List/Item " + std::to_string(i)), "item");
  DebugMenu& menu = f.Build();
  menu.Open();
  menu.Press(*f.Child(menu.Root(), "List"));
  EXPECT_EQ(menu.Title(), "Debug > List");

  // The index is checked before each PageDown, so the repeated 14 shows that the third one changed
  // nothing. A fourth follows the last check and is covered by the names below.
  const int expected[] = {0, 7, 14, 14};
  for (int index : expected) {
    EXPECT_EQ(menu.ButtonIndex(), index);
    menu.PageDown();
  }
  // The list runs from the first visible index to the last item and is not cut to a page: 30 - 14
  // = 16 entries.
  const auto shown = menu.VisibleChildren();
  ASSERT_EQ(shown.size(), 16u);
  EXPECT_EQ(shown.front()->Name, "Item 14");
  EXPECT_EQ(shown.back()->Name, "Item 29");
  // Here the check follows the press: 14 - 7 = 7, then 0, and a further PageUp stays at 0.
  const int back[] = {7, 0, 0};
  for (int index : back) {
    menu.PageUp();
    EXPECT_EQ(menu.ButtonIndex(), index);
  }
}

// The two booleans after the path are the auto-close flag and the go-up flag, in that order, and
// both are off when left out. A press on a field changes its value through the setter and leaves
// the menu open.
TEST(DebugMenuPress, OperationsAndFieldsActAsTheirAttributesSay) {
  MenuFixture f;
  f.Operation(DebugMenuAttribute("Close After", true), "close");
  f.Operation(DebugMenuAttribute("A/B/Go Up", false, true), "up");
  f.Operation(DebugMenuAttribute("A/Stay"), "stay");
  static bool toggle = false;
  static std::string mode = "Slow";
  f.registry.AddField(DebugMenuAttribute("Toggle"),
                      {"Cheats", "Toggle", true, [] { return std::string(toggle ? "true" : "false"); },
                       [](std::string_view v) { toggle = v == "true"; }});
  // Options ties a list of values to the field, and a press moves to the next one. The boolean
  // before the getter is true for the fields that hold true or false and false for those that hold
  // other text.
  f.registry.AddField(DebugMenuAttribute::Options("Mode", {"Slow", "Normal", "Fast"}),
                      {"Cheats", "Mode", false, [] { return mode; }, [](std::string_view v) { mode = v; }});
  DebugMenu& menu = f.Build();

  menu.Open();
  menu.Press(*f.Child(menu.Root(), "Close After"));
  EXPECT_FALSE(menu.IsOpen()) << "AutoClose";

  menu.Open();
  DebugMenuItem& a = *f.Child(menu.Root(), "A");
  menu.Press(a);
  menu.Press(*f.Child(a, "Stay"));
  EXPECT_EQ(&menu.Current(), &a) << "neither flag: the menu stays";
  // Go Up has B as its parent and A as its grandparent, so the press has to take the menu from B
  // to A.
  DebugMenuItem& b = *f.Child(a, "B");
  menu.Press(b);
  menu.Press(*f.Child(b, "Go Up"));
  EXPECT_EQ(&menu.Current(), &a) << "AutoHierarchyGoUp opens the node's grandparent";
  EXPECT_EQ(f.calls, (std::vector<std::string>{"close", "stay", "up"}));

  menu.Open();
  DebugMenuItem& toggleNode = *f.Child(menu.Root(), "Toggle");
  menu.Press(toggleNode);
  EXPECT_EQ(toggleNode.Label(), "Toggle: true");
  menu.Press(toggleNode);
  EXPECT_EQ(toggleNode.Label(), "Toggle: false");

  struct Step {
    std::string Before, After;
  };
  // Fast is the last option and wraps to the first. A value outside the list also gives the first
  // option, as if its index were -1.
  const Step steps[] = {{"Slow", "Normal"}, {"Normal", "Fast"}, {"Fast", "Slow"}, {"Unknown", "Slow"}};
  DebugMenuItem& modeNode = *f.Child(menu.Root(), "Mode");
  for (const Step& step : steps) {
    // Set behind the menu's back, so the next option must be worked out from what the getter
    // returns, not from a remembered position.
    mode = step.Before;
    menu.Press(modeNode);
    EXPECT_EQ(mode, step.After) << "from " << step.Before;
  }
  EXPECT_TRUE(menu.IsOpen());
}

// Selection takes the menu path, the generator's name and the generator's arguments. Pressing a
// node without arguments lists the choices directly below it; with several arguments there is
// first a child for each, and pressing that child runs the generator with its argument. The choice
// then goes to the operation as its argument or to the field's setter.
TEST(DebugMenuPress, GeneratedSelectionsListChoicesAndHandThemOn) {
  MenuFixture f;
  std::vector<std::string> chosen;
  DebugMenuOperation load;
  load.DeclaringType = "Maps";
  load.Name = "Load";
  load.Parameters = {{"map", DebugParameterType::Text, {}}};
  load.Invoke = [&chosen](const std::vector<std::string>& arguments) {
    // Throws on an empty list, so a choice lost on the way fails the test instead of reading past
    // the end.
    chosen.push_back(arguments.at(0));
    return std::string();
  };
  f.registry.AddOperation(DebugMenuAttribute::Selection("Load Map", "MapNames", {}), load);
  f.registry.AddOperation(DebugMenuAttribute::Selection("By Family", "MapNames", {"Meadow", "Canyon"}), load);
  static std::string skin = "Red";
  f.registry.AddField(DebugMenuAttribute::Selection("Skin", "SkinNames", {}),
                      {"Maps", "Skin", false, [] { return skin; }, [](std::string_view v) { skin = v; }});
  f.registry.AddSelectionGenerator(
      {"Maps", "MapNames", 1, [](const std::vector<std::string>& arguments) {
         // Load Map passes no argument, which gives All 1 and All 2; the Canyon child of By Family
         // gives Canyon 1 and Canyon 2.
         const std::string family = arguments.empty() ? "All" : arguments[0];
         return std::optional<std::vector<std::string>>({{family + " 1", family + " 2"}});
       }});
  f.registry.AddSelectionGenerator({"Maps", "SkinNames", 0, [](const std::vector<std::string>&) {
                                      return std::optional<std::vector<std::string>>({{"Blue", "Green"}});
                                    }});
  DebugMenu& menu = f.Build();
  menu.Open();

  DebugMenuItem& loadNode = *f.Child(menu.Root(), "Load Map");
  menu.Press(loadNode);
  EXPECT_EQ(&menu.Current(), &loadNode);
  EXPECT_EQ(Names(menu.VisibleChildren()), (std::vector<std::string>{"All 1", "All 2"}));
  menu.Press(*f.Child(loadNode, "All 2"));
  EXPECT_EQ(chosen, (std::vector<std::string>{"All 2"}));
  EXPECT_FALSE(menu.IsOpen()) << "a choice handed to an operation closes the menu";
  // The generated nodes are removed once a choice is taken, so a reference to a choice must not be
  // used after its press.
  EXPECT_TRUE(loadNode.Children.empty());

  menu.Open();
  DebugMenuItem& family = *f.Child(menu.Root(), "By Family");
  menu.Press(family);
  EXPECT_EQ(Names(menu.VisibleChildren()), (std::vector<std::string>{"Meadow", "Canyon"}))
      << "several generator parameters: a child per parameter";
  DebugMenuItem& canyon = *f.Child(family, "Canyon");
  menu.Press(canyon);
  EXPECT_EQ(Names(menu.VisibleChildren()), (std::vector<std::string>{"Canyon 1", "Canyon 2"}));
  menu.Press(*f.Child(canyon, "Canyon 1"));
  // The list still holds the choice from Load Map, so just the newest entry is compared.
  EXPECT_EQ(chosen.back(), "Canyon 1");

  menu.Open();
  DebugMenuItem& skinNode = *f.Child(menu.Root(), "Skin");
  menu.Press(skinNode);
  // Green sits under Skin and Skin under the root, where the menu has to end up. The label is
  // built from the getter and so shows the new value.
  menu.Press(*f.Child(skinNode, "Green"));
  EXPECT_EQ(skin, "Green");
  EXPECT_EQ(&menu.Current(), &menu.Root()) << "a field's choice opens the field's grandparent";
  EXPECT_EQ(skinNode.Label(), "Skin: Green");
}

// The nodes are made by hand and stay outside the menu's own tree. The press finds neither an
// operation nor a field on the parent, so it logs a warning, yet it still clears the parent's
// choices as a successful one would.
TEST(DebugMenuPress, AChoiceWithNothingToTakeItIsLogged) {
  MenuFixture f;
  DebugMenu& menu = f.Build();
  menu.Open();
  // A choice under a node that carries no member.
  DebugMenuItem segment;
  segment.Name = "segment";
  auto orphan = std::make_unique<DebugMenuItem>();
  orphan->Name = "orphan";
  // Set by hand, since the press finds the node that should take the choice through this pointer.
  orphan->Parent = &segment;
  segment.Children.push_back(std::move(orphan));
  lattice::LogCapture log;
  menu.Press(*segment.Children.front());
  EXPECT_TRUE(log.Contains("warning", "Can't process selection"));
  EXPECT_TRUE(segment.Children.empty());
}

// An operation without parameters whose boolean is true has its returned text shown as a page. One
// with parameters opens a page with one text input for each, and runs only when SubmitParameters
// has converted them all.
TEST(DebugMenuPress, FullPagesShowTextOrTakeParameters) {
  MenuFixture f;
  DebugMenuOperation status{
      "Game", "Status", {}, true, [](const std::vector<std::string>&) { return std::string("all well"); }};
  f.registry.AddOperation(DebugMenuAttribute("Status"), status);
  // Stays empty until the operation runs, which is how the test sees that a failed submit called
  // nothing.
  std::vector<std::string> got;
  DebugMenuOperation give{"Game",
                          "Give",
                          {{"trophies", DebugParameterType::Integer, {}},
                           {"note", DebugParameterType::Text, {}},
                           {"kind", DebugParameterType::Enumeration, {"Gold", "Silver"}}},
                          false,
                          [&got](const std::vector<std::string>& arguments) {
                            got = arguments;
                            return std::string();
                          }};
  f.registry.AddOperation(DebugMenuAttribute("Give", true), give);
  DebugMenu& menu = f.Build();
  menu.Open();

  menu.Press(*f.Child(menu.Root(), "Status"));
  EXPECT_TRUE(menu.ShowsFullPage());
  EXPECT_EQ(menu.PageText(), "all well");
  menu.GoBack();

  menu.Press(*f.Child(menu.Root(), "Give"));
  ASSERT_TRUE(menu.ShowsFullPage());
  ASSERT_EQ(menu.ParameterInputs().size(), 3u);
  // The first input is no integer. The last is left empty and stands for the first value of the
  // enumeration, Gold.
  menu.ParameterInputs() = {"twelve", "hi", ""};
  lattice::LogCapture log;
  EXPECT_FALSE(menu.SubmitParameters());
  EXPECT_TRUE(got.empty()) << "an input that does not convert calls nothing";
  EXPECT_TRUE(log.Contains("warning", "twelve"));
  // Correcting this one input is enough, so a failed submit has to keep the page open and the
  // other inputs as they were.
  menu.ParameterInputs()[0] = "12";
  EXPECT_TRUE(menu.SubmitParameters());
  EXPECT_EQ(got, (std::vector<std::string>{"12", "hi", "Gold"}));
  EXPECT_FALSE(menu.IsOpen());
}

// Input of one frame, as the platform would report it.
struct Gesture {
  const char* Name;
  std::function<void(InputState&)> Before;  // the frame before (touches go down)
  // Events of the second frame, the one in which the menu may open; empty when that frame brings
  // nothing new.
  std::function<void(InputState&)> Now;
  bool Opens;
};

// Each case runs two frames on a new menu and a new input. Touches put down in the first frame are
// stationary in the second unless moved, so three of them open the menu there, while three that
// arrive in the second frame do not. The count must be exactly three.
TEST(DebugMenuGestures, OpensOnF12BothButtonsOrThreeStationaryTouches) {
  const auto touches = [](int count) {
    return [count](InputState& input) {
      for (int i = 0; i < count; ++i)
        input.InjectPointerDown(i + 1, {100.0f * static_cast<float>(i + 1), 300});
    };
  };
  const Gesture gestures[] = {
      {"F12", nullptr, [](InputState& in) { in.InjectKey(Key::F12, true); }, true},
      {"another key", nullptr, [](InputState& in) { in.InjectKey(Key::F11, true); }, false},
      {"both mouse buttons", nullptr,
       [](InputState& in) {
         in.InjectMouseButton(MouseButton::Left, true);
         in.InjectMouseButton(MouseButton::Right, true);
       },
       true},
      {"the left button alone", nullptr,
       [](InputState& in) { in.InjectMouseButton(MouseButton::Left, true); }, false},
      {"three stationary touches", touches(3), nullptr, true},
      {"two touches", touches(2), nullptr, false},
      {"four touches", touches(4), nullptr, false},
      {"three touches, one moving", touches(3),
       [](InputState& in) {
         // Pointer 2 went down at (200, 300), so this is a real move and leaves two stationary
         // touches.
         in.InjectPointerMove(2, {250, 320});
       },
       false},
      {"three touches just down", nullptr, touches(3), false},
      {"two touches and the mouse", touches(2),
       [](InputState& in) {
         // Brings the number of pointers to three, but the mouse does not stand in for a finger.
         in.InjectPointerDown(InputState::MOUSE_POINTER_ID, {10, 10});
       },
       false},
  };
  for (const Gesture& gesture : gestures) {
    MenuFixture f;
    f.Operation(DebugMenuAttribute("Entry"), "entry");
    DebugMenu& menu = f.Build();
    int opened = 0;
    auto listening = menu.OnOpened.Subscribe([&opened] { ++opened; });
    InputState input;
    input.BeginFrame();
    if (gesture.Before) gesture.Before(input);
    menu.Update(input, 0.0);
    EXPECT_FALSE(menu.IsOpen()) << gesture.Name << ": opened a frame early";
    input.BeginFrame();
    if (gesture.Now) gesture.Now(input);
    menu.Update(input, 1.0 / 60);
    EXPECT_EQ(menu.IsOpen(), gesture.Opens) << gesture.Name;
    EXPECT_EQ(opened, gesture.Opens ? 1 : 0) << gesture.Name;
    // Opening tells the interface off once; a gesture that fails must not call the hook at all.
    EXPECT_EQ(f.dispatch, gesture.Opens ? std::vector<bool>{false} : std::vector<bool>{}) << gesture.Name;
  }
}

TEST(DebugMenuGestures, WhileOpenEscapeClosesBackspaceGoesBackAndTheCloseLingers) {
  MenuFixture f;
  f.Operation(DebugMenuAttribute("Game/Entry"), "entry");
  DebugMenu& menu = f.Build();
  InputState input;
  double now = 0;
  // Runs one frame 1/60 s after the last and returns Update's result, which is true while the menu
  // is in use, the lingering close included.
  const auto frame = [&](std::function<void(InputState&)> events) {
    now += 1.0 / 60;
    input.BeginFrame();
    if (events) events(input);
    return menu.Update(input, now);
  };
  const auto press = [](Key key) { return [key](InputState& in) { in.InjectKey(key, true); }; };
  const auto release = [](Key key) { return [key](InputState& in) { in.InjectKey(key, false); }; };

  EXPECT_TRUE(frame(press(Key::F12)));
  // Lets the key go, so that the later F12 press starts from a key that is up.
  frame(release(Key::F12));
  menu.Press(*f.Child(menu.Root(), "Game"));
  EXPECT_EQ(menu.Title(), "Debug > Game");
  frame(press(Key::Backspace));
  EXPECT_EQ(&menu.Current(), &menu.Root());
  EXPECT_TRUE(menu.IsOpen());
  frame(release(Key::Backspace));

  EXPECT_TRUE(frame(press(Key::Escape))) << "the closing frame still counts as in use";
  EXPECT_FALSE(menu.IsOpen());
  EXPECT_TRUE(DebugMenu::InUse());
  EXPECT_EQ(f.dispatch, (std::vector<bool>{false, true}));
  frame(release(Key::Escape));
  // Two frames after the close, about 0.033 s.
  EXPECT_TRUE(frame(press(Key::F12))) << "within 0.1 s of closing nothing reopens it";
  EXPECT_FALSE(menu.IsOpen());
  frame(release(Key::F12));
  // The F12 release was the third frame after the close; six more make 9/60 = 0.15 s, which is
  // past the 0.1 s.
  for (int i = 0; i < 6; ++i)
    frame(nullptr);
  EXPECT_FALSE(menu.IsOpenOrClosing());
  EXPECT_FALSE(DebugMenu::InUse());
  EXPECT_TRUE(frame(press(Key::F12)));
  EXPECT_TRUE(menu.IsOpen());
}

// The first argument of Create decides whether there is a menu at all; false gives null. A created
// menu belongs to the marked objects, and destroying those also clears Instance. The second menu
// may land at the address of the first, so comparing the two pointers would prove nothing.
TEST(DebugMenuLife, TheReloadDestroysTheMenuAndANewOneIsTheInstance) {
  DebugMenuRegistry registry;
  EXPECT_EQ(DebugMenu::Create(false, registry, {}), nullptr);
  DebugMenu* first = DebugMenu::Create(true, registry, {});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(DebugMenu::Instance(), first);
  DontDestroyOnLoad::DestroyMarkedObjects();
  EXPECT_EQ(DebugMenu::Instance(), nullptr);
  DebugMenu* second = DebugMenu::Create(true, registry, {});
  EXPECT_EQ(DebugMenu::Instance(), second);
  // Leaves no instance behind for tests that run later in the same process.
  DontDestroyOnLoad::DestroyMarkedObjects();
}

TEST(HudProfiler, ToggleMakesOrDestroysTheOverlay) {
  ASSERT_EQ(HudProfiler::Instance(), nullptr);
  HudProfiler::ToggleProfilerHud();
  EXPECT_NE(HudProfiler::Instance(), nullptr);
  HudProfiler::ToggleProfilerHud();
  EXPECT_EQ(HudProfiler::Instance(), nullptr);
}

// Each Record adds one sample per stage. From the second sample on it yields a value, the mean of
// the non-zero samples so far, and Shown is the mean of those values.
TEST(HudProfiler, StagesAverageTheirNonZeroSamplesThenTheLastValues) {
  struct Case {
    const char* Name;
    std::vector<int64_t> Samples;
    int64_t Shown;
  };
  const Case cases[] = {
      {"one sample is no value yet", {500}, 0},
      {"two samples: their mean", {100, 300}, 200},
      // Values: (100+300)/2 = 200, then (100+300+0)/2 = 200; the mean of both is 200.
      {"zero samples do not count", {100, 300, 0}, 200},
      // Values 15, 20, 25 (10..40 over 2, 3, 4 samples); shown: their mean.
      {"a running mean", {10, 20, 30, 40}, 20},
  };
  for (const Case& c : cases) {
    // A new overlay for each case, because samples add up over its life.
    HudProfiler::ToggleProfilerHud();
    HudProfiler& profiler = *HudProfiler::Instance();
    for (int64_t sample : c.Samples) {
      // Zero-initialised, so the stages not under test get samples that do not count.
      HudProfiler::Frame frame{};
      frame[static_cast<size_t>(ProfilerStage::FrameLoop)] = sample;
      profiler.Record(frame);
    }
    EXPECT_EQ(profiler.Shown(ProfilerStage::FrameLoop), c.Shown) << c.Name;
    HudProfiler::ToggleProfilerHud();
  }
}

// Of the 10 ms frame, 2 go to physics, 1 to the update and 3 to the world. Other is what remains,
// 10 - 6 = 4 ms, and so includes the interface and presenting.
TEST(HudProfiler, SectionsSplitTheFrameAndOtherTakesTheRest) {
  lattice::app::StageTimers timers;
  const auto set = [&timers](lattice::app::LoopStage stage, double seconds) {
    timers.Last[static_cast<size_t>(stage)] = seconds;
  };
  timers.FrameLast = 0.010;
  set(lattice::app::LoopStage::AdvanceSession, 0.002);
  set(lattice::app::LoopStage::UpdateScreens, 0.001);
  set(lattice::app::LoopStage::PaintWorld, 0.003);
  set(lattice::app::LoopStage::PaintUi, 0.001);
  set(lattice::app::LoopStage::Present, 0.001);
  HudProfiler::ToggleProfilerHud();
  HudProfiler& profiler = *HudProfiler::Instance();
  // A single sample gives no value yet; equal samples make each mean the sample itself.
  for (int i = 0; i < 3; ++i)
    profiler.Record(HudProfiler::FromLoopTimers(timers));
  const auto sections = profiler.Sections();
  EXPECT_EQ(sections[0].Name, "Physics");
  EXPECT_EQ(sections[0].Nanoseconds, 2'000'000);
  EXPECT_EQ(sections[2].Nanoseconds, 1'000'000);  // Update()
  EXPECT_EQ(sections[4].Nanoseconds, 3'000'000);  // Render: the world
  EXPECT_EQ(sections[5].Name, "Other");
  EXPECT_EQ(sections[5].Nanoseconds, 4'000'000);
  EXPECT_FLOAT_EQ(profiler.RenderShare(), 0.2f);  // the interface and presenting: 2 of 10 ms
  HudProfiler::ToggleProfilerHud();
}

}  // namespace
}  // namespace Foundry::Proto
