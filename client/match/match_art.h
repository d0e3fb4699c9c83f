// The art a match is drawn with, by sprite name (content/art, written by tools/art-gen/art_gen.py), and
// the map families: each map scene belongs to one family, which picks its sky, background layers and
// ground set so rounds look different.
//
// Sprite names:
//   backgrounds/<family>/{sky,clouds,far,near}   parallax layers, back to front
//   ground/<family>/{top,fill}                   the top face of the ground and the earth's pattern
//   platforms/{moving,one_way,dropping_normal,dropping_touched,dropping_double_touched}_{left,mid,right}
//                                                pill slabs in three slices (caps and a stretched middle)
//   platforms/spinning                           a whole slab that rotates
//   hazards/{spikes,blade,stripes,storm_cloud}   spike strips, spinning blades, moving hazard blocks
//   props/{checkpoint,finish_gate}               markers
//   fx/{shadow,ring,arrow}                       the soft shadow, the local player's ring and arrow
//   characters/<Id>/...                          the catalogue's frames (client/meta/game_settings.h)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/meta/game_settings.h"
#include "engine/app/painter.h"

namespace client {

enum class MapFamily : uint8_t { Meadow, Canyon, Factory, Sky, Volcano, Glacier };
constexpr int MAP_FAMILY_COUNT = 6;

// The family of a map scene (RaceCanyon is canyon; the elimination maps each have theirs); meadow for a
// scene it does not know.
MapFamily FamilyOfScene(std::string_view sceneName);
std::string_view FamilyName(MapFamily family);

// The colours drawn as shapes rather than sprites: the earth body of the ground and the top face along
// slopes (art_gen.py's FAMILIES holds the same palette).
struct GroundColours {
  lattice::app::Color Earth, EarthOutline, Top, TopOutline;
};
const GroundColours& GroundColoursOf(MapFamily family);

// A slab in three slices: caps keep their aspect, the middle stretches.
struct ThreeSlice {
  lattice::app::SpriteRef Left, Middle, Right;
};

struct FamilyArt {
  lattice::app::SpriteRef Sky, Clouds, Far, Near, Top, Fill;
};

struct CharacterArt {
  std::string Id;
  lattice::app::Color Body{255, 255, 255, 255};  // the catalogue's BodyColor (trails)
  std::vector<lattice::app::SpriteRef> Idle, Running, Jump, Fall;
  std::array<lattice::app::SpriteRef, 5> Dead;  // body, left leg, right leg, left arm, right arm
};

// "#RRGGBB", or `fallback` when the text is not one.
lattice::app::Color ParseBodyColor(std::string_view text, lattice::app::Color fallback);

// Every sprite the match renderer draws, found once by name.
struct MatchArt {
  std::array<FamilyArt, MAP_FAMILY_COUNT> Families;
  ThreeSlice Moving, OneWay;
  std::array<ThreeSlice, 3> Dropping;  // normal, touched, double-touched
  lattice::app::SpriteRef Spinning, Spikes, Blade, Stripes, StormCloud, Checkpoint, FinishGate;
  lattice::app::SpriteRef Shadow, Ring, Arrow;
  std::vector<CharacterArt> Characters;  // in catalogue order

  static MatchArt Find(lattice::app::Painter& painter, const std::vector<PlayerAnimationSettings>& catalogue);
};

}  // namespace client
