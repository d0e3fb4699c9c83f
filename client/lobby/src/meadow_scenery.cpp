/*
 * Builds a backdrop of sky, four clouds and two hills inside a screen node, then shifts parts of
 * it when the screen's orientation changes. The constructor leaves everything in the landscape
 * layout, and Compose can switch between the layouts as often as needed. It uses the stored node
 * pointers, so it must not run after the screen has destroyed those nodes.
 */
#include "client/lobby/meadow_scenery.h"

#include "engine/app/ui/image.h"

namespace client {

namespace ui = lattice::app::ui;
using lattice::app::Color;
using lattice::app::Vec2;

MeadowScenery::MeadowScenery(ui::Node& screen) {
  auto& sky = screen.Emplace<ui::Image>("Backdrop", ui::ImageKind::Rectangle);
  sky.Stretch();
  sky.SetColor(Color::Hex(0x7FD3FF));
  sky.SetRaycastTarget(false);
  // Soft clouds in the sky: a pill with two puffs on top.
  struct Cloud {
    Vec2 anchor, position;
    float width;
  } const shapes[] = {{{0, 0}, {150, 200}, 300},
                      {{1, 0}, {-260, 120}, 240},
                      {{0.1f, 0.62f}, {0, 0}, 200},
                      {{0.92f, 0.55f}, {0, 0}, 260}};
  // The order of the shapes matters: Compose picks the last two clouds by index.
  for (const Cloud& c : shapes) {
    auto& cloud = screen.Emplace<ui::Node>("Cloud");
    clouds.push_back(&cloud);
    cloud.Place(c.anchor, c.position, {c.width, c.width * 0.5f}, {0.5f, 0.5f});
    cloud.SetBlocksPointers(false);
    auto puff = [&](Vec2 at, Vec2 size, ui::ImageKind kind) {
      auto& part = cloud.Emplace<ui::Image>("Puff", kind);
      part.Place({0.5f, 0.5f}, at, size, {0.5f, 0.5f});
      part.SetColor(Color::Hex(0xF4FBFF));
      part.Look().Shadow = false;
      part.SetRaycastTarget(false);
    };
    // Sizes scale with the cloud's width: at 300, this puff is 126 across, 48 left of the centre
    // and 24 above it.
    puff({-c.width * 0.16f, -c.width * 0.08f}, {c.width * 0.42f, c.width * 0.42f}, ui::ImageKind::Circle);
    puff({c.width * 0.14f, -c.width * 0.13f}, {c.width * 0.5f, c.width * 0.5f}, ui::ImageKind::Circle);
    puff({0, c.width * 0.08f}, {c.width, c.width * 0.3f}, ui::ImageKind::Panel);
  }
  auto& far = screen.Emplace<ui::Image>("FarHill", ui::ImageKind::Circle);
  farHill = &far;
  // Half the height is 750 and the centre lies 600 below the bottom edge, so 150 units show.
  far.Place({0.2f, 1}, {0, 600}, {2200, 1500}, {0.5f, 0.5f});
  far.SetColor(Color::Hex(0x9AD77E));
  far.SetRaycastTarget(false);
  auto& near = screen.Emplace<ui::Image>("Hill", ui::ImageKind::Circle);
  hill = &near;
  near.Place({0.8f, 1}, {0, 700}, {2600, 1600}, {0.5f, 0.5f});
  near.SetColor(Color::Hex(0x7CC46A));
  near.SetRaycastTarget(false);
}

void MeadowScenery::Compose(bool portrait) {
  // In portrait the far hill rises from 150 to 280 visible units, the near one from 100 to 240.
  farHill->SetAnchoredPosition({0, portrait ? 470.0f : 600.0f});
  hill->SetAnchoredPosition({0, portrait ? 560.0f : 700.0f});
  const Vec2 low = portrait ? Vec2{0.2f, 0.8f} : Vec2{0.1f, 0.62f};
  const Vec2 right = portrait ? Vec2{0.8f, 0.74f} : Vec2{0.92f, 0.55f};
  clouds[2]->SetAnchors(low, low);
  clouds[3]->SetAnchors(right, right);
}

}  // namespace client
