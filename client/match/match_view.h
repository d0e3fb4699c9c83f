// MatchView: the match screen's interface over the world: the on-screen controls (MobileInput). The HUD
// groups join it as the match presentation grows. Node names: "MatchView", "MatchView/MobileInput/...".
#pragma once

#include "client/lobby/ui_screen.h"
#include "client/match/mobile_input.h"

namespace client {

class MatchView : public UIScreen<MatchView> {
 public:
  explicit MatchView(const lattice::app::InputState& input);
  MobileInput& Controls() { return *controls; }

 private:
  MobileInput* controls = nullptr;
};

}  // namespace client
