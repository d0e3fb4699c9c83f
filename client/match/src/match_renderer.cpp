/*
 * Paints a frame of the match from the simulation state, from back to front. Draw places the
 * camera first, because the rest of the picture is measured from it, then paints background,
 * markers, hazards, ground, platforms, characters, caption and banner. World positions are 16.16
 * fixed-point units with y upwards; ToFloat and the camera turn them into pixels with y downwards.
 * Kept between frames are the camera position, the cache of covered ground tops, and a facing and
 * a name for each player slot. The name tags are measured first and painted later from those
 * stored names.
 */
#include "client/match/match_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/frame/physics_frame.h"
#include "simulation/model/model.h"

namespace client {

using lattice::app::Color;
using lattice::app::Painter;
using lattice::app::Rect;
using lattice::app::SpriteDraw;
using lattice::app::TextStyle;
using lattice::app::Vec2;
using Sprite = lattice::app::SpriteRef;

namespace {

const Color HAZARD = Color::Hex(0xFF4D5E);
const Color HAZARD_OUTLINE = Color::Hex(0x7A1520);
const Color TEXT = Color::Hex(0x2B2D42);
const Color NAME = Color::Hex(0xFFFFFF);
const Color LOCAL_NAME = Color::Hex(0xFFD166);

// The character art: a 120 x 140 box whose feet stand 6 units above its bottom; drawn 1.5 units wide.
constexpr float CHARACTER_WIDTH = 1.5f;
// Keeps the art's proportions: 1.5 * 140 / 120 gives 1.75 units.
constexpr float CHARACTER_HEIGHT = CHARACTER_WIDTH * 140.0f / 120.0f;
// The empty strip under the feet, 1.75 * 6 / 140 = 0.075 units, which DrawCharacter takes off so
// that the feet and not the box touch the ground.
constexpr float CHARACTER_FOOT_MARGIN = CHARACTER_HEIGHT * 6.0f / 140.0f;
constexpr float CHARACTER_HALF_HEIGHT = 0.45f;  // the collider's: the feet are this far below the centre
// The lower edge of a name tag starts this far above the character's centre.
constexpr float HEAD_ABOVE_CENTRE = 0.85f;

// A direction below this (raw Fixed, 0.01) keeps the facing.
constexpr int64_t FACING_THRESHOLD = 656;

// Raw counts 65536ths, so a raw value of 98304 is 1.5.
float ToFloat(lattice::Fixed value) {
  return static_cast<float>(value.Raw) / 65536.0f;
}

// Corners of a shape in the world, in a fixed buffer (the shapes have at most 8 vertices; circles 20).
struct WorldOutline {
  // OutlineOf writes here without a bounds check, so a shape with more than 20 points needs a
  // larger array.
  std::array<Vec2, 20> Points;
  size_t Count = 0;
  // The view points into this object, so the next OutlineOf on the same buffer changes what it
  // shows.
  std::span<const Vec2> View() const { return {Points.data(), Count}; }
};

// The offset is added before turning, so it lies in the shape's own axes. With origin (5, 0), no
// offset and a quarter turn, the corner (2, 1) becomes (-1, 2) and lands at (4, 2).
void OutlineOf(const lattice::Shape2D& shape, Vec2 origin, float angle, Vec2 offset, WorldOutline& out) {
  const float c = std::cos(angle), s = std::sin(angle);
  auto place = [&](float x, float y) {
    x += offset.X;
    y += offset.Y;
    out.Points[out.Count++] = {origin.X + x * c - y * s, origin.Y + x * s + y * c};
  };
  // Starting from zero lets callers reuse one buffer for many shapes.
  out.Count = 0;
  switch (shape.Type) {
    case lattice::ShapeType::Box: {
      // Extents are half sizes, so the corners lie at plus and minus these values, and they go
      // round in order because the points are joined as a polygon.
      const float hx = ToFloat(shape.Extents.X), hy = ToFloat(shape.Extents.Y);
      place(-hx, -hy);
      place(hx, -hy);
      place(hx, hy);
      place(-hx, hy);
      break;
    }
    case lattice::ShapeType::Circle: {
      const float r = ToFloat(shape.Radius);
      for (int i = 0; i < 20; ++i) {
        // Twenty steps of 18 degrees; the last point stops short of the first, and whoever draws
        // the outline closes it.
        const float a = static_cast<float>(i) * 6.2831853f / 20;
        place(r * std::cos(a), r * std::sin(a));
      }
      break;
    }
    default:
      // Covers the shapes stored as vertices. The limit of 8 guards the read even if the count is
      // larger.
      for (int i = 0; i < shape.VertexCount && i < 8; ++i)
        place(ToFloat(shape.Vertices[i].X), ToFloat(shape.Vertices[i].Y));
      break;
  }
}

Rect Grow(const Rect& r, float by) {
  return {r.X - by, r.Y - by, r.W + 2 * by, r.H + 2 * by};
}

// Draws a sprite cut to whole pixels (tiles of a row meet without seams).
void DrawTile(Painter& painter, Sprite sprite, float x0, float y0, float x1, float y1, float fill = 1) {
  // Edges are rounded rather than widths, so neighbours that share an edge share a pixel. Tiles
  // from 10.4 to 20.6 and from 20.6 to 31 become 10 to 21 and 21 to 31.
  const float left = std::round(x0), top = std::round(y0);
  const float width = std::round(x1) - left, height = std::round(y1) - top;
  // A tile smaller than a pixel can round to nothing and is skipped.
  if (width <= 0 || height <= 0) return;
  SpriteDraw how;
  how.FillAmount = fill;
  painter.DrawSprite(sprite, {left, top, width, height}, how);
}

// A pill slab in three slices across a screen rectangle.
void DrawSlab(Painter& painter, const ThreeSlice& slab, const Rect& rect) {
  const Vec2 cap = slab.Left.NaturalSize;
  // The cap keeps its proportions at the slab's height: a 30 x 60 cap on a slab 40 pixels high is
  // 20 wide. Without a natural height it falls back to half the slab's height.
  float capWidth = cap.Y > 0 ? rect.H * cap.X / cap.Y : rect.H / 2;
  // On a short slab the two caps would cross, so each gets at most half the width.
  capWidth = std::min(capWidth, rect.W / 2);
  const float left = std::round(rect.X), right = std::round(rect.X + rect.W);
  const float top = std::round(rect.Y), bottom = std::round(rect.Y + rect.H);
  const float innerLeft = std::round(rect.X + capWidth), innerRight = std::round(rect.X + rect.W - capWidth);
  // The middle runs one pixel under each cap and is drawn first, so the caps hide the overlap and
  // no gap shows. When the caps fill the whole slab there is no middle to draw.
  if (innerRight > innerLeft)
    painter.DrawSprite(slab.Middle, {innerLeft - 1, top, innerRight - innerLeft + 2, bottom - top});
  painter.DrawSprite(slab.Left, {left, top, innerLeft - left, bottom - top});
  painter.DrawSprite(slab.Right, {innerRight, top, right - innerRight, bottom - top});
}

// A sprite centred on a world point, turned by a world angle (counter-clockwise radians).
void DrawTurned(Painter& painter, const WorldCamera& camera, Sprite sprite, Vec2 centre, float width,
                float height, float angle) {
  const Vec2 at = camera.ToScreen(centre.X, centre.Y);
  const float w = camera.Pixels(width), h = camera.Pixels(height);
  SpriteDraw how;
  // World angles turn counter-clockwise with y upwards, while the screen's y runs down, so the
  // sign flips: a quarter turn becomes -90 degrees.
  how.RotationDegrees = -angle * 57.2957795f;
  painter.DrawSprite(sprite, {at.X - w / 2, at.Y - h / 2, w, h}, how);
}

}  // namespace

// Finding the art needs a painter, so this only marks it as missing and the next Draw looks it up.
void MatchRenderer::SetCatalogue(std::vector<PlayerAnimationSettings> characters) {
  catalogue = std::move(characters);
  artFound = false;
}

void MatchRenderer::Draw(Painter& painter, lattice::SimFrame& frame, const MatchRenderOptions& options) {
  if (!artFound) {
    art = MatchArt::Find(painter, catalogue);
    artFound = true;
  }
  const auto* map = frame.FindAsset<lattice::MapAsset>(frame.Map());
  // Without a map asset the meadow art is used, so the background can still be drawn.
  const MapFamily family = map != nullptr ? FamilyOfScene(map->SceneName) : MapFamily::Meadow;

  PlaceCamera(painter, frame, options);
  DrawBackground(painter, family);
  // Markers come before the ground, which then covers the part of them that reaches below its
  // surface.
  DrawMarkers(painter, frame);
  DrawEntities(painter, frame, family, true);  // hazards behind the ground (they rise out of it)
  DrawGround(painter, frame, family);
  DrawEntities(painter, frame, family, false);
  // A picture of the whole map stops at the level itself, without characters, names, caption or
  // banner.
  if (options.WholeMap) return;
  DrawDeathBursts(painter, options);
  DrawCharacters(painter, frame, options);
  DrawCaption(painter, frame, options);
  DrawBanner(painter, options.Banner);
}

void MatchRenderer::PlaceCamera(Painter& painter, lattice::SimFrame& frame,
                                const MatchRenderOptions& options) {
  camera.Screen = painter.ScreenSize();
  // A first zoom from the requested view size; FitWholeMap replaces it when there is something to
  // fit.
  camera.PixelsPerUnit = WorldCamera::ZoomFor(camera.Screen, options.UnitsHigh, options.UnitsWide);
  const auto* map = frame.FindAsset<lattice::MapAsset>(frame.Map());
  const auto* level = map != nullptr ? frame.FindAsset<game::LevelConfig>(map->UserAsset) : nullptr;
  if (map != cameraMap) {
    // A new map (the next round): the camera starts over at its start line.
    cameraMap = map;
    cameraPlaced = false;
  }
  // Gives the camera a sensible place before anything is followed. backgroundBaseY keeps the start
  // height, from which DrawBackground measures how far the camera has climbed.
  if (!cameraPlaced && level != nullptr && !level->InitialSpawns.empty()) {
    const auto& start = level->InitialSpawns.front().Position;
    camera.CenterX = ToFloat(start.X);
    camera.CenterY = ToFloat(start.Y) + 2;
    backgroundBaseY = ToFloat(start.Y);
  }
  if (options.WholeMap) {
    FitWholeMap(frame);
    cameraPlaced = true;
    return;
  }
  // The centre stays where it is, and marking it as placed keeps the next frame from going back to
  // the start line.
  if (!options.FollowLocal) {
    cameraPlaced = true;
    return;
  }
  // The local character; a viewer without one (a match of bots) follows the leader, the living
  // character furthest right.
  bool found = false;
  float x = 0, y = 0;
  float leaderX = 0, leaderY = 0;
  bool leader = false;
  auto characters = frame.MakeFilter<game::Agent, lattice::Transform2D>(false);
  lattice::EntityHandle entity;
  game::Agent* agent;
  lattice::Transform2D* transform;
  while (characters.Next(entity, agent, transform)) {
    const float cx = ToFloat(transform->Position.X), cy = ToFloat(transform->Position.Y);
    // Taken without asking whether the agent is alive, so the camera stays with the local
    // character after its death instead of jumping to the leader.
    if (agent->PlayerRef.Index == options.LocalSlot) {
      found = true;
      x = cx;
      y = cy;
    }
    // The first living character is accepted whatever its x, so a leader at a negative x is found
    // too.
    if (agent->IsAlive() && (!leader || cx > leaderX)) {
      leader = true;
      leaderX = cx;
      leaderY = cy;
    }
  }
  if (!found && leader) {
    x = leaderX;
    y = leaderY;
    found = true;
  }
  // A follow target wins over the character found above and is used without smoothing. With
  // neither, the centre does not move.
  if (options.Follow != nullptr && options.Follow->HasTarget()) {
    camera.CenterX = options.Follow->Position().X;
    camera.CenterY = options.Follow->Position().Y;
  } else if (found) {
    // Looks a little above the character, which leaves more of the view for what is overhead.
    y += 1.5f;
    // The first frame jumps straight to the character; easing from an old centre would sweep
    // across the map.
    if (!cameraPlaced) {
      camera.CenterX = x;
      camera.CenterY = y;
    } else {
      // Each Draw closes 15 percent of the sideways gap and 10 percent of the vertical one: a gap
      // of 10 units shrinks to 8.5 and then to 7.225. The slower vertical follow softens jumps.
      camera.CenterX += (x - camera.CenterX) * 0.15f;
      camera.CenterY += (y - camera.CenterY) * 0.10f;
    }
  }
  cameraPlaced = true;
}

// Gathers the bounds of the solid colliders, the spawns and the finish gate, then picks the zoom
// and centre that show them together.
void MatchRenderer::FitWholeMap(lattice::SimFrame& frame) {
  const auto* map = frame.FindAsset<lattice::MapAsset>(frame.Map());
  const auto* statics =
      map != nullptr ? frame.FindAsset<lattice::StaticColliderSet>(map->StaticColliders) : nullptr;
  const auto* level = map != nullptr ? frame.FindAsset<game::LevelConfig>(map->UserAsset) : nullptr;
  bool any = false;
  float left = 0, bottom = 0, right = 0, top = 0;
  // The first box replaces the zeros instead of being merged with them; otherwise the world origin
  // would be part of the bounds even on a map far away from it.
  auto include = [&](float x0, float y0, float x1, float y1) {
    left = any ? std::min(left, x0) : x0;
    bottom = any ? std::min(bottom, y0) : y0;
    right = any ? std::max(right, x1) : x1;
    top = any ? std::max(top, y1) : y1;
    any = true;
  };
  WorldOutline shape;
  if (statics != nullptr) {
    for (const auto& collider : statics->Colliders()) {
      if (collider.IsTrigger) continue;
      OutlineOf(collider.Shape,
                {ToFloat(collider.Transform.Position.X), ToFloat(collider.Transform.Position.Y)},
                ToFloat(collider.Transform.Rotation), {}, shape);
      for (const Vec2 point : shape.View())
        include(point.X, point.Y, point.X, point.Y);
    }
  }
  if (level != nullptr) {
    // Two units of height are counted at a spawn, so there is room for a character standing there.
    for (const auto& spawn : level->InitialSpawns)
      include(ToFloat(spawn.Position.X), ToFloat(spawn.Position.Y), ToFloat(spawn.Position.X),
              ToFloat(spawn.Position.Y) + 2);
    if (level->MapType == game::MapType::Race) {
      const float x = ToFloat(level->FinishLinePosition.X), y = ToFloat(level->FinishLinePosition.Y);
      // The room the finish gate needs: 5 units wide and 6 high, about the box DrawMarkers uses.
      include(x - 2.5f, y, x + 2.5f, y + 6);
    }
  }
  // With nothing to fit, the zoom and centre set by PlaceCamera stay.
  if (!any) return;
  // A margin all round and some sky above the highest ground.
  left -= 2;
  right += 2;
  bottom -= 1;
  top += 3;
  // The smaller ratio makes both directions fit: bounds of 96 x 30 units on a 1920 x 1080 screen
  // allow 20 and 36 pixels per unit, so 20 is taken. The margins above add 4 units each way, so
  // neither division meets a zero size.
  camera.PixelsPerUnit =
      std::max(0.5f, std::min(camera.Screen.X / (right - left), camera.Screen.Y / (top - bottom)));
  camera.CenterX = (left + right) / 2;
  camera.CenterY = (bottom + top) / 2;
  // The far layers stand on the picture's lower edge.
  backgroundBaseY = camera.CenterY;
}

void MatchRenderer::DrawBackground(Painter& painter, MapFamily family) {
  const FamilyArt& set = art.Families[static_cast<size_t>(family)];
  const Vec2 screen = camera.Screen;
  painter.DrawSprite(set.Sky, {0, 0, screen.X, screen.Y});
  // How far, in pixels, the camera is above the base height. A positive value pushes the layers
  // down, by a share that is their parallax.
  const float rise = (camera.CenterY - backgroundBaseY) * camera.PixelsPerUnit;
  // A layer repeats across the screen, scrolled by the camera times its parallax; `bottom` is where its
  // lower edge sits when the camera is at the base height.
  auto layer = [&](Sprite sprite, float height, float parallax, float bottom, float minBottom, float drift) {
    const Vec2 natural = sprite.NaturalSize;
    const float width = natural.Y > 0 ? height * natural.X / natural.Y : screen.X;
    // The width is also the step of the loop below, which would not end with a width of zero.
    if (width < 1) return;
    // The lower limit stops a layer from lifting its bottom edge into view when the camera drops
    // below the base height.
    float lower = std::max(minBottom, bottom + rise * parallax);
    const float top = lower - height;
    if (top >= screen.Y) return;
    // Only the remainder within one tile matters. With the centre at 100 units, 40 pixels per unit
    // and parallax 0.3 the scroll is 1200 pixels; tiles 500 wide give an offset of 200, so the
    // first starts at -200.
    float offset = std::fmod(camera.CenterX * camera.PixelsPerUnit * parallax + drift, width);
    // fmod keeps the sign of its input, so left of the origin -200 becomes 300 and the row still
    // starts at or before the screen's left edge.
    if (offset < 0) offset += width;
    // Every tile at one whole-pixel size (one raster, copied unscaled), a pixel wider than the step so
    // neighbours meet without a seam.
    const float tileWidth = std::ceil(width) + 1, tileHeight = std::round(height);
    const float tileTop = std::round(lower) - tileHeight;
    for (float x = -offset; x < screen.X; x += width)
      painter.DrawSprite(sprite, {std::round(x), tileTop, tileWidth, tileHeight});
  };
  // Layer sizes follow the shorter side, so an upright screen shows more sky rather than giant hills;
  // there the hills grow taller to reach up to the ground line.
  const float size = std::min(screen.X, screen.Y);
  const float extra = screen.Y - size;
  layer(set.Clouds, size * 0.26f, 0.04f, screen.Y * 0.36f, screen.Y * 0.3f, 0);
  // At 1920 x 1080 this layer is about 713 pixels high, and on an upright 1080 x 1920 screen about
  // 1049. Its bottom limit is just below the screen, so the lower edge stays out of sight.
  layer(set.Far, size * 0.66f + extra * 0.4f, 0.12f, screen.Y * 1.01f, screen.Y * 1.01f, 0);
  layer(set.Near, size * 0.42f + extra * 0.3f, 0.3f, screen.Y * 1.06f, screen.Y * 1.06f, 0);
}

void MatchRenderer::DrawMarkers(Painter& painter, lattice::SimFrame& frame) {
  const auto* map = frame.FindAsset<lattice::MapAsset>(frame.Map());
  const auto* level = map != nullptr ? frame.FindAsset<game::LevelConfig>(map->UserAsset) : nullptr;
  if (level == nullptr) return;
  // Checkpoints stand on the ground a unit below their marker (where characters respawn).
  for (const auto& spawn : level->SpawnPoints) {
    // The spawn position is a character's centre height or so above the floor; taking a unit off
    // gives the line the sprite stands on.
    const float x = ToFloat(spawn.Position.X), ground = ToFloat(spawn.Position.Y) - 1;
    if (!camera.Sees(x - 1, ground, x + 1, ground + 2.2f)) continue;
    // One unit wide and two high, sunk 0.05 into the ground, with the marker's x nearer to the
    // left edge than to the middle.
    const Rect box = camera.ToScreen(x - 0.19f, ground - 0.05f, x + 0.81f, ground + 1.95f);
    painter.DrawSprite(art.Checkpoint, box);
  }
  if (level->MapType == game::MapType::Race) {
    const float x = ToFloat(level->FinishLinePosition.X), ground = ToFloat(level->FinishLinePosition.Y);
    if (camera.Sees(x - 3, ground, x + 3, ground + 6))
      painter.DrawSprite(art.FinishGate, camera.ToScreen(x - 2.5f, ground - 0.1f, x + 2.5f, ground + 5.9f));
  }
}

void MatchRenderer::DrawGround(Painter& painter, lattice::SimFrame& frame, MapFamily family) {
  const auto* map = frame.FindAsset<lattice::MapAsset>(frame.Map());
  const auto* statics =
      map != nullptr ? frame.FindAsset<lattice::StaticColliderSet>(map->StaticColliders) : nullptr;
  if (statics == nullptr) return;
  const FamilyArt& set = art.Families[static_cast<size_t>(family)];
  const GroundColours& colours = GroundColoursOf(family);
  // At least 2 pixels, so the outline does not vanish when the view is zoomed far out.
  const float outline = std::max(2.0f, camera.Pixels(0.06f));
  const float radius = camera.Pixels(0.18f);
  const float topHeight = 0.6f;
  WorldOutline shape;
  // The test compares boxes pair by pair, so its result is kept and worked out again only when the
  // frame brings another collider set.
  if (coveredFor != statics) {
    // A box whose top lies under another box (a pit wall below the ground) shows no top face.
    coveredFor = statics;
    const auto colliders = statics->Colliders();
    topCovered.assign(colliders.size(), 0);
    for (size_t i = 0; i < colliders.size(); ++i) {
      const auto& a = colliders[i];
      if (a.Shape.Type != lattice::ShapeType::Box) continue;
      const float x = ToFloat(a.Transform.Position.X);
      // A probe 0.05 above the middle of the top edge. For a box at y 0 with half height 1 it lies
      // at 1.05, so a box at y 2 with half height 1.5, which reaches down to 0.5, covers it if it
      // also spans that x.
      const float y = ToFloat(a.Transform.Position.Y) + ToFloat(a.Shape.Extents.Y) + 0.05f;
      for (size_t j = 0; j < colliders.size(); ++j) {
        const auto& b = colliders[j];
        if (j == i || b.IsTrigger || b.Shape.Type != lattice::ShapeType::Box) continue;
        const float bx = ToFloat(b.Transform.Position.X), by = ToFloat(b.Transform.Position.Y);
        const float hx = ToFloat(b.Shape.Extents.X), hy = ToFloat(b.Shape.Extents.Y);
        // Only this middle point counts, so a top that is covered at one end still gets its face.
        if (std::abs(x - bx) <= hx && std::abs(y - by) <= hy) topCovered[i] = 1;
      }
    }
  }

  // Three passes, so boxes that touch read as one piece of ground: every outline, every body, then the
  // patterns and top faces.
  for (int pass = 0; pass < 3; ++pass) {
    size_t index = 0;
    for (const auto& collider : statics->Colliders()) {
      // The index moves on before triggers are skipped, because topCovered has an entry for them
      // as well.
      const bool covered = topCovered[index++] != 0;
      if (collider.IsTrigger) continue;
      const float angle = ToFloat(collider.Transform.Rotation);
      const Vec2 origin{ToFloat(collider.Transform.Position.X), ToFloat(collider.Transform.Position.Y)};
      // Upright boxes take the quicker path with rounded corners and a tiled face; the small
      // tolerance lets a tiny rotation pass as none.
      if (collider.Shape.Type == lattice::ShapeType::Box && std::abs(angle) < 0.001f) {
        const float hx = ToFloat(collider.Shape.Extents.X), hy = ToFloat(collider.Shape.Extents.Y);
        const float left = origin.X - hx, right = origin.X + hx, bottom = origin.Y - hy, top = origin.Y + hy;
        if (!camera.Sees(left, bottom, right, top + topHeight)) continue;
        const Rect body = camera.ToScreen(left, bottom, right, top);
        if (pass == 0) {
          // The corner radius grows with the rectangle, which keeps the border equally thick
          // around the corners.
          painter.FillRoundedRect(Grow(body, outline), radius + outline, colours.EarthOutline);
        } else if (pass == 1) {
          painter.FillRoundedRect(body, radius, colours.Earth);
        } else {
          DrawGroundFace(painter, set, left, bottom, right, top, covered ? 0 : topHeight);
        }
        continue;
      }
      // Other shapes (ramps, turned boxes, circles): a filled outline, the top face along upward edges.
      OutlineOf(collider.Shape, origin, angle, {}, shape);
      // Also guards the reads of the first point below, which an empty outline would leave holding
      // an old value.
      if (shape.Count < 2) continue;
      float minX = shape.Points[0].X, maxX = minX, minY = shape.Points[0].Y, maxY = minY;
      Vec2 centre{};
      for (size_t i = 0; i < shape.Count; ++i) {
        minX = std::min(minX, shape.Points[i].X);
        maxX = std::max(maxX, shape.Points[i].X);
        minY = std::min(minY, shape.Points[i].Y);
        maxY = std::max(maxY, shape.Points[i].Y);
        // The average of the corners lies inside a convex shape and serves below to tell outside
        // from inside.
        centre = centre + shape.Points[i] * (1.0f / static_cast<float>(shape.Count));
      }
      if (!camera.Sees(minX, minY, maxX, maxY + topHeight)) continue;
      std::array<Vec2, 20> screenPoints;
      for (size_t i = 0; i < shape.Count; ++i)
        screenPoints[i] = camera.ToScreen(shape.Points[i].X, shape.Points[i].Y);
      const std::span<const Vec2> points{screenPoints.data(), shape.Count};
      // A segment has no area to fill, so it skips the first two passes and is drawn once as a
      // thick line.
      if (collider.Shape.Type == lattice::ShapeType::Segment || shape.Count == 2) {
        if (pass == 2) painter.Line(points[0], points[1], camera.Pixels(0.3f), colours.Top);
        continue;
      }
      if (pass == 0) {
        // A line is centred on its edge, so half of the double width falls inside and the body
        // pass paints over it, leaving one outline width visible.
        for (size_t i = 0; i < shape.Count; ++i)
          painter.Line(points[i], points[(i + 1) % shape.Count], outline * 2, colours.EarthOutline);
        continue;
      }
      if (pass == 1) {
        painter.FillPolygon(points, colours.Earth);
        continue;
      }
      for (size_t i = 0; i < shape.Count; ++i) {
        const Vec2 a = shape.Points[i], b = shape.Points[(i + 1) % shape.Count];
        const Vec2 middle = (a + b) * 0.5f;
        const Vec2 edge = b - a;
        Vec2 normal{-edge.Y, edge.X};
        // Turns the normal away from the centre, so it points outwards whichever way round the
        // corners are listed.
        if ((middle.X - centre.X) * normal.X + (middle.Y - centre.Y) * normal.Y < 0) normal = normal * -1.0f;
        const float length = std::sqrt(normal.X * normal.X + normal.Y * normal.Y);
        // Leaves out walls and undersides. A 45 degree ramp has an upward share of about 0.71 and
        // gets a top; a vertical wall has 0. Edges steeper than about 72 degrees fall below the
        // limit, and an edge of no length is dropped before the division.
        if (length <= 0 || normal.Y / length < 0.3f) continue;
        const float thickness = camera.Pixels(topHeight * 0.6f);
        const Vec2 sa = camera.ToScreen(a.X, a.Y - topHeight * 0.2f),
                   sb = camera.ToScreen(b.X, b.Y - topHeight * 0.2f);
        // The wider dark line goes first, so that an outline's width of it shows on both sides of
        // the lighter one.
        painter.Line(sa, sb, thickness + outline * 2, colours.TopOutline);
        painter.Line(sa, sb, thickness, colours.Top);
      }
    }
  }
}

void MatchRenderer::DrawGroundFace(Painter& painter, const FamilyArt& set, float left, float bottom,
                                   float right, float top, float topHeight) {
  // The earth's pattern on a 4-unit world grid, only where it shows.
  painter.PushClip(camera.ToScreen(left, bottom, right, top));
  constexpr float TILE = 4;
  // Rounding down to a multiple of 4 ties the pattern to the world and not to the box, so it runs
  // on across neighbouring boxes: a left edge at 5.5 starts at 4. The camera's edge limits how
  // many tiles a long box needs.
  const float fromX = std::floor(std::max(left, camera.Left() - 1) / TILE) * TILE;
  const float toX = std::min(right, camera.Right() + 1);
  const float fromY = std::floor(std::max(bottom, camera.Bottom() - 1) / TILE) * TILE;
  const float toY = std::min(top, camera.Top() + 1);
  for (float x = fromX; x < toX; x += TILE) {
    for (float y = fromY; y < toY; y += TILE) {
      const Vec2 a = camera.ToScreen(x, y + TILE), b = camera.ToScreen(x + TILE, y);
      DrawTile(painter, set.Fill, a.X, a.Y, b.X, b.Y);
    }
  }
  // The clip ends before the top face, which rises 0.08 above the box and would lose that edge.
  painter.PopClip();
  // The top face in one-unit tiles from the left edge; the last one is cut to fit.
  if (topHeight <= 0) return;
  // Skips tiles left of the view in whole units, so the rest stay fixed to the box while the
  // camera scrolls. With left 2.5 and the camera's edge at 10, floor(6.5) gives 6 and the first
  // tile is at 8.5.
  const float first = left + std::max(0.0f, std::floor(camera.Left() - 1 - left));
  const float last = std::min(right, camera.Right() + 1);
  for (float x = first; x < last; x += 1) {
    // If 0.4 units remain at the right edge, the last tile is filled to 0.4.
    const float share = std::min(1.0f, right - x);
    const Vec2 a = camera.ToScreen(x, top + 0.08f), b = camera.ToScreen(x + 1, top + 0.08f - topHeight);
    DrawTile(painter, set.Top, a.X, a.Y, b.X, b.Y, share);
  }
}

// Draws either the hazards or the other solid entities, depending on `hazards`; Draw calls it once
// for each, with the ground in between.
void MatchRenderer::DrawEntities(Painter& painter, lattice::SimFrame& frame, MapFamily family, bool hazards) {
  auto colliders = frame.MakeFilter<lattice::Collider2D, lattice::Transform2D>(false);
  lattice::EntityHandle entity;
  lattice::Collider2D* collider;
  lattice::Transform2D* transform;
  const float outline = std::max(2.0f, camera.Pixels(0.06f));
  {
    while (colliders.Next(entity, collider, transform)) {
      if (collider->IsTrigger || collider->IsDisabled || frame.Has<game::Agent>(entity)) continue;
      const bool hazard = frame.Has<game::Damaging>(entity);
      if (hazard != hazards) continue;
      const float angle = ToFloat(transform->Rotation);
      const float c = std::cos(angle), s = std::sin(angle);
      const float ox = ToFloat(collider->Offset.X), oy = ToFloat(collider->Offset.Y);
      // The collider's offset turns with the entity, so the drawn shape stays on the collider.
      const Vec2 centre{ToFloat(transform->Position.X) + ox * c - oy * s,
                        ToFloat(transform->Position.Y) + ox * s + oy * c};
      // Shapes other than boxes and circles are drawn as if they were one unit across.
      float hx = 0.5f, hy = 0.5f;
      if (collider->Shape.Type == lattice::ShapeType::Box) {
        hx = ToFloat(collider->Shape.Extents.X);
        hy = ToFloat(collider->Shape.Extents.Y);
      } else if (collider->Shape.Type == lattice::ShapeType::Circle) {
        hx = hy = ToFloat(collider->Shape.Radius);
      }
      // The larger half size is used both ways, since a turned shape can reach further than its
      // upright box. The extra 0.6 at the top leaves room for spikes.
      const float reach = std::max(hx, hy);
      if (!camera.Sees(centre.X - reach, centre.Y - reach, centre.X + reach, centre.Y + reach + 0.6f))
        continue;
      const float left = centre.X - hx, right = centre.X + hx, bottom = centre.Y - hy, top = centre.Y + hy;
      const bool spins = frame.Has<game::SpinPlatform>(entity);
      const bool moves = frame.Has<game::MovingPlatform>(entity);

      // The first matching branch decides the look, so the narrow cases come first: a hazard that
      // both spins and moves is drawn as a blade.
      if (hazard && spins) {
        // Drawn a fifth thicker than the collider and at least half a unit: a half height of 0.1
        // gives 0.24, which is raised to 0.5.
        DrawTurned(painter, camera, art.Blade, centre, 2 * hx, std::max(2 * hy * 1.2f, 0.5f), angle);
      } else if (hazard && moves && family == MapFamily::Sky && hx > 4) {
        // The storm ceiling: dark cloud tiles along it.
        const float from = left + std::max(0.0f, std::floor(camera.Left() - 2 - left));
        const float to = std::min(right, camera.Right() + 2);
        for (float x = from; x < to; x += 2) {
          // Tiles step by 2 units but are 2.4 wide, so neighbours overlap and the clouds read as
          // one mass.
          const Vec2 a = camera.ToScreen(x - 0.2f, top + 0.5f), b = camera.ToScreen(x + 2.2f, bottom - 0.5f);
          DrawTile(painter, art.StormCloud, a.X, a.Y, b.X, b.Y);
        }
      } else if (hazard && moves) {
        // A striped block with a glow; a short block rising from the floor gets spikes on top.
        const Rect block = camera.ToScreen(left, bottom, right, top);
        const float corner = camera.Pixels(0.12f);
        painter.FillRoundedRect(Grow(block, outline * 3), corner + outline * 3, HAZARD.WithAlpha(70));
        painter.FillRoundedRect(Grow(block, outline), corner + outline, HAZARD_OUTLINE);
        // The stripes come in whole units and would stick out of a block of another size.
        painter.PushClip(block);
        for (float y = 0; y < top - bottom; y += 1) {
          for (float x = 0; x < right - left; x += 1) {
            // Counted from the block's top left corner, so the stripes travel with it.
            const Vec2 a = camera.ToScreen(left + x, top - y), b = camera.ToScreen(left + x + 1, top - y - 1);
            DrawTile(painter, art.Stripes, a.X, a.Y, b.X, b.Y);
          }
        }
        painter.PopClip();
        // Taller than wide and under 3 units high in full: half sizes of 0.5 and 1 qualify, a wide
        // slab does not.
        if (hy > hx && hy < 1.5f) {
          // Adding 0.4 again and again gathers rounding error; the 0.01 keeps that from producing
          // a sliver of a spike at the right edge.
          for (float x = left; x < right - 0.01f; x += 0.4f) {
            const Vec2 a = camera.ToScreen(x, top + 0.4f),
                       b = camera.ToScreen(std::min(x + 0.4f, right), top - 0.05f);
            DrawTile(painter, art.Spikes, a.X, a.Y, b.X, b.Y);
          }
        }
      } else if (hazard) {
        // A spike strip: spikes as tall as the strip (at least half a unit), the base on its bottom.
        const float height = std::max(top - bottom, 0.5f);
        const Rect glow = camera.ToScreen(left, bottom, right, bottom + height * 0.7f);
        painter.FillRoundedRect(Grow(glow, outline * 2), outline * 4, HAZARD.WithAlpha(60));
        // Spikes are as wide as they are tall, so the skipped part is a multiple of the height.
        // That keeps them in place as the camera moves.
        const float from = left + std::max(0.0f, std::floor((camera.Left() - 1 - left) / height) * height);
        const float to = std::min(right, camera.Right() + 1);
        for (float x = from; x < to - 0.01f; x += height) {
          const float share = std::min(1.0f, (right - x) / height);
          const Vec2 a = camera.ToScreen(x, bottom + height), b = camera.ToScreen(x + height, bottom);
          DrawTile(painter, art.Spikes, a.X, a.Y, b.X, b.Y, share);
        }
      } else if (spins) {
        DrawTurned(painter, camera, art.Spinning, centre, 2 * hx, std::max(2 * hy, 0.4f), angle);
      } else if (const auto* dropping = frame.TryGet<game::DestructiblePlatform>(entity)) {
        const auto* config = frame.FindAsset<game::DestructiblePlatformConfig>(dropping->Config);
        // Without its config the platform shows the first look.
        const size_t look =
            config != nullptr ? static_cast<size_t>(DroppingPlatformLook(*dropping, *config)) : 0;
        DrawSlab(painter, art.Dropping[look], camera.ToScreen(left, bottom, right, top));
      } else if (frame.Has<game::TwoWayPlatform>(entity)) {
        // A thin platform is thickened downwards from its top, so the surface characters stand on
        // stays true to the collider.
        DrawSlab(painter, art.OneWay, camera.ToScreen(left, top - std::max(top - bottom, 0.36f), right, top));
      } else {
        // What is left, moving or not, gets the plain slab.
        DrawSlab(painter, art.Moving, camera.ToScreen(left, bottom, right, top));
      }
    }
  }
}

// Prefers the character view from the options and falls back to a sprite from the catalogue. The
// slot must already be in range, which DrawCharacters checks, because it indexes the slot array
// directly.
void MatchRenderer::DrawCharacter(Painter& painter, lattice::SimFrame& frame, lattice::EntityHandle entity,
                                  const game::Agent& agent, const lattice::Transform2D& transform,
                                  const MatchRenderOptions& options) {
  const int32_t tick = frame.Number();
  // DrawCharacterView does the drawing inside the condition; when it reports false the sprite
  // below is drawn instead.
  if (const CharacterView* character = ViewOf(options, entity);
      character != nullptr &&
      DrawCharacterView(painter, *character, agent, PositionOf(options, entity, transform), tick))
    return;
  const int slot = agent.PlayerRef.Index;
  SlotView& view = slots[static_cast<size_t>(slot)];
  const int64_t d = agent.PlayerInputDirection.X.Raw;
  // Between the two thresholds neither line applies, so a character that stops keeps looking the
  // way it last moved.
  if (d >= FACING_THRESHOLD) view.Facing = 1;
  if (d <= -FACING_THRESHOLD) view.Facing = -1;
  if (art.Characters.empty()) return;
  // Until skins are chosen per player, characters wear the catalogue in slot order.
  const CharacterArt& skin = art.Characters[static_cast<size_t>(slot) % art.Characters.size()];
  const auto* kcc = frame.TryGet<game::CustomKCC>(entity);
  const std::vector<Sprite>* frames = &skin.Idle;
  int32_t step = 0;
  // Being in the air comes before running, so a jump with the direction held shows the jump frame.
  if (kcc != nullptr && !kcc->IsGrounded) {
    frames = kcc->Velocity.Y.Raw > 0 ? &skin.Jump : &skin.Fall;
  } else if (std::abs(d) >= FACING_THRESHOLD) {
    frames = &skin.Running;
    // A new frame every 5 ticks, with the slot shifting the start so runners are out of step: tick
    // 100 and slot 2 give 106 / 5 = 21, which is then wrapped to the number of frames.
    step = (tick + slot * 3) / 5;
  } else {
    // A blink for a few frames every three seconds or so, each character at its own moment.
    step = (tick + slot * 37) % 190 < 8 ? 1 : 0;
  }
  if (frames->empty()) return;
  SpriteDraw how;
  how.FlipX = view.Facing < 0;
  // Respawning characters flicker between two strengths, changing every 6 ticks.
  if (agent.IsRespawning()) how.Tint.A = (tick / 6) % 2 == 0 ? 90 : 170;
  const float x = ToFloat(transform.Position.X);
  // For a centre at y 10 the box starts at 10 - 0.45 - 0.075 = 9.475.
  const float bottom = ToFloat(transform.Position.Y) - CHARACTER_HALF_HEIGHT - CHARACTER_FOOT_MARGIN;
  painter.DrawSprite(
      (*frames)[static_cast<size_t>(step) % frames->size()],
      camera.ToScreen(x - CHARACTER_WIDTH / 2, bottom, x + CHARACTER_WIDTH / 2, bottom + CHARACTER_HEIGHT),
      how);
}

void MatchRenderer::DrawCharacters(Painter& painter, lattice::SimFrame& frame,
                                   const MatchRenderOptions& options) {
  const int32_t tick = frame.Number();
  const float scale = WorldCamera::ReferenceScale(camera.Screen);
  TextStyle tagStyle;
  tagStyle.PixelSize = std::max(14.0f, 28 * scale);
  tagStyle.Fill = NAME;
  tagStyle.OutlineWidth = std::max(2.0f, std::round(3 * scale));
  tagStyle.Outline = TEXT;
  int tagCount = 0;

  // Shadows and the local ring under everyone, then the bodies with the local one last, and the tags.
  for (int pass = 0; pass < 4; ++pass) {
    if (pass == 2) DrawTrails(painter, options);  // over the others, under the local character
    auto characters = frame.MakeFilter<game::Agent, lattice::Transform2D>(false);
    lattice::EntityHandle entity;
    game::Agent* agent;
    lattice::Transform2D* transform;
    while (characters.Next(entity, agent, transform)) {
      // The dead are skipped, but those respawning still get a body; their name tag waits until
      // they are alive.
      if (!agent->IsAlive() && !agent->IsRespawning()) continue;
      const int slot = agent->PlayerRef.Index;
      // Slots index fixed arrays here, in NameOf and in DrawCharacter, so a number out of range
      // must stop at this point.
      if (slot < 0 || slot >= MAX_SLOTS) continue;
      const bool local = slot == options.LocalSlot;
      const Vec2 at = PositionOf(options, entity, *transform);
      const float x = at.X, y = at.Y;
      const float feet = y - CHARACTER_HALF_HEIGHT;
      if (!camera.Sees(x - 1, feet - 1, x + 1, feet + 3)) continue;
      if (pass == 0) {
        const auto* kcc = frame.TryGet<game::CustomKCC>(entity);
        // The shadow is drawn at the feet, so in the air it would float along with the character.
        if (kcc != nullptr && kcc->IsGrounded)
          painter.DrawSprite(art.Shadow, camera.ToScreen(x - 0.55f, feet - 0.12f, x + 0.55f, feet + 0.14f));
        if (local)
          painter.DrawSprite(art.Ring, camera.ToScreen(x - 0.72f, feet - 0.2f, x + 0.72f, feet + 0.26f));
      } else if (pass == 1 && !local) {
        DrawCharacter(painter, frame, entity, *agent, *transform, options);
      } else if (pass == 2 && local) {
        DrawCharacter(painter, frame, entity, *agent, *transform, options);
      } else if (pass == 3 && agent->IsAlive() && tagCount < MAX_SLOTS) {
        // Besides returning the name, this stores it in the slot, from where the painting loops
        // below read it.
        const std::string& name = NameOf(frame, slot, entity);
        const Vec2 size = painter.MeasureText(name, tagStyle);
        const Vec2 head = camera.ToScreen(x, y + HEAD_ABOVE_CENTRE);
        // The box is centred over the head with its lower edge at that point, and it can still
        // move before it is painted.
        tags[static_cast<size_t>(tagCount++)] = {
            {head.X - size.X / 2, head.Y - size.Y, size.X, size.Y}, slot, local};
      }
    }
  }

  // Tags of characters that stand together stack upwards instead of covering each other: the local
  // player's first (it stays on its character), then from left to right, a tag that overlaps one
  // already placed moves above it.
  std::sort(tags.begin(), tags.begin() + tagCount, [](const NameTag& a, const NameTag& b) {
    if (a.Local != b.Local) return a.Local;
    return a.Box.X < b.Box.X;
  });
  const float gap = std::max(1.0f, 2 * scale);
  for (int i = 0; i < tagCount; ++i) {
    Rect& box = tags[static_cast<size_t>(i)].Box;
    // Moving above one tag can push the box into another that was already checked, so the round
    // repeats until nothing moves. The limit keeps the loop finite.
    for (int tries = 0; tries < tagCount; ++tries) {
      bool moved = false;
      // Compares only with earlier tags, whose places are final, so the local tag, sorted first,
      // does not move.
      for (int j = 0; j < i; ++j) {
        const Rect& other = tags[static_cast<size_t>(j)].Box;
        const bool overlaps = box.X < other.X + other.W && other.X < box.X + box.W &&
                              box.Y < other.Y + other.H && other.Y < box.Y + box.H;
        if (overlaps) {
          // With the other tag at y 100, a height of 30 and a gap of 2, the box goes to 68.
          box.Y = other.Y - box.H - gap;
          moved = true;
        }
      }
      if (!moved) break;
    }
  }
  // The local tag is put aside and painted after the others, so it lies on top.
  int localTag = -1;
  for (int i = 0; i < tagCount; ++i) {
    const NameTag& tag = tags[static_cast<size_t>(i)];
    if (tag.Local) {
      localTag = i;
      continue;
    }
    painter.DrawText(slots[static_cast<size_t>(tag.Slot)].Name, {tag.Box.X, tag.Box.Y}, tagStyle);
  }
  if (localTag >= 0) {
    const NameTag& tag = tags[static_cast<size_t>(localTag)];
    // Only the colour differs, so the box measured with tagStyle still fits the text.
    TextStyle localStyle = tagStyle;
    localStyle.Fill = LOCAL_NAME;
    painter.DrawText(slots[static_cast<size_t>(tag.Slot)].Name, {tag.Box.X, tag.Box.Y}, localStyle);
    // The arrow above the local character's tag, bobbing.
    const float size = camera.Pixels(0.75f);
    // At 0.12 radians per tick a full bob takes about 52 ticks.
    const float bob = std::sin(static_cast<float>(tick) * 0.12f) * camera.Pixels(0.08f);
    const float centre = tag.Box.X + tag.Box.W / 2;
    // Placed from the tag's final box, so it stays above the name wherever that ends up.
    painter.DrawSprite(art.Arrow, {centre - size / 2, tag.Box.Y - size - gap * 2 + bob, size, size});
  }
}

void MatchRenderer::DrawCaption(Painter& painter, lattice::SimFrame& frame,
                                const MatchRenderOptions& options) {
  // The caption from the options goes first, then the level's display name; with neither, nothing
  // is drawn.
  std::string_view caption = options.Caption;
  if (caption.empty()) {
    const auto* map = frame.FindAsset<lattice::MapAsset>(frame.Map());
    const auto* level = map != nullptr ? frame.FindAsset<game::LevelConfig>(map->UserAsset) : nullptr;
    if (level != nullptr) caption = level->DisplayName;
  }
  if (caption.empty()) return;
  const float scale = WorldCamera::ReferenceScale(camera.Screen);
  TextStyle style;
  style.PixelSize = std::max(16.0f, 36 * scale);
  style.Fill = TEXT;
  const Vec2 size = painter.MeasureText(caption, style);
  const float padX = 28 * scale, padY = 12 * scale, margin = 28 * scale;
  const Rect pill{margin, margin, size.X + 2 * padX, size.Y + 2 * padY};
  // A soft shadow, the same pill drawn first and 5 scaled pixels lower.
  painter.FillRoundedRect({pill.X, pill.Y + 5 * scale, pill.W, pill.H}, pill.H / 2, TEXT.WithAlpha(60));
  painter.FillRoundedRect(pill, pill.H / 2, Color::Hex(0xFFFFFF, 240));
  painter.DrawText(caption, {pill.X + padX, pill.Y + padY}, style);
}

void MatchRenderer::DrawBanner(Painter& painter, std::string_view banner) {
  if (banner.empty()) return;
  const float scale = WorldCamera::ReferenceScale(camera.Screen);
  TextStyle style;
  style.PixelSize = std::max(24.0f, 72 * scale);
  style.Fill = Color::Hex(0xFFFFFF, 255);
  const Vec2 size = painter.MeasureText(banner, style);
  const float padY = 24 * scale;
  // A full-width band centred by height. On a screen 1080 high, text 80 high at scale 1 gives a
  // band from 476 that is 128 high, and the text starts at 500.
  const Rect band{0, (camera.Screen.Y - size.Y) / 2 - padY, camera.Screen.X, size.Y + 2 * padY};
  painter.FillRect(band, TEXT.WithAlpha(190));
  painter.DrawText(banner, {(camera.Screen.X - size.X) / 2, band.Y + padY}, style);
}

// Looks for the player's nickname, then the bot's, then makes one from the slot number. The result
// refers to the slot's own string, so a later call for that slot can change it.
const std::string& MatchRenderer::NameOf(lattice::SimFrame& frame, int slot, lattice::EntityHandle entity) {
  SlotView& view = slots[static_cast<size_t>(slot)];
  std::string_view name;
  if (const auto* player = frame.GetPlayerData<game::RuntimePlayer>(lattice::PlayerSlot{slot});
      player != nullptr && player->NickName && !player->NickName->empty()) {
    name = *player->NickName;
  } else if (const auto* bot = frame.TryGet<game::Bot>(entity); bot != nullptr && bot->NickName.Length > 0) {
    name = bot->NickName.View();
  }
  if (!name.empty()) {
    // Assigned only on a change, so a steady name is not copied again each frame.
    if (view.Name != name) view.Name.assign(name);
    view.NameIsFallback = false;
  } else if (view.Name.empty() || !view.NameIsFallback) {
    // Built once and kept while no name is known; slot 0 reads "Player 1". The flag lets a real
    // name that goes away be replaced by this text.
    view.Name = "Player " + std::to_string(slot + 1);
    view.NameIsFallback = true;
  }
  return view.Name;
}

}  // namespace client
