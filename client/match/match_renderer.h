// Draws a match frame from its art through a Painter: the map family's parallax sky, the map's static
// colliders as ground, platforms of each kind, hazards, checkpoints and the finish gate, and the
// characters in their skins with soft shadows and name tags (the local one with a ring and an arrow),
// with a camera that follows the local character. Reads the frame only. Steady-state frames allocate
// nothing: the art is found once, names are kept per slot.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "client/match/character_presentation.h"
#include "client/match/entity_views.h"
#include "client/match/match_art.h"
#include "client/match/world_camera.h"
#include "engine/app/painter.h"
#include "engine/ecs/map_asset.h"
#include "engine/ecs/sim_frame.h"
#include "engine/ecs/transform.h"
#include "engine/physics/frame/physics_frame.h"
#include "simulation/model/components.h"

namespace client {

struct MatchRenderOptions {
  int LocalSlot = 0;  // highlighted and followed by the camera
  bool FollowLocal = true;
  std::string Caption;   // shown in a pill at the top left (the map's display name when empty)
  float UnitsHigh = 17;  // world units from the bottom of the screen to the top
  float UnitsWide = 14;  // at least this many across (upright screens)
  std::string Banner;    // shown large across the middle (the match's outcome); empty for none
  // The character views (skin, animation, facing, death burst, interpolated position); without them
  // characters are drawn straight from the frame.
  const EntityViewLayer* Views = nullptr;
  float TickFraction = 1;                // 0..1 between the views' last two ticks
  const CameraFollow* Follow = nullptr;  // the camera's focus; without one the camera eases itself
  // The map's whole extent fitted to the screen, without characters or caption (map previews).
  bool WholeMap = false;
};

class MatchRenderer {
 public:
  // The skins characters wear (GameSettings' catalogue); without one every character is a placeholder.
  void SetCatalogue(std::vector<PlayerAnimationSettings> characters);

  void Draw(lattice::app::Painter& painter, lattice::SimFrame& frame, const MatchRenderOptions& options);

  const WorldCamera& Camera() const { return camera; }

 private:
  static constexpr int MAX_SLOTS = 64;

  struct SlotView {
    int8_t Facing = 1;  // +1 right, -1 left
    std::string Name;   // the name tag's text
    bool NameIsFallback = false;
  };
  struct NameTag {
    lattice::app::Rect Box;
    int Slot = 0;
    bool Local = false;
  };

  void PlaceCamera(lattice::app::Painter& painter, lattice::SimFrame& frame,
                   const MatchRenderOptions& options);
  void FitWholeMap(lattice::SimFrame& frame);
  void DrawBackground(lattice::app::Painter& painter, MapFamily family);
  void DrawGround(lattice::app::Painter& painter, lattice::SimFrame& frame, MapFamily family);
  void DrawGroundFace(lattice::app::Painter& painter, const FamilyArt& set, float left, float bottom,
                      float right, float top, float topHeight);
  void DrawEntities(lattice::app::Painter& painter, lattice::SimFrame& frame, MapFamily family, bool hazards);
  void DrawMarkers(lattice::app::Painter& painter, lattice::SimFrame& frame);
  void DrawCharacter(lattice::app::Painter& painter, lattice::SimFrame& frame, lattice::EntityHandle entity,
                     const game::Agent& agent, const lattice::Transform2D& transform,
                     const MatchRenderOptions& options);
  void DrawCharacters(lattice::app::Painter& painter, lattice::SimFrame& frame,
                      const MatchRenderOptions& options);
  void DrawCaption(lattice::app::Painter& painter, lattice::SimFrame& frame,
                   const MatchRenderOptions& options);
  void DrawBanner(lattice::app::Painter& painter, std::string_view banner);
  // Character views (character_painter.cpp).
  const CharacterView* ViewOf(const MatchRenderOptions& options, lattice::EntityHandle entity) const;
  lattice::app::Vec2 PositionOf(const MatchRenderOptions& options, lattice::EntityHandle entity,
                                const lattice::Transform2D& transform) const;
  bool DrawCharacterView(lattice::app::Painter& painter, const CharacterView& view, const game::Agent& agent,
                         lattice::app::Vec2 at, int32_t tick);
  void DrawDeathBursts(lattice::app::Painter& painter, const MatchRenderOptions& options);
  void DrawTrails(lattice::app::Painter& painter, const MatchRenderOptions& options);
  const CharacterArt* SkinArt(const std::string& id) const;
  const std::string& NameOf(lattice::SimFrame& frame, int slot, lattice::EntityHandle entity);

  std::vector<PlayerAnimationSettings> catalogue;
  MatchArt art;
  bool artFound = false;
  WorldCamera camera;
  bool cameraPlaced = false;
  const lattice::MapAsset* cameraMap = nullptr;  // the map the camera was placed on
  float backgroundBaseY = 0;
  const lattice::StaticColliderSet* coveredFor = nullptr;  // the map topCovered was worked out for
  std::vector<uint8_t> topCovered;                         // per static collider
  std::array<SlotView, MAX_SLOTS> slots;
  std::array<NameTag, MAX_SLOTS> tags;
};

}  // namespace client
