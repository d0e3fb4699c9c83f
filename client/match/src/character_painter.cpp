// The match renderer's drawing of character views: the skin and animation frame each view chose, its
// facing, its position between ticks, and the body parts of a death burst.
#include <cmath>

#include "client/match/match_renderer.h"

namespace client {

using lattice::app::Painter;
using lattice::app::SpriteDraw;
using lattice::app::Vec2;

namespace {
// The character art's box as the renderer draws it (see match_renderer.cpp).
constexpr float CHARACTER_WIDTH = 1.5f;
constexpr float CHARACTER_HEIGHT = CHARACTER_WIDTH * 140.0f / 120.0f;
constexpr float CHARACTER_FOOT_MARGIN = CHARACTER_HEIGHT * 6.0f / 140.0f;
constexpr float CHARACTER_HALF_HEIGHT = 0.45f;
constexpr float PART_SIZE = 0.75f;  // world units across a body part's sprite
}  // namespace

const CharacterView* MatchRenderer::ViewOf(const MatchRenderOptions& options,
                                           lattice::EntityHandle entity) const {
  if (options.Views == nullptr) return nullptr;
  auto found = options.Views->Views().find(entity);
  return found != options.Views->Views().end() ? found->second.get() : nullptr;
}

Vec2 MatchRenderer::PositionOf(const MatchRenderOptions& options, lattice::EntityHandle entity,
                               const lattice::Transform2D& transform) const {
  if (const CharacterView* view = ViewOf(options, entity)) return view->Position(options.TickFraction);
  return {static_cast<float>(transform.Position.X.Raw) / 65536.0f,
          static_cast<float>(transform.Position.Y.Raw) / 65536.0f};
}

const CharacterArt* MatchRenderer::SkinArt(const std::string& id) const {
  for (const CharacterArt& skin : art.Characters)
    if (skin.Id == id) return &skin;
  return art.Characters.empty() ? nullptr : &art.Characters.front();
}

bool MatchRenderer::DrawCharacterView(Painter& painter, const CharacterView& view, const game::Agent& agent,
                                      Vec2 at, int32_t tick) {
  const CharacterArt* skin = SkinArt(view.Animation.SkinId());
  if (skin == nullptr || !view.Animation.LivingSpritesShown()) return skin != nullptr;
  const std::string_view playing = view.Animation.PlayingAnimation();
  const std::vector<lattice::app::SpriteRef>* frames = &skin->Idle;
  if (playing == "Running") frames = &skin->Running;
  if (playing == "Jump") frames = &skin->Jump;
  if (playing == "Fall") frames = &skin->Fall;
  if (frames->empty()) return false;
  SpriteDraw how;
  how.FlipX = view.Animation.Facing() < 0;
  if (agent.IsRespawning()) how.Tint.A = (tick / 6) % 2 == 0 ? 90 : 170;
  const float bottom = at.Y - CHARACTER_HALF_HEIGHT - CHARACTER_FOOT_MARGIN;
  painter.DrawSprite((*frames)[view.Animation.AnimationFrame() % frames->size()],
                     camera.ToScreen(at.X - CHARACTER_WIDTH / 2, bottom, at.X + CHARACTER_WIDTH / 2,
                                     bottom + CHARACTER_HEIGHT),
                     how);
  return true;
}

void MatchRenderer::DrawDeathBursts(Painter& painter, const MatchRenderOptions& options) {
  if (options.Views == nullptr) return;
  for (const auto& [entity, view] : options.Views->Views()) {
    if (!view->Animation.BodyPartsShown()) continue;
    const CharacterArt* skin = SkinArt(view->Animation.SkinId());
    if (skin == nullptr) continue;
    const Vec2 at = view->Position(options.TickFraction);
    const auto& parts = view->Animation.Parts();
    for (size_t i = 0; i < parts.size(); ++i) {
      const float size = i == PlunketsAnimation::DeadBody ? PART_SIZE * 1.5f : PART_SIZE;
      const float x = at.X + parts[i].Local.X * static_cast<float>(view->Animation.Facing());
      const float y = at.Y + parts[i].Local.Y;
      if (!camera.Sees(x - size, y - size, x + size, y + size)) continue;
      SpriteDraw how;
      how.RotationDegrees = -parts[i].Rotation;  // counter-clockwise in the world
      how.FlipX = view->Animation.Facing() < 0;
      painter.DrawSprite(skin->Dead[i],
                         camera.ToScreen(x - size / 2, y - size / 2, x + size / 2, y + size / 2), how);
    }
  }
}

}  // namespace client
