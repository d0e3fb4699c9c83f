// The match renderer's drawing of character views: the skin and animation frame each view chose, its
// facing, its position between ticks, and the body parts of a death burst.
#include <algorithm>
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
constexpr float PART_SIZE = 0.75f;           // world units across a body part's sprite
constexpr float TRAIL_RADIUS = 0.36f;        // world units, at the trail's new end
constexpr float TRAIL_BELOW_CENTRE = 0.05f;  // the ribbon runs through the body's middle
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

// A trail is a ribbon of discs in the skin's body colour behind the character, thin and faint at its old
// end, from the recorded path to where the character is drawn this frame.
void MatchRenderer::DrawTrails(Painter& painter, const MatchRenderOptions& options) {
  if (options.Views == nullptr) return;
  for (const auto& [entity, view] : options.Views->Views()) {
    const TrailPath& trail = view->Trail;
    if (!view->TrailShown || trail.Count() == 0) continue;
    const CharacterArt* skin = SkinArt(view->Animation.SkinId());
    const lattice::app::Color colour = skin != nullptr ? skin->Body : lattice::app::Color::Hex(0xFFFFFF);
    const Vec2 head = view->Position(options.TickFraction);
    const size_t count = trail.Count();
    for (size_t i = 0; i <= count; ++i) {
      const Vec2 at = i < count ? trail.At(i).Position : head;
      const float age = i < count ? trail.At(i).Age : 0;
      const float life = std::clamp(1 - age / TrailPath::LIFE_SECONDS, 0.0f, 1.0f);
      const float radius = camera.Pixels(TRAIL_RADIUS * (0.35f + 0.65f * life));
      const Vec2 centre = camera.ToScreen(at.X, at.Y - TRAIL_BELOW_CENTRE);
      painter.FillCircle(centre, radius * 1.35f,
                         lattice::app::Color::Hex(0xFFFFFF, static_cast<uint8_t>(110 * life)));
      painter.FillCircle(centre, radius, colour.WithAlpha(static_cast<uint8_t>(210 * life)));
    }
  }
}

}  // namespace client
