// MapPreviewImage: a map's picture. A level configuration that names preview art shows it; otherwise the
// map is drawn once, whole, by the app's map painter (the match's own renderer, see SetMapPainter) into a
// picture kept under "map-previews/<scene>", so a new map has its preview with no art of its own. Without
// a map painter (or on a painter without offscreen pictures) it shows a plain sky card.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/app/ui/image.h"

namespace client {

class MapPreviewImage : public lattice::app::ui::Image {
 public:
  // Fills the painter's whole screen with the map of a scene; false when it cannot.
  using MapPainter = std::function<bool(lattice::app::Painter& painter, std::string_view sceneName)>;
  static void SetMapPainter(MapPainter painter);
  static bool HasMapPainter();
  static std::string PictureName(std::string_view sceneName) {
    return "map-previews/" + std::string(sceneName);
  }
  // The picture's size in pixels (16:9; scaled where it is shown).
  static constexpr float PICTURE_WIDTH = 640;
  static constexpr float PICTURE_HEIGHT = 360;

  explicit MapPreviewImage(std::string name = "MapPreviewImage");

  // The map to show: its scene name and its level's preview art (empty: drawn from the map).
  void SetMap(std::string_view sceneName, std::string_view previewArt);
  const std::string& SceneName() const { return scene; }

  void Paint(lattice::app::Painter& painter) override;

 private:
  std::string scene;
  std::string art;
  lattice::app::SpriteRef picture;
  bool asked = false;
};

}  // namespace client
