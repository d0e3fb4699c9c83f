/*
 * Paints the preview of each loaded map with a counting painter, then checks that something was
 * drawn and that the ground fits the picture. The fit is computed, not read from pixels: the solid
 * boxes of the map's collider set are projected through the preview's camera and compared with the
 * picture's edges. One preview object serves all the maps, so the camera is read after Paint has
 * run for the map in question.
 */
#include "client/match/map_preview.h"

#include <gtest/gtest.h>

#include "engine/app/painter.h"
#include "engine/physics/frame/physics_frame.h"

namespace client {
namespace {

// A picture's painter that counts what is drawn.
class PicturePainter final : public lattice::app::NullPainter {
 public:
  // The limits of 641 and 361 in the test follow from this size plus one pixel of tolerance.
  lattice::app::Vec2 ScreenSize() const override { return {640, 360}; }
  void FillRoundedRect(const lattice::app::Rect&, float, lattice::app::Color) override { ++shapes; }
  void DrawSprite(lattice::app::SpriteRef, const lattice::app::Rect&,
                  const lattice::app::SpriteDraw&) override {
    ++sprites;
  }
  int shapes = 0;
  int sprites = 0;
};

float ToFloat(lattice::Fixed value) {
  // Raw carries 16 fractional bits, so 98304 becomes 1.5.
  return static_cast<float>(value.Raw) / 65536.0f;
}

TEST(MapPreviewTest, EveryMapIsDrawnWholeInsideThePicture) {
  const content::LoadedContent loaded = content::LoadContent(LATTICE_TEST_CONTENT);
  ASSERT_TRUE(loaded.Ok());
  game::RuntimeConfig matchTemplate;
  content::ReadMatchTemplate(std::string(LATTICE_TEST_CONTENT) + "/settings/GameSettings.json",
                             matchTemplate);
  MapPreviewPainter previews(loaded, matchTemplate);
  // Without this, an empty map list would skip the loop and pass unchecked.
  ASSERT_FALSE(loaded.Maps.empty());
  for (const content::MapSummary& map : loaded.Maps) {
    SCOPED_TRACE(map.SceneName);
    PicturePainter painter;
    ASSERT_TRUE(previews.Paint(painter, map.SceneName));
    EXPECT_GT(painter.sprites, 0);  // sky, hills, markers
    EXPECT_GT(painter.shapes, 0);   // the ground
    // Every box of the map's ground lies inside the picture.
    const auto* asset = loaded.Assets->Find<lattice::MapAsset>(lattice::AssetRef::FromPath(map.Path));
    ASSERT_NE(asset, nullptr);
    const auto* statics = loaded.Assets->Find<lattice::StaticColliderSet>(asset->StaticColliders);
    ASSERT_NE(statics, nullptr);
    const WorldCamera& camera = previews.Camera();
    for (const auto& collider : statics->Colliders()) {
      if (collider.IsTrigger || collider.Shape.Type != lattice::ShapeType::Box) continue;
      const float x = ToFloat(collider.Transform.Position.X), y = ToFloat(collider.Transform.Position.Y);
      const float hx = ToFloat(collider.Shape.Extents.X), hy = ToFloat(collider.Shape.Extents.Y);
      // Extents are half sizes around the centre: x = 3 with hx = 2 spans 1 to 5.
      const lattice::app::Rect box = camera.ToScreen(x - hx, y - hy, x + hx, y + hy);
      EXPECT_GE(box.X, -1.0f);
      EXPECT_LE(box.X + box.W, 641.0f);
      EXPECT_GE(box.Y, -1.0f);
      EXPECT_LE(box.Y + box.H, 361.0f);
    }
  }
  PicturePainter painter;
  // An unknown scene is refused before any sprite is drawn.
  EXPECT_FALSE(previews.Paint(painter, "NoSuchMap"));
  EXPECT_EQ(painter.sprites, 0);
}

}  // namespace
}  // namespace client
