/*
 * Turns simulation state into what gets drawn: the animation frame and facing of a character, the
 * flight of its body parts after death, the camera's focus, a platform's look and a fading trail.
 * PlunketsAnimation::Update picks one of four named sequences and lets Animation2DManager advance
 * them; the renderer then reads the frame, facing and parts. CameraFollow and TrailPath carry
 * their own state between calls and take the elapsed seconds, while DirtyHider objects share one
 * static list.
 */
#include "client/match/character_presentation.h"

#include <algorithm>
#include <cmath>

namespace client {

using lattice::app::Vec2;

// Without restart the current frame is kept, but a back-and-forth sequence heads forward again
// because reversing is cleared. The first step waits startIn, later ones speed.
void Animation2D::Play(bool reverseMode, bool looping, bool restart) {
  paused = false;
  reverse = reverseMode;
  loop = looping;
  reversing = false;
  if (restart) id = 0;
  isPlaying = true;
  timerRunning = true;
  untilStep = startIn;
}

void Animation2D::SetFrameCount(size_t count) {
  frameCount = count;
  if (id >= frameCount) id = 0;
}

// Overshoot carries into the next interval. With speed 0.1 and 0.05 left, a call of 0.3 s goes to
// -0.25, takes three steps and ends at 0.05.
void Animation2D::Update(float seconds) {
  if (!timerRunning) return;
  untilStep -= seconds;
  // A long frame takes the steps it covers, but never more than one round of the sequence.
  for (size_t guard = 0; untilStep <= 0 && timerRunning && guard <= frameCount * 2 + 1; ++guard) {
    Step();
    // The floor makes each step use up time even when speed is zero or negative.
    untilStep += std::max(speed, 0.001f);
  }
  // Time still owed when the guard runs out is dropped, so a long stall doesn't spill into the
  // following calls.
  if (untilStep <= 0) untilStep = std::max(speed, 0.001f);
}

void Animation2D::Step() {
  // A pause stops the timer only when a step falls due. Until then isPlaying can still be true,
  // which is why the manager's IsPlaying also checks Paused.
  if (paused) {
    isPlaying = false;
    timerRunning = false;
    return;
  }
  // Returning here also keeps last from wrapping around at a count of 0. A single frame never
  // reaches an end, so isPlaying stays true.
  if (frameCount <= 1) return;
  const size_t last = frameCount - 1;
  if (!reverse) {
    if (id < last) {
      ++id;
    } else if (loop) {
      id = 0;
    } else {
      isPlaying = false;
      timerRunning = false;
    }
    return;
  }
  // Reverse mode runs out and back without repeating either end: four frames give 0 1 2 3 2 1 0,
  // then 1 again when looping.
  if (!reversing) {
    if (id < last) ++id;
    if (id == last) reversing = true;
    return;
  }
  if (id > 0) --id;
  if (id == 0) {
    reversing = false;
    if (!loop) {
      isPlaying = false;
      timerRunning = false;
    }
  }
}

Animation2D& Animation2DManager::Add(Animation2D animation) {
  children.push_back(std::move(animation));
  Animation2D& added = children.back();
  if (added.automaticallyStart) {
    added.Play(added.autoStartReverse, added.autoStartLoop, true);
    playing = added.Name();
  }
  return added;
}

Animation2D* Animation2DManager::Find(std::string_view name) {
  for (Animation2D& child : children)
    if (child.Name() == name) return &child;
  return nullptr;
}

const Animation2D* Animation2DManager::Find(std::string_view name) const {
  for (const Animation2D& child : children)
    if (child.Name() == name) return &child;
  return nullptr;
}

// A name that matches no child pauses them all and leaves playing unchanged.
void Animation2DManager::Play(std::string_view name, bool reverse, bool loop, bool restart) {
  for (Animation2D& child : children) {
    if (child.Name() == name) {
      child.Play(reverse, loop, restart);
      playing = child.Name();
    } else {
      child.Pause();
    }
  }
}

bool Animation2DManager::IsPlaying(std::string_view name) const {
  // A paused child is not playing, even before its timer notices: asking for it again restarts it.
  const Animation2D* child = Find(name);
  return child != nullptr && child->IsPlaying() && !child->Paused();
}

void Animation2DManager::Update(float seconds) {
  for (Animation2D& child : children)
    child.Update(seconds);
}

namespace {
constexpr float FRAME_STEP = 1.0f / 12;  // seconds between frames of the character animations
// Offsets from the character's centre, indexed like parts. DrawDeathBursts multiplies X by the
// facing, so these are for a character facing right.
const std::array<Vec2, PlunketsAnimation::PART_COUNT> PART_START = {
    Vec2{0, 0}, Vec2{-0.22f, -0.32f}, Vec2{0.22f, -0.32f}, Vec2{-0.45f, 0.05f}, Vec2{0.45f, 0.05f}};

float Uniform(std::mt19937& random, float low, float high) {
  return std::uniform_real_distribution<float>(low, high)(random);
}
}  // namespace

PlunketsAnimation::PlunketsAnimation() {
  animationManager.Add(Animation2D("Idle", 1, 0, FRAME_STEP * 2));
  animationManager.Add(Animation2D("Running", 1, 0, FRAME_STEP));
  animationManager.Add(Animation2D("Jump", 1, 0, FRAME_STEP));
  animationManager.Add(Animation2D("Fall", 1, 0, FRAME_STEP));
  for (size_t i = 0; i < PART_COUNT; ++i) {
    parts[i].StartLocal = PART_START[i];
    parts[i].Local = PART_START[i];
  }
}

void PlunketsAnimation::SetSkin(std::string id, size_t idleFrames, size_t runFrames, size_t jumpFrames,
                                size_t fallFrames) {
  // The first skin wins; later calls change neither the id nor the frame counts.
  if (skinSetup) return;
  skinSetup = true;
  skinId = std::move(id);
  animationManager.Find("Idle")->SetFrameCount(idleFrames);
  animationManager.Find("Running")->SetFrameCount(runFrames);
  animationManager.Find("Jump")->SetFrameCount(jumpFrames);
  animationManager.Find("Fall")->SetFrameCount(fallFrames);
}

size_t PlunketsAnimation::AnimationFrame() const {
  const Animation2D* playing = animationManager.Find(animationManager.Playing());
  return playing != nullptr ? playing->Frame() : 0;
}

PlunketsAnimation::Cues PlunketsAnimation::Update(const CharacterFrameState& state, bool isLocal,
                                                  float seconds, std::mt19937& random) {
  Cues cues;
  const int64_t d = state.DirectionX;
  // Between the two thresholds facing keeps its last value, so a character that stops doesn't
  // turn.
  if (d >= FACING_THRESHOLD) facing = 1;
  if (d <= -FACING_THRESHOLD) facing = -1;

  run = state.Alive && (d >= FACING_THRESHOLD || d <= -FACING_THRESHOLD);
  // In the air, zero vertical velocity counts as falling, so jump and fall are never both true. A
  // dead character has neither and goes to Idle.
  jump = state.Alive && !state.Grounded && state.VelocityY > 0;
  fall = state.Alive && !state.Grounded && state.VelocityY <= 0;
  dead = !state.Alive;

  auto play = [&](std::string_view name) {
    if (!animationManager.IsPlaying(name)) {
      animationManager.Play(name, false, true, true);
      return true;
    }
    return false;
  };
  if (fall) {
    play("Fall");
  } else if (!jump) {
    // play must come first in the condition, so that remote characters animate too. It returns
    // true only when it starts the sequence, giving one Jumped cue per start.
    play(run ? "Running" : "Idle");
  } else if (play("Jump") && isLocal) {
    cues.Jumped = true;
  }
  animationManager.Update(seconds);

  // Only the change from alive to dead launches the parts; lastDead, stored at the end, keeps
  // later dead frames from relaunching them.
  if (dead && !lastDead) {
    if (isLocal) cues.Died = true;
    for (BodyPart& part : parts) {
      part.Local = part.StartLocal;
      part.Rotation = part.StartRotation;
    }
    Launch(random);
    ++deaths;
  }
  if (dead) {
    for (BodyPart& part : parts) {
      part.Velocity.Y += GRAVITY * seconds;
      part.Local = part.Local + part.Velocity * seconds;
      part.Rotation += part.AngularVelocity * seconds;
    }
  }
  lastDead = dead;
  return cues;
}

void PlunketsAnimation::Launch(std::mt19937& random) {
  for (BodyPart& part : parts) {
    part.Velocity = {};
    part.AngularVelocity = 0;
  }
  // All parts share one upward direction and differ in speed. For x = 0.75 the length is 1.25 and
  // the direction (0.6, 0.8).
  const float x = Uniform(random, -0.75f, 0.75f);
  const float length = std::sqrt(x * x + 1);
  const Vec2 direction{x / length, 1 / length};
  parts[DeadBody].Velocity = direction * (Uniform(random, 100, 400) / PART_MASS);
  for (size_t i = DeadLeftLeg; i < PART_COUNT; ++i)
    parts[i].Velocity = direction * (Uniform(random, 300, 600) / PART_MASS);
  for (BodyPart& part : parts)
    part.AngularVelocity = Uniform(random, 100, 400);
}

std::string ChooseSkinId(const game::RuntimePlayer* player, const std::vector<std::string>& catalogueIds,
                         std::mt19937& random) {
  // A player record without a skin gives an empty id, not a random pick; only a null player draws
  // from the catalogue.
  if (player != nullptr) return player->SkinId.value_or(std::string());
  if (catalogueIds.empty()) return {};
  std::uniform_int_distribution<size_t> pick(0, catalogueIds.size() - 1);
  return catalogueIds[pick(random)];
}

void CameraFollow::SetTarget(Vec2 target) {
  hasTarget = true;
  focusPoint = target;
}

void CameraFollow::LateUpdate(Vec2 target, float seconds) {
  if (!hasTarget) return;
  if (focusRadius > 0) {
    const Vec2 gap = target - focusPoint;
    const float distance = std::sqrt(gap.X * gap.X + gap.Y * gap.Y);
    float t = 1;
    // t is the share of the gap that remains. A focusCentering of 0.75 leaves a quarter after one
    // second, whatever the frame rate.
    if (distance > 0.01f && focusCentering > 0) t = std::pow(1 - focusCentering, seconds);
    // Caps the remaining gap at twice focusRadius: with radius 1 and distance 4, t is at most 0.5
    // and the focus ends within 2 units.
    if (distance > focusRadius) t = std::min(t, focusRadius / (0.5f * distance));
    t = std::clamp(t, 0.0f, 1.0f);
    focusPoint = target + (focusPoint - target) * t;
  } else {
    focusPoint = target;
  }
}

// The null check matters because an agent without a player would otherwise match a null local
// handle.
bool TrailVisible(bool hasPredictedFrame, const game::Agent& agent, lattice::EntityHandle localPlayerEntity) {
  return hasPredictedFrame && agent.PlayerEntity == localPlayerEntity && !localPlayerEntity.IsNull() &&
         agent.IsAlive() && !agent.IsRespawning();
}

PlatformLook DroppingPlatformLook(const game::DestructiblePlatform& platform,
                                  const game::DestructiblePlatformConfig& config) {
  // Subtracting the half rounds the threshold up for odd values: 101 gives 51. IsDropping outranks
  // the timer.
  const int64_t time = config.DestructionTime.Raw;
  const bool halfGone = platform.IsOnDropTimer && platform.Timer.Raw > time - time / 2;
  if (platform.IsDropping || (platform.IsOnDropTimer && !halfGone)) return PlatformLook::DoubleTouched;
  if (halfGone) return PlatformLook::Touched;
  return PlatformLook::Normal;
}

std::vector<DirtyHider*> DirtyHider::hiders;

DirtyHider::DirtyHider() {
  hiders.push_back(this);
}

DirtyHider::~DirtyHider() {
  std::erase(hiders, this);
}

void DirtyHider::Update() {
  // Inactive pairs are left untouched. On equal X the pair registered first stays shown.
  DirtyHider* rightMost = nullptr;
  for (DirtyHider* pair : hiders) {
    if (!pair->item1.ActiveInScene) continue;
    pair->item1.Shown = pair->item2.Shown = false;
    if (rightMost == nullptr || pair->item1.X > rightMost->item1.X) rightMost = pair;
  }
  if (rightMost != nullptr) rightMost->item1.Shown = rightMost->item2.Shown = true;
}

void TrailPath::Update(bool visible, Vec2 position, float seconds) {
  if (!visible) {
    Clear();
    return;
  }
  for (size_t i = 0; i < count; ++i)
    points[(first + i) % CAPACITY].Age += seconds;
  while (count > 0 && At(0).Age > LIFE_SECONDS) {
    first = (first + 1) % CAPACITY;
    --count;
  }
  if (count > 0) {
    // Steps are measured from the newest point. After a jump beyond TELEPORT the old trail is
    // cleared and a new one starts at this position, with no ribbon across the gap.
    const Vec2 step = position - At(count - 1).Position;
    const float squared = step.X * step.X + step.Y * step.Y;
    if (squared > TELEPORT * TELEPORT) {
      Clear();
    } else if (squared < MIN_STEP * MIN_STEP) {
      return;  // standing still: the trail shrinks away
    }
  }
  if (count == CAPACITY) {  // the oldest point gives way
    first = (first + 1) % CAPACITY;
    --count;
  }
  points[(first + count) % CAPACITY] = {position, 0};
  ++count;
}

// Negative time counts as 0. The offset is -0.25 at both 0.5 s and 1.5 s, and -0.5 at 1 s.
Vec2 ArrowAnimatorOffset(float secondsSinceCreated) {
  const float phase = std::fmod(std::max(secondsSinceCreated, 0.0f), 2.0f);
  const float along = phase <= 1 ? phase : 2 - phase;  // out over a second, back over the next
  return {-0.5f * along, 0};
}

}  // namespace client
