/*
 * Draws the display over a running match: a hint, a counter, a progress bar, touch controls, a
 * banner and a leave button. The constructor builds the nodes once and keeps pointers to those
 * that change later. The start counter opens the screen, and RefreshHud copies the state of game
 * and progress into the nodes, while ShowBanner is called separately. The progress bar reads the
 * shared progress object at paint time, so its dots need no copying.
 */
#include "client/match/match_view.h"

#include <cmath>

#include "client/lobby/message_boxes.h"
#include "engine/app/ui/theme.h"
#include "engine/app/ui/widgets.h"

namespace client {

namespace ui = lattice::app::ui;
using lattice::app::Color;
using lattice::app::Painter;
using lattice::app::Rect;
using lattice::app::TextStyle;

namespace {

// The progress bar: a track from the start flag to the finish flag, a dot per participant at its
// progress, the better-ranked drawn later, the local player's last and larger with its rank above it.
class ProgressBarView : public ui::Node {
 public:
  // Holds a reference, not a copy, so the progress must outlive the painting of this node.
  // MatchView passes its own member.
  explicit ProgressBarView(const PlayerProgress& bar) : ui::Node("Progress"), progress(bar) {
    SetRaycastTarget(false);
  }
  void Paint(Painter& painter) override {
    if (!progress.BarShown()) return;
    const ui::Theme& theme = ui::CurrentTheme();
    const Rect box = ScreenRect();
    const float unit = box.H / 60;  // the bar is 60 reference units high
    // For a box of 900 by 60, unit is 1 and the track is 840 by 14, inset 30 at each end and
    // centred vertically. The inset leaves room for the flag and for dots that overhang the ends.
    const Rect track{box.X + 30 * unit, box.Y + box.H / 2 - 7 * unit, box.W - 60 * unit, 14 * unit};
    painter.FillRoundedRect({track.X - 4 * unit, track.Y - 4 * unit, track.W + 8 * unit, track.H + 8 * unit},
                            11 * unit, Color::Hex(0x2B2D42, 150));
    painter.FillRoundedRect(track, 7 * unit, Color::Hex(0xFFFFFF, 210));
    // The finish flag: a chequered square at the right end.
    const float flag = 22 * unit;
    // Two by two squares of 11 units, starting 6 past the track, end 28 units out and so stay
    // within the 30-unit inset.
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 2; ++col)
        painter.FillRect(
            {track.X + track.W + 6 * unit + static_cast<float>(col) * flag / 2,
             track.Y + track.H / 2 - flag / 2 + static_cast<float>(row) * flag / 2, flag / 2, flag / 2},
            (row + col) % 2 == 0 ? theme.Text : Color::Hex(0xFFFFFF));
    TextStyle rank{26 * unit, theme.TextOnColor, lattice::app::FontFace::Rounded, 4 * unit, theme.Text};
    // Far off any track, so with no local marker the leader's rank passes the distance test below.
    // A pass of its own finds the position, because the leader can be drawn before the local dot
    // is reached.
    float localX = -1e9f;
    for (const PlayerProgress::Indicator& marker : progress.Indicators())
      if (marker.Entity == PlayerProgress::LocalPlayerEntity) localX = track.X + track.W * marker.Progress;
    for (const PlayerProgress::Indicator* marker : progress.DrawOrder()) {
      const bool local = marker->Entity == PlayerProgress::LocalPlayerEntity;
      const float radius = (local ? 15.0f : 9.0f) * unit;
      const float x = track.X + track.W * marker->Progress, y = track.Y + track.H / 2;
      painter.FillRoundedRect(
          {x - radius - 3 * unit, y - radius - 3 * unit, 2 * (radius + 3 * unit), 2 * (radius + 3 * unit)},
          radius + 3 * unit, Color::Hex(0xFFFFFF));
      painter.FillRoundedRect({x - radius, y - radius, 2 * radius, 2 * radius}, radius, marker->Color);
      // The local player's rank, and the leader's when it does not crowd it.
      if (local || (marker->Rank == 1 && std::abs(x - localX) > 60 * unit)) {
        const lattice::app::Vec2 size = painter.MeasureText(marker->playerRank, rank);
        painter.DrawText(marker->playerRank, {x - size.X / 2, y - radius - 4 * unit - size.Y}, rank);
      }
    }
  }

