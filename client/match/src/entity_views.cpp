/*
 * Keeps one CharacterView per character entity and refreshes it from the predicted simulation
 * frame. Update first drops views whose entity is gone, then walks the agents, creating views as
 * needed and updating position, skin, animation, name tag and trail. Which character belongs to
 * the local player is read from the verified frame in Bind, which also records that entity; name
 * tags wait for it. Jump and death cues of the characters are merged into the sounds returned to
 * the caller.
 */
#include "client/match/entity_views.h"

#include "engine/ecs/transform.h"
#include "simulation/model/model.h"

namespace client {

namespace {
float ToFloat(lattice::Fixed value) {
  // The raw value has 16 fractional bits: 98304 / 65536 = 1.5.
  return static_cast<float>(value.Raw) / 65536.0f;
}
}  // namespace

CharacterView* EntityViewLayer::Find(lattice::EntityHandle entity) {
  auto found = views.find(entity);
  return found != views.end() ? found->second.get() : nullptr;
}

const SkinFrames* EntityViewLayer::SkinOf(const CharacterView& view) const {
  for (const SkinFrames& skin : catalogue)
    if (skin.Id == view.Animation.SkinId()) return &skin;
  return nullptr;
}

void EntityViewLayer::Clear() {
  views.clear();
  localPlayerEntity = {};
}

EntityViewLayer::Sounds EntityViewLayer::Update(lattice::SimFrame* verified, lattice::SimFrame& predicted,
                                                float seconds) {
  Sounds sounds;
  // Entities are collected first and erased afterwards, since erasing inside this loop would
  // invalidate its iterator.
  for (auto& [entity, view] : views)
    if (!predicted.Exists(entity) || !predicted.Has<game::Agent>(entity)) gone.push_back(entity);
  for (lattice::EntityHandle entity : gone)
    views.erase(entity);
  gone.clear();

  auto agents = predicted.MakeFilter<game::Agent, lattice::Transform2D>(false);
  lattice::EntityHandle entity;
  game::Agent* agent;
  lattice::Transform2D* transform;
  while (agents.Next(entity, agent, transform)) {
    auto& slot = views[entity];
    if (!slot) {
      slot = std::make_unique<CharacterView>();
      slot->Entity = entity;
    }
    CharacterView& view = *slot;
    view.Slot = agent->PlayerRef.Index;
    // Binding waits for a verified frame that contains the entity, and happens once per view. It
    // comes before the animation update below, which reads Local.
    if (!view.Bound && verified != nullptr && verified->Exists(entity)) Bind(view, *verified);

    const lattice::app::Vec2 position{ToFloat(transform->Position.X), ToFloat(transform->Position.Y)};
    // A negative tick marks a new view: both positions start equal, so it does not slide in from
    // the origin. After that, a new tick shifts Current into Previous.
    if (view.CurrentTick < 0) {
      view.Previous = view.Current = position;
    } else if (predicted.Number() != view.CurrentTick) {
      view.Previous = view.Current;
      view.Current = position;
    } else {
      view.Current = position;  // a rollback redid this tick
    }
    // A jump of more than a few units is a teleport or respawn: no sliding across the map.
    const lattice::app::Vec2 step = view.Current - view.Previous;
    // Squared lengths are compared, so no root is needed: a step of (2, 2) gives 8 and is kept,
    // while (3, 1) gives 10 and snaps.
    if (step.X * step.X + step.Y * step.Y > 9) view.Previous = view.Current;
    view.CurrentTick = predicted.Number();

    if (!view.Animation.SkinSetup()) SetupSkin(view, predicted, *agent);
    CharacterFrameState state;
    state.DirectionX = agent->PlayerInputDirection.X.Raw;
    state.Alive = agent->IsAlive();
    if (const auto* kcc = predicted.TryGet<game::CustomKCC>(entity)) {
      state.Grounded = kcc->IsGrounded;
      state.VelocityY = kcc->Velocity.Y.Raw;
    }
    const PlunketsAnimation::Cues cues = view.Animation.Update(state, view.Local, seconds, random);
    // Cues are or-ed over the characters, so two jumps in one frame set a single flag.
    sounds.Jump |= cues.Jumped;
    sounds.Die |= cues.Died;
    view.Alive = agent->IsAlive();
    view.Respawning = agent->IsRespawning();
    // Tried again on each update until it succeeds, because the local entity or the player's data
    // can arrive after the view.
    if (!view.NameTagSet) RefreshNameTag(view, predicted);
    view.NameTagShown = view.Alive;
    view.TrailShown = TrailVisible(true, *agent, localPlayerEntity);
    view.Trail.Update(view.TrailShown, view.Current, seconds);
  }
  return sounds;
}

void EntityViewLayer::Bind(CharacterView& view, lattice::SimFrame& verified) {
  const auto* link = verified.TryGet<game::PlayerLink>(view.Entity);
  view.Bound = true;
  if (link == nullptr) return;  // a bot: no camera, arrow or tool change
  view.Local = link->Id.Index == localSlot;
  view.PointerArrowShown = view.Local;
  if (view.Local) {
    localPlayerEntity = view.Entity;
    if (OnBound) OnBound(view);
  }
}

void EntityViewLayer::SetupSkin(CharacterView& view, lattice::SimFrame& frame, const game::Agent& agent) {
  if (catalogueIds.size() != catalogue.size()) {
    catalogueIds.clear();
    for (const SkinFrames& skin : catalogue)
      catalogueIds.push_back(skin.Id);
  }
  const auto* player = frame.GetPlayerData<game::RuntimePlayer>(agent.PlayerRef);
  const bool isBot = frame.Has<game::Bot>(view.Entity) && frame.Get<game::Bot>(view.Entity).IsActive;
  // An active bot is passed as having no player data, so data found under its PlayerRef cannot
  // decide the skin.
  std::string id = ChooseSkinId(isBot ? nullptr : player, catalogueIds, random);
  const SkinFrames* skin = nullptr;
  for (const SkinFrames& entry : catalogue)
    if (entry.Id == id) skin = &entry;
  if (skin == nullptr && !catalogue.empty()) skin = &catalogue.front();  // an unknown id wears the first
  // Only an empty catalogue leads here; the chosen id is kept and each of the four animations is
  // given 1.
  if (skin == nullptr) {
    view.Animation.SetSkin(std::move(id), 1, 1, 1, 1);
    return;
  }
  view.Animation.SetSkin(skin->Id, skin->Idle, skin->Running, skin->Jump, skin->Fall);
}

void EntityViewLayer::RefreshNameTag(CharacterView& view, lattice::SimFrame& frame) {
  if (localPlayerEntity.IsNull()) return;  // the colour needs the local player's entity
  const auto* agent = frame.TryGet<game::Agent>(view.Entity);
  if (agent == nullptr) return;
  const auto* bot = frame.TryGet<game::Bot>(view.Entity);
  if (bot != nullptr && bot->IsActive) {
    view.NickName = std::string(bot->NickName.View());
  } else if (const auto* player = frame.GetPlayerData<game::RuntimePlayer>(agent->PlayerRef);
             player != nullptr && player->NickName) {
    view.NickName = *player->NickName;
  } else {
    return;  // the player's data has not arrived yet
  }
  view.NameTagSet = true;
}

}  // namespace client
