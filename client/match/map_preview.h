// MapPreviewPainter: a map's whole extent drawn as the match draws it (its family's sky and hills, the
// ground from its static colliders, platforms, hazards, checkpoints and the finish gate; no characters),
// from the map's first frame. Any map of the content gets its preview this way, with no art of its own.
#pragma once

#include <string>
#include <string_view>

#include "client/match/match_renderer.h"
#include "engine/app/painter.h"
#include "simulation/model/runtime_config.h"
#include "tools/content/content_loader.h"

namespace client {

class MapPreviewPainter {
 public:
  // Both must outlive the painter.
  MapPreviewPainter(const content::LoadedContent& content, const game::RuntimeConfig& matchTemplate);

  // Fills the painter's screen with the map of that scene name; false (and a log line) when the content
  // has no such map or its first frame cannot be built (nothing is drawn then).
  bool Paint(lattice::app::Painter& painter, std::string_view sceneName);
  // The camera of the last picture.
  const WorldCamera& Camera() const { return renderer.Camera(); }

 private:
  const content::LoadedContent& content;
  const game::RuntimeConfig& matchTemplate;
  MatchRenderer renderer;
};

}  // namespace client
