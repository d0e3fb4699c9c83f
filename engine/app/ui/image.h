// Image: a sprite by name (tint, fill amount), or a drawn shape: a rounded panel with the theme's radius
// and soft shadow, a plain rectangle or a circle.
#pragma once

#include <string>
#include <string_view>

#include "engine/app/painter.h"
#include "engine/app/ui/node.h"

namespace lattice::app::ui {

enum class ImageKind : uint8_t { Sprite, Panel, Rectangle, Circle };

// How a rounded panel looks; the theme's values by default.
struct PanelLook {
  float Radius = 24;       // reference units
  bool Shadow = true;      // a soft drop shadow under it
  float OutlineWidth = 0;  // reference units; 0 for none
  Color Outline{0, 0, 0, 0};
  float Depth = 0;  // a darker lip under it (buttons), reference units
  Color DepthColor{0, 0, 0, 0};
};

// Draws a panel of `look` and fill `color` into the screen rectangle `rect`; `scale` is pixels per unit.
void PaintPanel(Painter& painter, const Rect& rect, float scale, const PanelLook& look, Color color);

class Image : public Node {
 public:
  explicit Image(std::string name = "Image", ImageKind kind = ImageKind::Panel);

  ImageKind Kind() const { return kind; }
  void SetKind(ImageKind value) { kind = value; }
  void SetSprite(std::string_view spriteName);  // also makes it a Sprite image
  const std::string& SpriteName() const { return spriteName; }
  void SetColor(Color value) { color = value; }  // the panel's fill, or the sprite's tint
  Color GetColor() const { return color; }
  void SetFillAmount(float amount);  // 0..1, from the left
  float FillAmount() const { return fillAmount; }
  void SetFlipX(bool flip) { flipX = flip; }
  void SetPreserveAspect(bool preserve) { preserveAspect = preserve; }  // sprites: fit inside the rect
  PanelLook& Look() { return look; }
  const PanelLook& Look() const { return look; }
  // An image is a raycast target by default (a backdrop blocks what is under it); decorations turn it
  // off with SetRaycastTarget(false).

  void Paint(Painter& painter) override;

 private:
  ImageKind kind;
  std::string spriteName;
  SpriteRef sprite;
  bool spriteLooked = false;
  Color color{255, 255, 255, 255};
  float fillAmount = 1;
  bool flipX = false;
  bool preserveAspect = false;
  PanelLook look;
};

}  // namespace lattice::app::ui
