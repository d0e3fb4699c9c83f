#include "client/match/match_renderer.h"

#include <cmath>
#include <vector>

#include "engine/physics/frame/physics_frame.h"
#include "simulation/model/model.h"

namespace client {

using lattice::app::Canvas;
using lattice::app::Color;
using lattice::app::Point;

namespace {

float ToFloat(lattice::Fixed value) {
  return static_cast<float>(value.Raw) / 65536.0f;
}
Point ToPoint(lattice::FixedVec2 v) {
  return {ToFloat(v.X), ToFloat(v.Y)};
}

const Color SKY{104, 176, 232, 255};
const Color GROUND{86, 70, 60, 255};
const Color GROUND_EDGE{120, 200, 90, 255};
const Color HAZARD{220, 50, 50, 255};
const Color MOVING{70, 110, 210, 255};
const Color SPINNING{150, 80, 200, 255};
const Color DROPPING{230, 150, 40, 255};
const Color ONE_WAY{240, 240, 240, 200};
const Color TRIGGER{255, 255, 255, 60};
const Color CHECKPOINT{255, 230, 60, 255};
const Color FINISH{255, 255, 255, 255};

const Color PALETTE[] = {{235, 72, 72, 255},  {72, 140, 235, 255}, {80, 200, 110, 255}, {245, 200, 60, 255},
                         {180, 90, 220, 255}, {250, 140, 60, 255}, {60, 200, 200, 255}, {240, 110, 180, 255}};

// The world outline of a shape placed by a transform (and an offset in the transform's frame).
std::vector<Point> Outline(const lattice::Shape2D& shape, const lattice::Transform2D& transform,
                           lattice::FixedVec2 offset = {}) {
  const float angle = ToFloat(transform.Rotation);
  const float c = std::cos(angle), s = std::sin(angle);
  const Point origin = ToPoint(transform.Position);
  auto place = [&](Point local) {
    const float x = local.X + ToFloat(offset.X), y = local.Y + ToFloat(offset.Y);
    return Point{origin.X + x * c - y * s, origin.Y + x * s + y * c};
  };
  std::vector<Point> points;
  switch (shape.Type) {
    case lattice::ShapeType::Box: {
      const float hx = ToFloat(shape.Extents.X), hy = ToFloat(shape.Extents.Y);
      for (Point p : {Point{-hx, -hy}, Point{hx, -hy}, Point{hx, hy}, Point{-hx, hy}})
        points.push_back(place(p));
      break;
    }
    case lattice::ShapeType::Circle: {
      const float r = ToFloat(shape.Radius);
      for (int i = 0; i < 20; ++i) {
        const float a = static_cast<float>(i) * 6.2831853f / 20;
        points.push_back(place({r * std::cos(a), r * std::sin(a)}));
      }
      break;
    }
    default:
      for (int i = 0; i < shape.VertexCount; ++i)
        points.push_back(place(ToPoint(shape.Vertices[i])));
      break;
  }
  return points;
}

void DrawShape(Canvas& canvas, const std::vector<Point>& points, Color fill, bool segment) {
  if (segment || points.size() == 2) {
    if (points.size() == 2) canvas.Line(points[0], points[1], fill, 3);
    return;
  }
  canvas.FillPolygon(points, fill);
}

std::string NameOf(lattice::SimFrame& frame, const game::Agent& agent, const game::Bot* bot) {
  if (const auto* player = frame.GetPlayerData<game::RuntimePlayer>(agent.PlayerRef);
      player && player->NickName) {
    return *player->NickName;
  }
  if (bot != nullptr && bot->NickName.Length > 0) return std::string(bot->NickName.View());
  return "Player " + std::to_string(agent.PlayerRef.Index + 1);
}

}  // namespace

void MatchRenderer::Draw(Canvas& canvas, lattice::SimFrame& frame, const MatchRenderOptions& options) {
  const auto* map = frame.FindAsset<lattice::MapAsset>(frame.Map());
  const auto* level = map != nullptr ? frame.FindAsset<game::LevelConfig>(map->UserAsset) : nullptr;

  // Camera: follow the local character, easing toward it.
  auto characters = frame.MakeFilter<game::Agent, lattice::Transform2D>(false);
  lattice::EntityHandle entity;
  game::Agent* agent;
  lattice::Transform2D* transform;
  if (options.FollowLocal) {
    while (characters.Next(entity, agent, transform)) {
      if (agent->PlayerRef.Index != options.LocalSlot) continue;
      const Point target = ToPoint(transform->Position);
      if (!cameraPlaced) {
        canvas.View.Center = target;
        cameraPlaced = true;
      } else {
        canvas.View.Center.X += (target.X - canvas.View.Center.X) * 0.15f;
        canvas.View.Center.Y += (target.Y + 1.5f - canvas.View.Center.Y) * 0.10f;
      }
    }
  }

  canvas.Clear(SKY);

  // Checkpoints and the finish line behind everything.
  if (level != nullptr) {
    for (const auto& spawn : level->SpawnPoints) {
      const Point at = ToPoint(spawn.Position);
      canvas.Line({at.X, at.Y}, {at.X, at.Y + 1.6f}, {60, 60, 60, 255}, 2);
      canvas.FillPolygon(
          std::vector<Point>{{at.X, at.Y + 1.6f}, {at.X + 0.7f, at.Y + 1.35f}, {at.X, at.Y + 1.1f}},
          CHECKPOINT);
    }
    if (level->MapType == game::MapType::Race) {
      const float x = ToFloat(level->FinishLinePosition.X);
      const float y = ToFloat(level->FinishLinePosition.Y);
      for (int i = 0; i < 16; ++i) {
        const float y0 = y - 4 + static_cast<float>(i) * 0.5f;
        canvas.FillRect({x, y0 + 0.25f}, {0.15f, 0.25f}, i % 2 == 0 ? FINISH : Color{20, 20, 20, 255});
      }
    }
  }

  // Static map colliders.
  if (map != nullptr) {
    if (const auto* statics = frame.FindAsset<lattice::StaticColliderSet>(map->StaticColliders)) {
      for (const auto& collider : statics->Colliders()) {
        const auto points = Outline(collider.Shape, collider.Transform);
        const bool segment = collider.Shape.Type == lattice::ShapeType::Segment;
        DrawShape(canvas, points, collider.IsTrigger ? TRIGGER : GROUND, segment);
        if (!collider.IsTrigger && !segment) canvas.OutlinePolygon(points, GROUND_EDGE);
      }
    }
  }

  // Entity colliders that are not characters: platforms, hazards, zones.
  auto colliders = frame.MakeFilter<lattice::Collider2D, lattice::Transform2D>(false);
  lattice::Collider2D* collider;
  while (colliders.Next(entity, collider, transform)) {
    if (frame.Has<game::Agent>(entity)) continue;
    Color color = GROUND;
    if (frame.Has<game::Damaging>(entity))
      color = HAZARD;
    else if (frame.Has<game::MovingPlatform>(entity))
      color = MOVING;
    else if (frame.Has<game::SpinPlatform>(entity))
      color = SPINNING;
    else if (frame.Has<game::DestructiblePlatform>(entity))
      color = DROPPING;
    else if (frame.Has<game::TwoWayPlatform>(entity))
      color = ONE_WAY;
    else if (collider->IsTrigger)
      color = TRIGGER;
    if (collider->IsDisabled) color.A = 40;
    DrawShape(canvas, Outline(collider->Shape, *transform, collider->Offset), color,
              collider->Shape.Type == lattice::ShapeType::Segment);
  }

  // Characters: blobs with eyes, names above.
  characters = frame.MakeFilter<game::Agent, lattice::Transform2D>(false);
  while (characters.Next(entity, agent, transform)) {
    if (!agent->IsAlive() && !agent->IsRespawning()) continue;
    const Point at = ToPoint(transform->Position);
    Color body =
        PALETTE[static_cast<size_t>(agent->PlayerRef.Index) % (sizeof(PALETTE) / sizeof(PALETTE[0]))];
    if (!agent->IsAlive()) body.A = 90;
    const bool local = agent->PlayerRef.Index == options.LocalSlot;
    if (local) canvas.FillCircle({at.X, at.Y}, 0.58f, {255, 255, 255, 255});
    canvas.FillCircle({at.X, at.Y - 0.05f}, 0.45f, body);
    float facing = 1;
    if (const auto* kcc = frame.TryGet<game::CustomKCC>(entity); kcc && kcc->Velocity.X.Raw < 0) facing = -1;
    canvas.FillCircle({at.X + 0.15f * facing, at.Y + 0.1f}, 0.12f, {255, 255, 255, 255});
    canvas.FillCircle({at.X + 0.19f * facing, at.Y + 0.1f}, 0.06f, {20, 20, 30, 255});
    const std::string name = NameOf(frame, *agent, frame.TryGet<game::Bot>(entity));
    canvas.Label({at.X, at.Y + 0.95f}, name, local ? Color{255, 240, 80, 255} : Color{255, 255, 255, 255},
                 local ? 15 : 12);
  }

  // Caption.
  canvas.ScreenRect(0, 0, static_cast<float>(canvas.Width()), 30, {0, 0, 0, 110});
  std::string caption = options.Caption;
  if (map != nullptr && !map->SceneName.empty()) caption += (caption.empty() ? "" : "   ") + map->SceneName;
  if (level != nullptr && !level->DisplayName.empty()) caption += " - " + level->DisplayName;
  canvas.ScreenText(10, 5, caption + "   tick " + std::to_string(frame.Number()), {255, 255, 255, 255}, 16);

  if (!options.Banner.empty()) {
    const auto middle = static_cast<float>(canvas.Height()) / 2;
    canvas.ScreenRect(0, middle - 40, static_cast<float>(canvas.Width()), 80, {0, 0, 0, 170});
    canvas.ScreenText(40, middle - 20, options.Banner, {255, 240, 80, 255}, 32);
  }
}

}  // namespace client
