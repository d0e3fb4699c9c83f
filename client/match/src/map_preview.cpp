/*
 * Draws a still picture of a map by creating a throwaway local match for its scene and rendering
 * that match's frame.
 */
#include "client/match/map_preview.h"

#include <spdlog/spdlog.h>

#include "client/match/match_session.h"

namespace client {

MapPreviewPainter::MapPreviewPainter(const content::LoadedContent& loaded, const game::RuntimeConfig& config)
    : content(loaded), matchTemplate(config) {}

bool MapPreviewPainter::Paint(lattice::app::Painter& painter, std::string_view sceneName) {
  LocalMatchSetup setup;
  setup.Maps = {std::string(sceneName)};
  std::string problem;
  const std::unique_ptr<LocalMatchSession> session =
      LocalMatchSession::Create(content, matchTemplate, setup, &problem);
  // A scene whose match cannot be created is logged and reported as false, with nothing painted.
  if (!session) {
    spdlog::warn("map preview: {} cannot be drawn: {}", sceneName, problem);
    return false;
  }
  lattice::SimFrame frame = session->Runner()->View(false);
  MatchRenderOptions options;
  // Asks for the entire level instead of a view that follows the local player.
  options.WholeMap = true;
  options.FollowLocal = false;
  renderer.Draw(painter, frame, options);
  return true;
}

}  // namespace client