 private:
  const PlayerProgress& progress;
};

// The label belongs to its parent, which is why a reference can be returned and its address kept
// by the caller. Long text shrinks to fit instead of spilling over.
ui::Label& PillText(ui::Node& parent, std::string name, float size) {
  const ui::Theme& theme = ui::CurrentTheme();
  ui::Label& label = parent.Emplace<ui::Label>(std::move(name));
  label.SetStyle({size, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  label.SetOutline(theme.TextOutline * 1.5f, theme.Text);
  label.SetAlignment(ui::Alignment::Center);
  label.SetOverflow(ui::TextOverflow::ShrinkToFit);
  label.SetRaycastTarget(false);
  return label;
}

}  // namespace

MatchView::MatchView(const lattice::app::InputState& input) : UIScreen<MatchView>("MatchView") {
  StartEnabled = true;
  Stretch();
  const ui::Theme& theme = ui::CurrentTheme();
  // The hint across the top, the counter at the top right, the progress bar under the hint.
  auto& hint = Emplace<ui::Image>("Hint", ui::ImageKind::Panel);
  hint.Place({0.5f, 0}, {0, 36}, {620, 96}, {0.5f, 0});
  hint.SetColor(Color::Hex(0x2B2D42, 170));
  // Half the height of 96, which makes the ends semicircles; the banner does the same with 95 for
  // 190.
  hint.Look().Radius = 48;
  hint.SetRaycastTarget(false);
  hintGroup = &hint;
  hintText = &PillText(hint, "Text", theme.HeadingText * 0.9f);
  hintText->Stretch(24, 0, 24, 0);
  auto& status = Emplace<ui::Image>("Status", ui::ImageKind::Panel);
  status.Place({1, 0}, {-36, 36}, {300, 150}, {1, 0});
  status.SetColor(theme.Secondary);
  status.Look().Radius = 36;
  status.SetRaycastTarget(false);
  statusGroup = &status;
  statusText = &PillText(status, "Count", theme.TitleText * 0.85f);
  statusText->Place({0.5f, 0}, {0, 6}, {280, 96}, {0.5f, 0});
  qualifiedHintText = &PillText(status, "Hint", theme.BodyText);
  qualifiedHintText->Place({0.5f, 1}, {0, -10}, {280, 44}, {0.5f, 1});
  bar = &Emplace<ProgressBarView>(progress);
  bar->Place({0.5f, 0}, {0, 150}, {900, 60}, {0.5f, 0});
  controls = &Emplace<MobileInput>(input);
  banner = &Emplace<ui::Image>("Banner", ui::ImageKind::Panel);
  banner->Place({0.5f, 0.4f}, {0, 0}, {1180, 190}, {0.5f, 0.5f});
  banner->SetRaycastTarget(false);
  banner->Look().Radius = 95;
  bannerText = &banner->Emplace<ui::Label>("Text");
  bannerText->Stretch(40, 0, 40, 0);
  bannerText->SetStyle({theme.TitleText, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  bannerText->SetOutline(theme.TextOutline * 2, ui::Theme::Darker(theme.Primary, 0.4f));
  bannerText->SetAlignment(ui::Alignment::Center);
  bannerText->SetOverflow(ui::TextOverflow::ShrinkToFit);
  banner->SetActive(false);
  // The leave button: a round light button with a cross under the map's name at the top left.
  auto& leaveButton = Emplace<ui::Button>("Leave");
  leaveButton.Place({0, 0}, {36, 120}, {104, 104}, {0, 0});
  leaveButton.Look().Radius = 52;
  leaveButton.Look().Depth = 6;
  leaveButton.Look().DepthColor = Color::Hex(0x2B2D42, 90);
  leaveButton.SetColors(
      {Color::Hex(0xFFFFFF, 235), Color::Hex(0xFFFFFF), Color::Hex(0xE6E8EF), theme.Disabled});
  auto& cross = leaveButton.Emplace<ui::Image>("Icon");
  cross.SetSprite("ui/icons/close");
  cross.SetPreserveAspect(true);
  cross.SetColor(theme.Danger);
  cross.SetRaycastTarget(false);
  cross.Stretch(26, 26, 26, 26);
  Keep(leaveButton.OnClicked.Subscribe([this] {
    PlayUiClick();
    OnLeaveClicked();
  }));
  leave = &leaveButton;
}

// Counts above 3 are ignored; the first of 3 or less opens the screen, and later ones return early
// while it is visible. With 5, 4, 3, 2, 1 the work is done once, at 3. Setup comes first, so that
// the refresh reads this match's state.
void MatchView::OnMatchStartCounter(int counterValue, lattice::SimFrame* predicted, bool tutorialDone) {
  if (counterValue > 3 || IsScreenInstanceVisible()) return;
  game.Setup(predicted, tutorialDone);
  ShowScreenInstance();
  RefreshHud();
}

void MatchView::OnShowScreen(bool) {
  connection.OnShown();
}

void MatchView::OnHideScreen(bool) {
  connection.OnHidden();
}

void MatchView::OnFrame(const lattice::app::FrameClock& clock) {
  connection.Update(clock);
}

// An empty text hides the banner. The outline is a darker shade of the given colour, so it has to
// be set again along with it.
void MatchView::ShowBanner(std::string_view text, lattice::app::Color color) {
  banner->SetActive(!text.empty());
  banner->SetColor(color);
  bannerText->SetText(text);
  bannerText->SetOutline(ui::CurrentTheme().TextOutline * 2, ui::Theme::Darker(color, 0.4f));
}

void MatchView::RefreshHud() {
  // Upright screens: the hint and the bar go under the top row (the map's name, the counter).
  const Rect screen = ScreenRect();
  const bool upright = screen.H > screen.W;
  // Nodes are placed again only when the orientation flips, and a square screen counts as not
  // upright. The sideways numbers repeat those in the constructor, so change both together.
  // Upright, the hint starts at 210, below the counter panel that ends at 36 + 150 = 186, and the
  // bar at 330, below the hint's end at 306.
  if (upright != uprightLayout) {
    uprightLayout = upright;
    hintGroup->Place({0.5f, 0}, {0, upright ? 210.0f : 36.0f}, {620, 96}, {0.5f, 0});
    bar->Place({0.5f, 0}, {0, upright ? 330.0f : 150.0f}, {upright ? 960.0f : 900.0f, 60}, {0.5f, 0});
    leave->Place({0, 0}, {36, 120}, {upright ? 120.0f : 104.0f, upright ? 120.0f : 104.0f}, {0, 0});
  }
  const UIGame::Groups& shown = game.Shown();
  hintGroup->SetActive(shown.Hint);
  statusGroup->SetActive(shown.Status);
  // The bar has no group of its own: it follows the hint's, and progress must also say that it is
  // shown.
  bar->SetActive(shown.Hint && progress.BarShown());
  controls->joystick->SetActive(shown.Joystick);
  controls->jumpButton->SetActive(shown.Jump);
  hintText->SetText(game.hintText);
  statusText->SetText(game.statusText);
  qualifiedHintText->SetText(game.qualifiedHintText);
  // Set on each refresh, so the panel turns back when the next map is not an elimination one.
  statusGroup->SetColor(game.mapType == game::MapType::Elimination ? ui::CurrentTheme().Danger
                                                                   : ui::CurrentTheme().Secondary);
}

bool MatchView::BannerShown() const {
  return banner->ActiveSelf();
}

}  // namespace client
