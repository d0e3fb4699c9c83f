/*
 * Draws a map preview as a framed, rounded card. SetMap stores what to show and drops the old
 * picture; the next Paint resolves it once and keeps the result. An art name is looked up as a
 * sprite, otherwise the painter function shared by the whole process renders the scene, and a
 * sky-and-ground placeholder stands in when neither gives a valid picture.
 */
#include "client/menus/map_preview_image.h"

namespace client {

namespace ui = lattice::app::ui;
using lattice::app::Color;
using lattice::app::Rect;

namespace {

MapPreviewImage::MapPainter& SharedMapPainter() {
  static MapPreviewImage::MapPainter painter;
  return painter;
}

}  // namespace

void MapPreviewImage::SetMapPainter(MapPainter painter) {
  SharedMapPainter() = std::move(painter);
}

bool MapPreviewImage::HasMapPainter() {
  return static_cast<bool>(SharedMapPainter());
}

MapPreviewImage::MapPreviewImage(std::string name) : Image(std::move(name), ui::ImageKind::Sprite) {
  SetRaycastTarget(false);
}

void MapPreviewImage::SetMap(std::string_view sceneName, std::string_view previewArt) {
  scene = sceneName;
  art = previewArt;
  picture = {};
  asked = false;
}

void MapPreviewImage::Paint(lattice::app::Painter& painter) {
  const Rect rect = ScreenRect();
  const float scale = ScreenScale().Y;
  const float radius = 20 * scale;
  // The flag is set before the lookup, so a failed one is not repeated each frame. Art that is not
  // found ends in the placeholder, without trying the scene.
  if (!asked) {
    asked = true;
    if (!art.empty()) {
      picture = painter.FindSprite(art);
    } else if (!scene.empty() && SharedMapPainter()) {
      const MapPainter& paintMap = SharedMapPainter();
      const std::string sceneName = scene;
      picture = painter.Picture(
          PictureName(scene), {PICTURE_WIDTH, PICTURE_HEIGHT},
          [&paintMap, &sceneName](lattice::app::Painter& target) { paintMap(target, sceneName); });
    }
  }
  // A frame in the panel colour around the picture, so it reads as a card.
  const float border = 8 * scale;
  painter.FillRoundedRect(
      {rect.X - border, rect.Y - border + 6 * scale, rect.W + 2 * border, rect.H + 2 * border},
      radius + border, Color::Hex(0x2B2D42, 50));
  painter.FillRoundedRect({rect.X - border, rect.Y - border, rect.W + 2 * border, rect.H + 2 * border},
                          radius + border, Color::Hex(0xFFFFFF));
  if (!picture.Valid()) {
    painter.FillRoundedRect(rect, radius, Color::Hex(0x7FD3FF));
    painter.FillRoundedRect({rect.X, rect.Y + rect.H * 0.62f, rect.W, rect.H * 0.38f}, radius,
                            Color::Hex(0x6BBF59));
    return;
  }
  // Fit the picture's 16:9 inside the rectangle, cut to it (cover).
  painter.PushClip(rect);
  const lattice::app::Vec2 natural = picture.NaturalSize;
  float w = rect.W, h = rect.H;
  if (natural.X > 0 && natural.Y > 0) {
    // The larger ratio fills both sides. A 100x100 picture in a 280x158 rectangle scales by 2.8 to
    // 280x280, and the clip cuts 61 from top and bottom.
    const float cover = std::max(rect.W / natural.X, rect.H / natural.Y);
    w = natural.X * cover;
    h = natural.Y * cover;
  }
  lattice::app::SpriteDraw how;
  how.Tint = GetColor();
  painter.DrawSprite(picture, {rect.X + (rect.W - w) / 2, rect.Y + (rect.H - h) / 2, w, h}, how);
  painter.PopClip();
}

}  // namespace client
