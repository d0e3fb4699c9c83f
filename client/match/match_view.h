// MatchView: the match screen's interface over the world: the HUD (the map's hint, the qualified or
// eliminated counter, the progress bar with a ranked marker per participant), the on-screen controls
// (MobileInput) and the banner that tells the local player's results. The HUD's rules live in UIGame and
// PlayerProgress; this screen draws them. Node names: "MatchView", "MatchView/Hint", "MatchView/Hint/Text",
// "MatchView/Status", "MatchView/Status/Count", "MatchView/Status/Hint", "MatchView/Progress",
// "MatchView/MobileInput/...", "MatchView/Banner", "MatchView/Banner/Text".
#pragma once

#include "client/lobby/ui_screen.h"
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

 private:
  UIGame game;
  PlayerProgress progress;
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
};

}  // namespace client
