/*
 * Checks the show, hide and destroy rules that screens share, then the dialog, the error pop-up
 * and the logo choice built around them. A screen class has at most one live instance, and its
 * static calls act on that one, so state would carry over between tests unless each destroys its
 * screen. Hooks write to a log, which lets the tests compare both the calls and their order. Time
 * moves only when a test advances it, through tween updates or a scheduler that reads a local
 * variable.
 */
#include "client/lobby/ui_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/lobby/message_boxes.h"
#include "client/lobby/ui_main.h"
#include "engine/app/scheduler.h"
#include "engine/app/ui/canvas.h"

namespace client {
namespace {

// A screen that records its hooks.
class ProbeView : public UIScreen<ProbeView> {
 public:
  // The log is borrowed and must outlive the screen, since destruction writes to it as well.
  explicit ProbeView(std::vector<std::string>* log, bool startEnabled = false, bool canShow = true)
      : UIScreen<ProbeView>("ProbeView"), calls(log), allowed(canShow) {
    // Set during construction, so it is in place before Create runs the first show or hide hook.
    StartEnabled = startEnabled;
  }
  bool VerifyCanShow() override { return allowed; }
  void OnShowScreen(bool first) override { calls->push_back(first ? "show first" : "show"); }
  void OnHideScreen(bool first) override { calls->push_back(first ? "hide first" : "hide"); }
  void OnScreenDestroy() override { calls->push_back("destroy"); }

