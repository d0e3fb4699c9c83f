// MatchView: the match screen's interface over the world: the on-screen controls (MobileInput) and the
// banner that tells the local player's results. The HUD groups join it as the match presentation grows.
// Node names: "MatchView", "MatchView/MobileInput/...", "MatchView/Banner", "MatchView/Banner/Text".
#pragma once

#include "client/lobby/ui_screen.h"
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

 private:
  MobileInput* controls = nullptr;
  lattice::app::ui::Image* banner = nullptr;
  lattice::app::ui::Label* bannerText = nullptr;
};

}  // namespace client
