// EntityViewLayer: one view per character entity of the match, created as agents appear in the predicted
// frame and dropped when they go; bound once the entity exists in the verified frame (retried every frame
// until then, so the camera and the arrow always attach); updated from the predicted frame with its
// position interpolated between the last two ticks. Reads frames only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "client/match/character_presentation.h"
#include "engine/ecs/sim_frame.h"

namespace client {

// The catalogue entry of a skin as the views need it: its id and the frame count of each sequence.
struct SkinFrames {
  std::string Id;
  size_t Idle = 1, Running = 1, Jump = 1, Fall = 1;
};

struct CharacterView {
  lattice::EntityHandle Entity;
  int Slot = -1;
  bool Bound = false;  // bound from the verified frame
  bool Local = false;  // the local player's character (known once bound)
  bool Alive = false, Respawning = false;
  PlunketsAnimation Animation;
  // Name tag: refreshed until it succeeds.
  std::string NickName;
  bool NameTagSet = false;
  bool NameTagShown = false;
  bool TrailShown = false;
  TrailPath Trail;
  bool PointerArrowShown = false;
  // The predicted position at the last two ticks the view saw, world units.
  lattice::app::Vec2 Previous, Current;
  int32_t CurrentTick = -1;

  lattice::app::Vec2 Position(float tickFraction) const {
    return Previous + (Current - Previous) * tickFraction;
  }
};

class EntityViewLayer {
 public:
  struct Sounds {
    bool Jump = false, Die = false;
  };

  void SetCatalogue(std::vector<SkinFrames> skins) { catalogue = std::move(skins); }
  void SetLocalSlot(int slot) { localSlot = slot; }
  void SetSeed(uint32_t seed) { random.seed(seed); }
  // Called when a view is bound to its entity (the local one: the camera follows it).
  std::function<void(CharacterView&)> OnBound;

  // Creates, binds and drops views, then updates each from the predicted frame. The verified frame may be
  // null (nothing binds that frame).
  Sounds Update(lattice::SimFrame* verified, lattice::SimFrame& predicted, float seconds);

  CharacterView* Find(lattice::EntityHandle entity);
  const std::map<lattice::EntityHandle, std::unique_ptr<CharacterView>>& Views() const { return views; }
  lattice::EntityHandle LocalPlayerEntity() const { return localPlayerEntity; }
  const SkinFrames* SkinOf(const CharacterView& view) const;
  void Clear();

 private:
  void Bind(CharacterView& view, lattice::SimFrame& verified);
  void RefreshNameTag(CharacterView& view, lattice::SimFrame& frame);
  void SetupSkin(CharacterView& view, lattice::SimFrame& frame, const game::Agent& agent);

  std::vector<SkinFrames> catalogue;
  std::vector<std::string> catalogueIds;
  std::map<lattice::EntityHandle, std::unique_ptr<CharacterView>> views;
  lattice::EntityHandle localPlayerEntity;
  int localSlot = 0;
  std::mt19937 random{0x5eed};
  std::vector<lattice::EntityHandle> gone;
};

}  // namespace client
