// The quick-match screen as a player sees it, for ui-gallery --screen: a real search for a profile kept in
// memory, against a relay server started on loopback, so the title and count are the live ones.
#pragma once

#include <memory>
#include <string>

#include "engine/app/frame_clock.h"
#include "engine/app/tween.h"
#include "engine/app/ui/canvas.h"

class SearchingScreenPreview {
 public:
  // `variant`: "regular" (waiting for players) or "tutorial" (loading). Null and the reason on failure.
  static std::unique_ptr<SearchingScreenPreview> Create(lattice::app::ui::Canvas& canvas,
                                                        lattice::app::TweenManager& tweens,
                                                        const std::string& variant, std::string* error);
  ~SearchingScreenPreview();
  // Services the relay client; call once a frame before the canvas updates.
  void Service();
  // The moment worth a picture: well into the wait (or the loading) with the panel faded in.
  bool Ready(const lattice::app::FrameClock& clock) const;

 private:
  SearchingScreenPreview() = default;
  struct State;
  std::unique_ptr<State> state;
};
