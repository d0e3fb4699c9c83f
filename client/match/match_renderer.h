// Draws a match frame: the map's static colliders, platforms and hazards, checkpoints and the finish
// line, and the characters with their names (the local one highlighted), with a camera that follows
// the local character. Reads the frame only.
#pragma once

#include <string>

#include "engine/app/sdl/canvas.h"
#include "engine/ecs/sim_frame.h"

namespace client {

struct MatchRenderOptions {
  int LocalSlot = 0;  // highlighted and followed by the camera
  bool FollowLocal = true;
  std::string Caption;  // shown at the top left
  std::string Banner;   // shown large across the middle (the match's outcome); empty for none
};

class MatchRenderer {
 public:
  void Draw(lattice::app::Canvas& canvas, lattice::SimFrame& frame, const MatchRenderOptions& options);

 private:
  bool cameraPlaced = false;
};

}  // namespace client
