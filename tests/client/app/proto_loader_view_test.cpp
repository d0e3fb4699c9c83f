/*
 * Takes the loading screen through its texts, its fade-out and a second showing, with the title
 * shown and hidden. The static calls act on the screen that Create made, so each case builds its
 * own canvas and tweens first.
 */
#include "client/app/proto_loader_view.h"

#include <gtest/gtest.h>

#include "engine/app/frame_clock.h"
#include "engine/app/ui/canvas.h"

namespace client {
namespace {

TEST(ProtoLoader, ShowsTitleAndBuildUnlessHiddenThenFadesOut) {
  struct Case {
    const char* Name;
    bool HideTitle;
  };
  const Case cases[] = {{"shown", false}, {"HideStartupTitle", true}};
  for (const Case& c : cases) {
    lattice::app::ui::Canvas canvas("Canvas");
    lattice::app::TweenManager tweens;
    ProtoLoader& screen = ProtoLoader::Create(canvas, tweens, c.HideTitle);
    ProtoLoader::ShowTitle("Lattice Test", "258");
    EXPECT_TRUE(ProtoLoader::IsScreenVisible()) << c.Name;
    EXPECT_EQ(screen.title->Text(), "Lattice Test") << c.Name;
    EXPECT_EQ(screen.version->Text(), "Build 258") << c.Name;
    // The texts are set in both cases; hiding the title changes only whether the nodes are active.
    EXPECT_EQ(screen.title->ActiveInHierarchy(), !c.HideTitle) << c.Name;
    EXPECT_EQ(screen.version->ActiveInHierarchy(), !c.HideTitle) << c.Name;
    EXPECT_EQ(screen.status->Text(), "Loading...") << c.Name;

    ProtoLoader::Finish();
    lattice::app::FrameClock clock;
    // Sixty steps of 1/60 s give the fade one second, and it moves only because the tweens are
    // updated here.
    for (int frame = 0; frame < 60; ++frame) {
      clock.Advance(1.0 / 60);
      tweens.Update(clock);
    }
    EXPECT_FALSE(ProtoLoader::IsScreenVisible()) << c.Name << ": hidden once faded";
    ProtoLoader::ShowScreen();
    EXPECT_FLOAT_EQ(screen.Opacity(), 1.0f) << c.Name << ": a reload shows it whole again";
    tweens.KillAll();
  }
}

}  // namespace
}  // namespace client
