/*
 * Draws rounded panels, rectangles, circles and sprites into a node's screen rectangle. PaintPanel
 * stacks shadow, depth edge, face and outline from back to front, and Image::Paint picks the shape
 * by kind and applies the fill amount. Look sizes are in reference units and are scaled to pixels
 * on drawing, while a sprite is looked up by name at its first paint and then kept.
 */
#include "engine/app/ui/image.h"

#include <algorithm>

#include "engine/app/ui/theme.h"

namespace lattice::app::ui {

void PaintPanel(Painter& painter, const Rect& rect, float scale, const PanelLook& look, Color color) {
  // Half the shorter side is the largest radius that fits: a 100 by 20 panel with a scaled radius
  // of 16 gets 10.
  const float radius = std::min(look.Radius * scale, std::min(rect.W, rect.H) / 2);
  if (look.Shadow && color.A > 0) {
    // A soft shadow: a few widening, fading layers below the panel.
    const Theme& theme = CurrentTheme();
    const float offset = theme.ShadowOffset * scale;
    const float spread = theme.ShadowSpread * scale;
    constexpr int LAYERS = 4;
    const Color shadow = theme.PanelShadow;
    for (int i = LAYERS; i >= 1; --i) {
      const float grow = spread * static_cast<float>(i) / LAYERS;
      // The panel's own alpha scales the shadow, so a faded panel casts a fainter one. With a
      // shadow alpha of 80 and an opaque panel the layers get 40, 20, 13 and 10, the widest drawn
      // first.
      const auto alpha = static_cast<uint8_t>(shadow.A * color.A / 255 / (LAYERS + 1 - i) / 2);
      // A third of the growth goes above and two thirds below: a growth of 12 adds 4 at the top
      // and 8 at the bottom, before the offset.
      painter.FillRoundedRect({rect.X - grow / 2, rect.Y + offset - grow / 3, rect.W + grow, rect.H + grow},
                              radius + grow / 2, shadow.WithAlpha(alpha));
    }
  }
  Rect face = rect;
  if (look.Depth > 0) {
    const float depth = look.Depth * scale;
    painter.FillRoundedRect(rect, radius, look.DepthColor.A > 0 ? look.DepthColor : Theme::Darker(color));
    // The face is shorter than the full shape behind it, which leaves a strip of the depth colour
    // showing along the bottom.
    face.H = std::max(0.0f, rect.H - depth);
  }
  painter.FillRoundedRect(face, std::min(radius, face.H / 2), color);
  if (look.OutlineWidth > 0 && look.Outline.A > 0)
    painter.StrokeRoundedRect(rect, radius, look.OutlineWidth * scale, look.Outline);
}

Image::Image(std::string imageName, ImageKind imageKind) : Node(std::move(imageName)), kind(imageKind) {
  SetRaycastTarget(true);
  const Theme& theme = CurrentTheme();
  look.Radius = theme.PanelRadius;
  look.Shadow = imageKind == ImageKind::Panel;
  color = imageKind == ImageKind::Panel ? theme.Panel : Color{255, 255, 255, 255};
}

void Image::SetSprite(std::string_view newSprite) {
  // Set before the name check, so passing the current name still turns a panel into a sprite.
  kind = ImageKind::Sprite;
  if (newSprite == spriteName) return;
  spriteName.assign(newSprite);
  spriteLooked = false;
}

void Image::SetFillAmount(float amount) {
  fillAmount = std::clamp(amount, 0.0f, 1.0f);
}

void Image::Paint(Painter& painter) {
  const Rect rect = ScreenRect();
  if (rect.W <= 0 || rect.H <= 0 || color.A == 0) return;
  const float scale = ScreenScale().Y;
  switch (kind) {
    case ImageKind::Panel:
      if (fillAmount >= 1) {
        PaintPanel(painter, rect, scale, look, color);
      } else if (fillAmount > 0) {
        // Clipping keeps the rounded shape, which a narrower panel would distort. The clip reaches
        // one panel height above and below, leaving room for the shadow there.
        painter.PushClip({rect.X, rect.Y - rect.H, rect.W * fillAmount, rect.H * 3});
        PaintPanel(painter, rect, scale, look, color);
        painter.PopClip();
      }
      break;
    case ImageKind::Rectangle:
      painter.FillRect({rect.X, rect.Y, rect.W * fillAmount, rect.H}, color);
      break;
    case ImageKind::Circle:
      painter.FillCircle(rect.Center(), std::min(rect.W, rect.H) / 2, color);
      break;
    case ImageKind::Sprite: {
      if (!spriteLooked) {
        sprite = painter.FindSprite(spriteName);
        // Set whatever the lookup returned, so a name that was not found is not searched for again
        // until the name changes.
        spriteLooked = true;
      }
      Rect destination = rect;
      if (preserveAspect && sprite.Valid() && sprite.NaturalSize.X > 0 && sprite.NaturalSize.Y > 0) {
        const float aspect = sprite.NaturalSize.X / sprite.NaturalSize.Y;
        // A box wider than the sprite's shape is limited by its height: a square sprite in a 200
        // by 100 box is drawn 100 wide and moved right by 50.
        if (rect.W / rect.H > aspect) {
          destination.W = rect.H * aspect;
          destination.X = rect.X + (rect.W - destination.W) / 2;
        } else {
          destination.H = rect.W / aspect;
          destination.Y = rect.Y + (rect.H - destination.H) / 2;
        }
      }
      SpriteDraw how;
      how.Tint = color;
      how.FlipX = flipX;
      how.FillAmount = fillAmount;
      painter.DrawSprite(sprite, destination, how);
      break;
    }
  }
}

}  // namespace lattice::app::ui