  std::vector<std::string>* calls;
  bool allowed;
};

struct ScreenFixture : ::testing::Test {
  lattice::app::ui::Canvas canvas;
  std::vector<std::string> log;
  // The destructor body runs before the members are destroyed, so the "destroy" hook still finds
  // the log and the canvas alive.
  ~ScreenFixture() override { ProbeView::DestroyScreen(); }
};

TEST_F(ScreenFixture, AHiddenScreenUsesItsFirstHideAtCreationAndItsFirstShowOnTheFirstShow) {
  ProbeView::Create(canvas, &log);
  EXPECT_EQ(log, (std::vector<std::string>{"hide first"}));
  ProbeView::ShowScreen();
  ProbeView::ShowScreen();      // a second call on a visible screen runs the hook again
  ProbeView::ShowScreen(true);  // visibility already matches: nothing
  ProbeView::HideScreen();
  EXPECT_EQ(log, (std::vector<std::string>{"hide first", "show first", "show", "hide"}));
  EXPECT_FALSE(ProbeView::IsScreenVisible());
  ProbeView::ToggleScreen();
  EXPECT_TRUE(ProbeView::IsScreenVisible());
}

TEST_F(ScreenFixture, TheNewestScreenOfAClassWinsAndClassCallsReachIt) {
  ProbeView& first = ProbeView::Create(canvas, &log, true);
  lattice::app::ui::NodeRef<> firstRef(&first);
  // This log is local, so the second screen has to be destroyed inside the test, before the
  // fixture's destructor would do it.
  std::vector<std::string> secondLog;
  ProbeView& second = ProbeView::Create(canvas, &secondLog);
  EXPECT_FALSE(firstRef);  // the first was destroyed
  EXPECT_EQ(ProbeView::Instance(), &second);
  ProbeView::ShowScreen();
  // First-time flags belong to the instance: the second screen gets its own first hide and first
  // show, though the class had a screen before.
  EXPECT_EQ(secondLog, (std::vector<std::string>{"hide first", "show first"}));
  ProbeView::DestroyScreen();
  EXPECT_EQ(ProbeView::Instance(), nullptr);
  ProbeView::ShowScreen();  // no live instance: nothing
  EXPECT_FALSE(ProbeView::IsScreenVisible());
  EXPECT_EQ(secondLog.back(), "destroy");
}

TEST_F(ScreenFixture, AScreenThatMayNotShowStaysHiddenAndHearsNothing) {
  ProbeView::Create(canvas, &log, false, false);
  // Drops the "hide first" from creation, so an empty log speaks for ShowScreen alone.
  log.clear();
  ProbeView::ShowScreen();
  EXPECT_FALSE(ProbeView::IsScreenVisible());
  EXPECT_TRUE(log.empty());
}

TEST_F(ScreenFixture, DestroyingAScreenEndsItsCoroutinesAndSubscriptions) {
  double now = 0;
  lattice::Scheduler scheduler([&] { return now; });
  lattice::app::Signal<> relayEvent;
  auto heard = std::make_shared<int>(0);
  ProbeView& view = ProbeView::Create(canvas, &log, true);
  // The lambda takes parameters instead of captures because parameters are copied into the
  // coroutine frame, while captures would die with the temporary lambda at the end of this
  // statement.
  view.Tasks().Spawn([](lattice::Scheduler& s, std::shared_ptr<int> count) -> lattice::Task<void> {
    co_await s.Delay(1);
    ++*count;
  }(scheduler, heard));
  view.Keep(relayEvent.Subscribe([heard] { ++*heard; }));
  ProbeView::DestroyScreen();
  // Past the 1 s delay, so Pump would resume the coroutine and raise the count if it had survived.
  now = 2;
  scheduler.Pump();
  relayEvent.Emit();
  EXPECT_EQ(*heard, 0);
  EXPECT_EQ(heard.use_count(), 1);  // nothing of the screen holds it any more (asan checks the rest)
}

TEST(UIDialog, ASecondShowWhileVisibleKeepsTheFirstTextAndAction) {
  lattice::app::ui::Canvas canvas;
  UIDialog::Create(canvas);
  std::vector<std::string> ran;
  UIDialog::Show("Joining", "Room is full", [&] { ran.push_back("first"); });
  UIDialog::Show("Other", "Something else", [&] { ran.push_back("second"); });
  // The second Show changed neither the text nor the action, so only "first" runs on hiding.
  EXPECT_EQ(UIDialog::Instance()->Text->Text(), "Room is full");
  UIDialog::HideScreen();
  EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
  UIDialog::HideScreen();  // the action ran once and was forgotten
  EXPECT_EQ(ran.size(), 1u);
  UIDialog::DestroyScreen();
}

TEST(ErrorPopup, CloseFadesOutThenRunsOnCloseRaisesOnClosingAndHidesOnce) {
  lattice::app::ui::Canvas canvas;
  lattice::app::TweenManager tweens;
  ErrorPopup::Create(canvas, tweens);
  std::vector<std::string> order;
  ErrorPopup::Setup("Error", "Game start timed out", [&] { order.push_back("close"); });
  // Kept in a variable so the subscription lasts until the pop-up has closed.
  auto sub = ErrorPopup::Instance()->OnClosing.Subscribe([&] { order.push_back("closing"); });
  ErrorPopup::ShowScreen();
  tweens.Update(0.3, 0.3);
  EXPECT_FLOAT_EQ(ErrorPopup::Instance()->Opacity(), 1);
  ErrorPopup::Instance()->Close();
  ErrorPopup::Instance()->Close();  // pressed again during the fade
  // 0.25 s into the fade nothing has run yet; by 0.55 s in total the callback, the signal and the
  // hiding are all done.
  tweens.Update(0.25, 0.25);
  EXPECT_TRUE(ErrorPopup::IsScreenVisible());
  EXPECT_TRUE(order.empty());
  tweens.Update(0.3, 0.3);
  EXPECT_EQ(order, (std::vector<std::string>{"close", "closing"}));
  EXPECT_FALSE(ErrorPopup::IsScreenVisible());
  ErrorPopup::DestroyScreen();
}

TEST(UIMain, TheLogoFollowsTheScreensShape) {
  struct Case {
    lattice::app::Vec2 Screen;
    bool Vertical;
  };
  // Width over height decides: 1000/800 = 1.25 is still vertical, 1072/800 = 1.34 is already
  // horizontal.
  const Case cases[] = {
      {{1000, 800}, true}, {{1200, 800}, false}, {{1072, 800}, false}, {{1080, 1920}, true}};
  // One root serves all cases, so the last one also proves that the logo switches back to
  // vertical.
  UIMain root;
  for (const Case& c : cases) {
    root.FitLogo(c.Screen);
    EXPECT_EQ(root.LogoVertical->ActiveSelf(), c.Vertical) << c.Screen.X << "x" << c.Screen.Y;
    EXPECT_EQ(root.LogoHorizontal->ActiveSelf(), !c.Vertical) << c.Screen.X << "x" << c.Screen.Y;
  }
}

}  // namespace
}  // namespace client
