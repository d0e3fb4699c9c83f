/*
 * Checks the arithmetic that turns anchors, scale factors, layout groups and content fitting into
 * rectangles. A test builds a small tree under a Canvas, runs Layout with a RecordingPainter that
 * supplies predictable text sizes, and compares the results with numbers worked out by hand.
 * ScreenRect is in screen pixels while Size and Place use reference units; the two agree where the
 * scale is 1, as on a 1920 x 1080 screen. Changes to the tree mark the layout dirty, and another
 * Layout call is needed before new rectangles can be read.
 */
#include <gtest/gtest.h>

#include "engine/app/ui/canvas.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/layout.h"
#include "tests/engine/app/ui/recording_painter.h"

namespace lattice::app::ui {
namespace {

using testing::RecordingPainter;

// Compares with a tolerance because scaled positions are float results; the context names the
// table row or node that failed.
void ExpectRect(const Rect& actual, const Rect& expected, const std::string& context) {
  EXPECT_NEAR(actual.X, expected.X, 0.01f) << context;
  EXPECT_NEAR(actual.Y, expected.Y, 0.01f) << context;
  EXPECT_NEAR(actual.W, expected.W, 0.01f) << context;
  EXPECT_NEAR(actual.H, expected.H, 0.01f) << context;
}

TEST(CanvasScalerTest, ScaleFollowsTheScreenInBothOrientations) {
  struct Case {
    Vec2 Screen;
    // 0 follows the width ratio and 1 the height ratio. Where both ratios are equal, as for 1280 x
    // 720 with 1280 / 1920 = 720 / 1080, the value makes no difference.
    float Match;
    float Scale;
    Vec2 CanvasSize;  // reference units
  };
  const Case cases[] = {
      {{1920, 1080}, 0.5f, 1, {1920, 1080}},
      {{1280, 720}, 0.5f, 2.0f / 3, {1920, 1080}},
      {{3840, 2160}, 0, 2, {1920, 1080}},
      // A wide phone: matching height keeps 1080 units high, matching width keeps 1920 wide.
      {{2340, 1080}, 1, 1, {2340, 1080}},
      {{2340, 1080}, 0, 2340.0f / 1920, {1920, 1080 * 1920.0f / 2340}},
      // Portrait uses the portrait reference (1080 x 1920), so nothing shrinks to a strip.
      {{1080, 1920}, 0.5f, 1, {1080, 1920}},
      {{540, 960}, 0.5f, 0.5f, {1080, 1920}},
  };
  RecordingPainter painter;
  for (const Case& c : cases) {
    Canvas canvas;
    canvas.SetScreenSize(c.Screen);
    canvas.SetMatchWidthOrHeight(c.Match);
    canvas.Layout(painter);
    const std::string context = std::to_string(c.Screen.X) + "x" + std::to_string(c.Screen.Y);
    EXPECT_NEAR(canvas.ScaleFactor(), c.Scale, 1e-4f) << context;
    // The canvas size is the screen divided by the scale: 2340 wide at scale 2340 / 1920 gives
    // 1920 units, and the 1080 height shrinks to about 886.
    EXPECT_NEAR(canvas.Size().X, c.CanvasSize.X, 0.05f) << context;
    EXPECT_NEAR(canvas.Size().Y, c.CanvasSize.Y, 0.05f) << context;
    // Whatever the scale, the canvas covers the full screen in pixels.
    ExpectRect(canvas.ScreenRect(), {0, 0, c.Screen.X, c.Screen.Y}, context);
  }
}

TEST(RectTransformTest, AnchorsPivotAndSizeInLandscapeAndPortrait) {
  struct Case {
    const char* Name;
    Vec2 Screen;
    RectTransform Transform;
    Rect Expected;  // screen pixels
  };
  // SizeDelta is added to the span between the anchors, so it is the plain size when the anchors
  // coincide and an inset when negative: stretched over 1920 with -100 gives 1820, centred at x
  // 50. The pivot is the point of the box that lands on the anchor plus the position.
  auto box = [](Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 position, Vec2 size) {
    RectTransform t;
    t.AnchorMin = anchorMin;
    t.AnchorMax = anchorMax;
    t.Pivot = pivot;
    t.AnchoredPosition = position;
    t.SizeDelta = size;
    return t;
  };
  const Case cases[] = {
      {"centred box",
       {1920, 1080},
       box({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}),
       {860, 490, 200, 100}},
      {"top left corner",
       {1920, 1080},
       box({0, 0}, {0, 0}, {0, 0}, {20, 30}, {200, 100}),
       {20, 30, 200, 100}},
      {"bottom right corner",
       {1920, 1080},
       box({1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100}),
       {1700, 950, 200, 100}},
      {"stretched with insets",
       {1920, 1080},
       box({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -60}),
       {50, 30, 1820, 1020}},
      {"top bar", {1920, 1080}, box({0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 120}), {0, 0, 1920, 120}},
      {"half scale screen",
       {960, 540},
       box({1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100}),
       {850, 475, 100, 50}},
      {"portrait bottom right",
       {1080, 1920},
       box({1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100}),
       {860, 1790, 200, 100}},
      {"portrait stretch",
       {540, 960},
       box({0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 100}, {-40, 200}),
       {10, 480 + 50 - 50, 520, 100}},
  };
  RecordingPainter painter;
  for (const Case& c : cases) {
    Canvas canvas;
    canvas.SetScreenSize(c.Screen);
    Node& node = canvas.Emplace<Node>("Node");
    node.SetTransform(c.Transform);
    canvas.Layout(painter);
    // Expected values are after scaling. On the 960 x 540 screen the scale is 0.5, so a 200 x 100
    // box becomes 100 x 50, and its 20 and 30 unit margins become 10 and 15 pixels: x = 960 - 10 -
    // 100 = 850, y = 540 - 15 - 50 = 475.
    ExpectRect(node.ScreenRect(), c.Expected, c.Name);
  }
}

TEST(RectTransformTest, ScaleAndOffsetActAboutThePivotAndCarryToChildren) {
  RecordingPainter painter;
  Canvas canvas;
  Node& panel = canvas.Emplace<Node>("Panel");
  panel.Place({0.5f, 0.5f}, {0, 0}, {400, 200});
  Node& child = panel.Emplace<Node>("Child");
  child.Place({0, 0}, {0, 0}, {100, 50}, {0, 0});
  panel.SetLocalScale({0.5f, 0.5f});
  panel.SetLocalOffset({0, 100});
  canvas.Layout(painter);
  // The unscaled panel is centred on (960, 540). Halving about that centre gives 200 x 100 at
  // (860, 490), and the offset then moves it down by the full 100, not halved by the panel's own
  // scale.
  ExpectRect(panel.ScreenRect(), {860, 590, 200, 100}, "panel");
  // The child sits at the panel's top left corner and inherits both effects, so 100 x 50 becomes
  // 50 x 25.
  ExpectRect(child.ScreenRect(), {860, 590, 50, 25}, "child");
  EXPECT_EQ(panel.AnchoredPosition(), (Vec2{0, 0})) << "the effect offset leaves the layout's position alone";
}

TEST(SafeAreaTest, SimulatedInsetsOverrideThePlatformArea) {
  Canvas canvas;
  canvas.SetScreenSize({2340, 1080});
  EXPECT_EQ(canvas.SafeArea(), (Rect{0, 0, 2340, 1080})) << "the whole screen by default";
  canvas.SetPlatformSafeArea({100, 0, 2140, 1030});
  EXPECT_EQ(canvas.SafeArea(), (Rect{100, 0, 2140, 1030}));
  canvas.SetSimulatedSafeAreaInsets({132, 0, 132, 63});
  canvas.SetSafeAreaSimulation(true);
  // Insets are left, top, right, bottom, unlike the platform area, which is a rectangle. They are
  // taken from the whole screen and not from the platform area: 2340 - 132 - 132 = 2076 and 1080 -
  // 63 = 1017.
  EXPECT_EQ(canvas.SafeArea(), (Rect{132, 0, 2076, 1017}));
  canvas.SetSafeAreaSimulation(false);
  // The platform area was kept during the simulation and comes back unchanged.
  EXPECT_EQ(canvas.SafeArea(), (Rect{100, 0, 2140, 1030}));
}

TEST(LayoutGroupTest, VerticalGroupStacksWithPaddingSpacingAndFlexibleShare) {
  RecordingPainter painter;
  Canvas canvas;
  Node& column = canvas.Emplace<Node>("Column");
  column.Place({0, 0}, {0, 0}, {400, 600}, {0, 0});
  auto& group = column.SetLayoutGroup<VerticalLayoutGroup>();
  group.Pad = {10, 20, 30, 40};
  group.Spacing = 5;
  group.ChildForceExpandWidth = true;
  Node& a = column.Emplace<Node>("A");
  // -1 sets no preferred width; the forced expansion gives the child the inner width, 400 - 10 -
  // 30 = 360.
  a.Layout().PreferredSize = {-1, 100};
  Node& b = column.Emplace<Node>("B");
  b.Layout().PreferredSize = {-1, 50};
  b.Layout().FlexibleSize = {0, 1};
  Node& hidden = column.Emplace<Node>("Hidden");
  hidden.Layout().PreferredSize = {-1, 1000};
  // An inactive child takes neither height nor a spacing gap. If it counted, its 1000 units would
  // overflow the column.
  hidden.SetActive(false);
  Node& c = column.Emplace<Node>("C");
  c.Layout().PreferredSize = {-1, 100};
  canvas.Layout(painter);
  // Inner height 540: 100 + 50 + 100 + 2 * 5 = 260, B takes the 280 left over.
  ExpectRect(a.ScreenRect(), {10, 20, 360, 100}, "A");
  // B starts at 20 + 100 + 5 = 125 and is its preferred 50 plus the spare 280 high, which puts C
  // at 125 + 330 + 5 = 460.
  ExpectRect(b.ScreenRect(), {10, 125, 360, 330}, "B");
  ExpectRect(c.ScreenRect(), {10, 460, 360, 100}, "C");
  // The preferred height is padding plus content, without the spare space handed to B.
  EXPECT_EQ(group.PreferredSize(column, painter).Y, 60 + 260);
}

TEST(LayoutGroupTest, HorizontalGroupAlignsARunThatDoesNotFill) {
  RecordingPainter painter;
  Canvas canvas;
  Node& row = canvas.Emplace<Node>("Row");
  row.Place({0, 0}, {0, 0}, {1000, 200}, {0, 0});
  auto& group = row.SetLayoutGroup<HorizontalLayoutGroup>();
  group.Spacing = 20;
  group.ChildAlignment = Alignment::Center;
  Node& a = row.Emplace<Node>("A");
  a.Layout().PreferredSize = {200, 100};
  Node& b = row.Emplace<Node>("B");
  b.Layout().PreferredSize = {300, 50};
  canvas.Layout(painter);
  // 520 wide run centred in 1000; each child centred on the cross axis.
  ExpectRect(a.ScreenRect(), {240, 50, 200, 100}, "A");
  ExpectRect(b.ScreenRect(), {460, 75, 300, 50}, "B");
}

TEST(LayoutGroupTest, GridFillsRowsThenWraps) {
  RecordingPainter painter;
  Canvas canvas;
  Node& grid = canvas.Emplace<Node>("Grid");
  grid.Place({0, 0}, {0, 0}, {330, 1000}, {0, 0});
  auto& group = grid.SetLayoutGroup<GridLayoutGroup>();
  group.CellSize = {100, 80};
  group.CellSpacing = {10, 20};
  for (int i = 0; i < 5; ++i)
    grid.Emplace<Node>("Cell" + std::to_string(i));
  canvas.Layout(painter);
  // Three cells need 3 * 100 + 2 * 10 = 320 of the 330 available and a fourth would need 430, so
  // the fourth cell starts a new row at y 80 + 20 = 100.
  ExpectRect(grid.Child(0).ScreenRect(), {0, 0, 100, 80}, "first");
  ExpectRect(grid.Child(2).ScreenRect(), {220, 0, 100, 80}, "end of the first row");
  ExpectRect(grid.Child(3).ScreenRect(), {0, 100, 100, 80}, "second row");
  // Five cells make two rows, 2 * 80 + 20 = 180 high; the width is that of the three columns in
  // use, not the node's 330.
  EXPECT_EQ(group.PreferredSize(grid, painter), (Vec2{320, 180}));
}

TEST(ContentSizeFitterTest, SizesANodeToItsLayoutOrText) {
  RecordingPainter painter;
  Canvas canvas;
  Node& list = canvas.Emplace<Node>("List");
  list.Place({0, 0}, {0, 0}, {10, 10}, {0, 0});
  auto& group = list.SetLayoutGroup<VerticalLayoutGroup>();
  group.Pad = {0, 8, 0, 8};
  group.Spacing = 4;
  list.SetContentSizeFit(FitMode::PreferredSize, FitMode::PreferredSize);
  for (int i = 0; i < 3; ++i)
    list.Emplace<Node>("Item").Layout().PreferredSize = {250, 60};
  Label& caption = canvas.Emplace<Label>("Caption", "Hello");
  caption.SetFontSize(40);
  caption.Place({0.5f, 0.5f}, {0, 0}, {10, 10});
  caption.SetContentSizeFit(FitMode::PreferredSize, FitMode::PreferredSize);
  canvas.Layout(painter);
  // The fitter replaces the 10 x 10 given to Place: the width is the widest item, the height is
  // padding, three items and two gaps, 204 in all.
  EXPECT_EQ(list.Size(), (Vec2{250, 16 + 3 * 60 + 2 * 4}));
  EXPECT_EQ(caption.Size(), (Vec2{100, 46})) << "five code points of 20, one line of 40 * 1.15";

  list.Emplace<Node>("Item").Layout().PreferredSize = {250, 60};
  EXPECT_TRUE(canvas.LayoutDirty()) << "adding a child marks the layout dirty";
  canvas.Layout(painter);
  // The fourth item adds its 60 and one more gap of 4.
  EXPECT_EQ(list.Size().Y, 16 + 4 * 60 + 3 * 4);
}

TEST(LayoutPassTest, RunsOnlyWhenSomethingChanged) {
  RecordingPainter painter;
  Canvas canvas;
  Label& label = canvas.Emplace<Label>("Label", "Some text");
  label.SetContentSizeFit(FitMode::PreferredSize, FitMode::PreferredSize);
  canvas.Layout(painter);
  EXPECT_FALSE(canvas.LayoutDirty());
  // The painter counts its measuring calls, so taking the count after the first pass shows whether
  // later passes do any text work.
  const int measured = painter.Measures;
  canvas.Layout(painter);
  canvas.Layout(painter);
  EXPECT_EQ(painter.Measures, measured) << "a steady frame measures nothing";
  label.SetText("Some text");
  EXPECT_FALSE(canvas.LayoutDirty()) << "the same text changes nothing";
  label.SetText("Other text");
  EXPECT_TRUE(canvas.LayoutDirty());
}

TEST(LayoutPassTest, WrappedTextInAColumnMeasuresItsHeightAtTheColumnWidth) {
  RecordingPainter painter;
  Canvas canvas;
  Node& column = canvas.Emplace<Node>("Column");
  column.Place({0, 0}, {0, 0}, {200, 800}, {0, 0});
  auto& group = column.SetLayoutGroup<VerticalLayoutGroup>();
  group.ChildForceExpandWidth = true;
  Label& text = column.Emplace<Label>("Text", "aaaa bbbb cccc dddd");  // 4-letter words of 80 at size 40
  text.SetFontSize(40);
  text.SetOverflow(TextOverflow::Wrap);
  Node& after = column.Emplace<Node>("After");
  after.Layout().PreferredSize = {-1, 50};
  canvas.Layout(painter);
  // "aaaa " + "bbbb" is 180 wide: two words a line, two lines of 46.
  EXPECT_NEAR(text.Size().Y, 92, 0.5f);
  EXPECT_NEAR(after.ScreenRect().Y, 92, 0.5f);
}

}  // namespace
}  // namespace lattice::app::ui
