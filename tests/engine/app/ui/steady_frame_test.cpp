// A steady frame of the UI (nothing changed: dispatch, update, layout, paint, tweens) allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/app/tween.h"
#include "engine/app/ui/tweens.h"
#include "engine/app/ui/widgets.h"
#include "tests/engine/app/ui/ui_fixture.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// The replaced global allocation functions pair malloc with free; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace lattice::app::ui {
namespace {

TEST(SteadyFrameTest, AFrameWhereNothingChangesAllocatesNothing) {
  testing::UiFixture ui;
  TweenManager tweens;
  Node& screen = ui.canvas.Emplace<Node>("MainMenuView");
  screen.Stretch();
  auto& column = screen.SetLayoutGroup<VerticalLayoutGroup>();
  column.Spacing = 10;
  for (int i = 0; i < 4; ++i)
    screen.Emplace<Button>("Button" + std::to_string(i), "Caption <b>" + std::to_string(i) + "</b>");
  Label& wrapped = screen.Emplace<Label>("Text", "a few words that wrap across the width");
  wrapped.SetOverflow(TextOverflow::Wrap);
  TextInput& field = screen.Emplace<TextInput>("inputField");
  field.SetText("typed");
  ui.canvas.Select(&field);
  ScrollView& scroll = screen.Emplace<ScrollView>("List");
  scroll.Content().Emplace<Image>("Item");
  // A running tween on a property that does not move the layout.
  TweenOpacity(tweens, scroll, 0.5f, 100);
  ui.painter.Record = false;
  for (int i = 0; i < 3; ++i) {  // warm up: the first frames size their buffers
    ui.Step();
    tweens.Update(ui.clock);
    ui.canvas.PaintTree(ui.painter);
  }

  counting = true;
  for (int i = 0; i < 10; ++i) {
    ui.input.BeginFrame();
    ui.canvas.Dispatch(ui.input);
    ui.clock.Advance(1.0 / 60);
    ui.canvas.Update(ui.clock);
    tweens.Update(ui.clock);
    ui.canvas.PaintTree(ui.painter);
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace lattice::app::ui
