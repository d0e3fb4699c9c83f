/*
 * Supplies what a match is painted with: the visual family of a scene, its ground colours, and the
 * sprites and body colours for maps and characters. FamilyOfScene turns a scene name into a
 * family, whose value then indexes the name and colour tables. MatchArt::Find builds sprite paths
 * from those names, looks them up through the painter and returns the results in one MatchArt.
 * Character entries keep the order of the catalogue.
 */
#include "client/match/match_art.h"

namespace client {

using lattice::app::Color;
using lattice::app::Painter;

namespace {

// Indexed by the value of MapFamily, so the order has to match the enum. The words are also folder
// names in the sprite paths built by Find; renaming one changes which art is looked up.
constexpr std::string_view FAMILY_NAMES[MAP_FAMILY_COUNT] = {"meadow", "canyon",  "factory",
                                                             "sky",    "volcano", "glacier"};

// Rows follow the same order as FAMILY_NAMES, and both tables need a new row when a family is
// added.
const GroundColours GROUND_COLOURS[MAP_FAMILY_COUNT] = {
    {Color::Hex(0xA8744F), Color::Hex(0x4F3420), Color::Hex(0x6BBF59), Color::Hex(0x2B5E20)},
    {Color::Hex(0xC0603A), Color::Hex(0x592A17), Color::Hex(0xF4A259), Color::Hex(0x8D4708)},
    {Color::Hex(0x5C677D), Color::Hex(0x252D3C), Color::Hex(0x8D99AE), Color::Hex(0x354259)},
    {Color::Hex(0xB9C8F5), Color::Hex(0x6F83C4), Color::Hex(0xFFFFFF), Color::Hex(0x8FA8D8)},
    {Color::Hex(0x3E2C2C), Color::Hex(0x1E1212), Color::Hex(0xB86B45), Color::Hex(0x55301D)},
    {Color::Hex(0xBFEFFF), Color::Hex(0x5AAFD6), Color::Hex(0xFFFFFF), Color::Hex(0x8FA8D8)},
};

// Scenes whose family is not in their name.
struct SceneFamily {
  std::string_view Scene;
  MapFamily Family;
};
constexpr SceneFamily SCENE_FAMILIES[] = {
    {"Tutorial", MapFamily::Meadow},
    {"EliminationPit", MapFamily::Canyon},
    {"EliminationSpinner", MapFamily::Factory},
    {"EliminationStorm", MapFamily::Sky},
    {"EliminationDrop", MapFamily::Volcano},
};

// Scene names that carry their family: RaceCanyon, RaceSkyway...
struct Keyword {
  std::string_view Text;
  MapFamily Family;
};
constexpr Keyword KEYWORDS[] = {
    {"Meadow", MapFamily::Meadow}, {"Canyon", MapFamily::Canyon},   {"Factory", MapFamily::Factory},
    {"Sky", MapFamily::Sky},       {"Volcano", MapFamily::Volcano}, {"Glacier", MapFamily::Glacier},
};

const char* const DROPPING_LOOKS[3] = {"dropping_normal", "dropping_touched", "dropping_double_touched"};

}  // namespace

MapFamily FamilyOfScene(std::string_view sceneName) {
  // Exact names go first, so an entry there overrides a keyword in the same name. A scene matched
  // by neither table is a Meadow.
  for (const SceneFamily& entry : SCENE_FAMILIES) {
    if (entry.Scene == sceneName) return entry.Family;
  }
  // The first keyword of the table found in the name wins, so a name holding both Meadow and Sky
  // is a Meadow. The search is case-sensitive.
  for (const Keyword& keyword : KEYWORDS) {
    if (sceneName.find(keyword.Text) != std::string_view::npos) return keyword.Family;
  }
  return MapFamily::Meadow;
}

std::string_view FamilyName(MapFamily family) {
  // There is no range check: the family's value must lie between 0 and MAP_FAMILY_COUNT - 1.
  return FAMILY_NAMES[static_cast<int>(family)];
}

const GroundColours& GroundColoursOf(MapFamily family) {
  return GROUND_COLOURS[static_cast<int>(family)];
}

MatchArt MatchArt::Find(Painter& painter, const std::vector<PlayerAnimationSettings>& catalogue) {
  MatchArt art;
  auto find = [&](const std::string& name) { return painter.FindSprite(name); };
  auto slice = [&](const std::string& base) {
    // The base "platforms/moving" looks up platforms/moving_left, platforms/moving_mid and
    // platforms/moving_right.
    return ThreeSlice{find(base + "_left"), find(base + "_mid"), find(base + "_right")};
  };
  for (int family = 0; family < MAP_FAMILY_COUNT; ++family) {
    const std::string base(FAMILY_NAMES[family]);
    FamilyArt& set = art.Families[static_cast<size_t>(family)];
    set.Sky = find("backgrounds/" + base + "/sky");
    set.Clouds = find("backgrounds/" + base + "/clouds");
    set.Far = find("backgrounds/" + base + "/far");
    set.Near = find("backgrounds/" + base + "/near");
    set.Top = find("ground/" + base + "/top");
    set.Fill = find("ground/" + base + "/fill");
  }
  art.Moving = slice("platforms/moving");
  art.OneWay = slice("platforms/one_way");
  for (size_t look = 0; look < 3; ++look)
    art.Dropping[look] = slice(std::string("platforms/") + DROPPING_LOOKS[look]);
  art.Spinning = find("platforms/spinning");
  art.Spikes = find("hazards/spikes");
  art.Blade = find("hazards/blade");
  art.Stripes = find("hazards/stripes");
  art.StormCloud = find("hazards/storm_cloud");
  art.Checkpoint = find("props/checkpoint");
  art.FinishGate = find("props/finish_gate");
  art.Shadow = find("fx/shadow");
  art.Ring = find("fx/ring");
  art.Arrow = find("fx/arrow");
  for (const PlayerAnimationSettings& character : catalogue) {
    // The reference stays valid through this round because nothing else is added to Characters
    // before the next one.
    CharacterArt& frames = art.Characters.emplace_back();
    auto all = [&](const std::vector<client::SpriteRef>& names, std::vector<lattice::app::SpriteRef>& out) {
      for (const client::SpriteRef& name : names)
        out.push_back(find(name.Name));
    };
    all(character.Idle, frames.Idle);
    all(character.Running, frames.Running);
    all(character.Jump, frames.Jump);
    all(character.Fall, frames.Fall);
    frames.Id = character.Id;
    // The entry's default body colour is passed as the fallback, so a malformed text leaves it
    // unchanged.
    frames.Body = ParseBodyColor(character.BodyColor, frames.Body);
    frames.Dead = {find(character.DeadBody.Name), find(character.DeadLeftLeg.Name),
                   find(character.DeadRightLeg.Name), find(character.DeadLeftArm.Name),
                   find(character.DeadRightArm.Name)};
  }
  return art;
}

lattice::app::Color ParseBodyColor(std::string_view text, lattice::app::Color fallback) {
  // Accepts exactly a '#' and six hex digits; a short form such as #FFF or a missing '#' gives the
  // fallback.
  if (text.size() != 7 || text[0] != '#') return fallback;
  uint32_t rgb = 0;
  for (char c : text.substr(1)) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return fallback;
    // Each digit moves the earlier ones up by four bits: "#FF8000" stands at 255 after two digits
    // and at 0xFF8000 after six.
    rgb = rgb * 16 + static_cast<uint32_t>(digit);
  }
  return lattice::app::Color::Hex(rgb);
}

}  // namespace client
