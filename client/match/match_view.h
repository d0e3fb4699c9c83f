// MatchView: the match screen's interface over the world: the HUD (the map's hint, the qualified or
// eliminated counter, the progress bar with a ranked marker per participant), the on-screen controls
// (MobileInput) and the banner that tells the local player's results. The HUD's rules live in UIGame and
// PlayerProgress; this screen draws them. Node names: "MatchView", "MatchView/Hint", "MatchView/Hint/Text",
// "MatchView/Status", "MatchView/Status/Count", "MatchView/Status/Hint", "MatchView/Progress",
// "MatchView/MobileInput/...", "MatchView/Banner", "MatchView/Banner/Text", "MatchView/Leave".
// While shown it also answers the end of the connection (MatchConnection).
#pragma once

#include "client/lobby/ui_screen.h"
#include "client/match/match_connection.h"
#include "client/match/match_hud.h"
#include "client/match/mobile_input.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/label.h"

namespace client {

class MatchView : public UIScreen<MatchView> {
 public:
  explicit MatchView(const lattice::app::InputState& input);
  MobileInput& Controls() { return *controls; }
  // Shows a banner across the middle of the screen ("You won the match!"); an empty text hides it.
  void ShowBanner(std::string_view text, lattice::app::Color color);
  bool BannerShown() const;

  UIGame& Game() { return game; }
  PlayerProgress& Progress() { return progress; }
  // Writes the HUD's texts and groups to the interface (after the rules changed them).
  void RefreshHud();

  // The start counter: at 3 or less while the screen is hidden, the HUD is set up for the map and the
  // screen shows.
  void OnMatchStartCounter(int counterValue, lattice::SimFrame* predicted, bool tutorialDone);

  MatchConnection& Connection() { return connection; }
  // Bound to the leave button: disconnects by the client's own logic, straight to the main menu.
  void OnLeaveClicked() { connection.OnLeaveClicked(); }
  // The last verified frame after a connection loss, for a rejoin: none (and tick 0) after 20 s.
  std::optional<std::vector<uint8_t>> FrameSnapshot() const {
    return game.FrameSnapshot(connection.EngineTime());
  }
  int32_t FrameSnapshotNumber() const { return game.FrameSnapshotNumber(connection.EngineTime()); }

  void OnShowScreen(bool first) override;
  void OnHideScreen(bool first) override;

 protected:
  void OnFrame(const lattice::app::FrameClock& clock) override;

 private:
  UIGame game;
  PlayerProgress progress;
  MatchConnection connection{game};
  lattice::app::ui::Node* hintGroup = nullptr;
  lattice::app::ui::Image* statusGroup = nullptr;
  lattice::app::ui::Label* hintText = nullptr;
  lattice::app::ui::Label* statusText = nullptr;
  lattice::app::ui::Label* qualifiedHintText = nullptr;
  lattice::app::ui::Node* bar = nullptr;
  bool uprightLayout = false;
  MobileInput* controls = nullptr;
  lattice::app::ui::Image* banner = nullptr;
  lattice::app::ui::Label* bannerText = nullptr;
  lattice::app::ui::Node* leave = nullptr;
};

}  // namespace client
