// TopBar: the trophy count (every frame, from the live profile) and the coin label, which nothing
// writes yet. Node names: "TopBar", "TopBar/trophiesText", "TopBar/coinsText".
#pragma once

#include "engine/app/ui/label.h"
#include "engine/app/ui/node.h"

namespace client {

class TopBar : public lattice::app::ui::Node {
 public:
  TopBar();

  lattice::app::ui::Label* trophiesText = nullptr;
  lattice::app::ui::Label* coinsText = nullptr;

 protected:
  void OnFrame(const lattice::app::FrameClock& clock) override;
};

}  // namespace client
