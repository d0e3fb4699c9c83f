// The rules of the character presentation, free of drawing so they can be checked headless: sprite
// animations and their manager, the character view's facing, animation choice and death burst, the camera
// that follows a target, and the small view helpers of the map scenes (trail, dropping platform, dirt pairs,
// the pointer arrow, editor-only markers). Everything here reads frame values and writes none.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/geometry.h"
#include "simulation/model/components.h"
#include "simulation/model/configs.h"
#include "simulation/model/runtime_config.h"

namespace client {

// A sequence of frames stepped on a timer: `StartIn` seconds before the first step, `Speed` between steps.
class Animation2D {
 public:
  Animation2D() = default;
  Animation2D(std::string name, size_t frames, float startDelay, float stepSeconds)
      : animationName(std::move(name)), frameCount(frames), startIn(startDelay), speed(stepSeconds) {}

  // Plays from the current frame (frame 0 when `restart`), cancelling a pending step.
  void Play(bool reverse, bool loop, bool restart);
  void Pause() { paused = true; }
  // Advances the step timer by `seconds` of frame time.
  void Update(float seconds);
  void SetFrameCount(size_t count);

  const std::string& Name() const { return animationName; }
  size_t Frame() const { return id; }
  bool IsPlaying() const { return isPlaying; }
  bool Paused() const { return paused; }

  bool automaticallyStart = false, autoStartLoop = true, autoStartReverse = false;

 private:
  void Step();

  std::string animationName;
  size_t frameCount = 0;
  float startIn = 0, speed = 0.1f;
  bool loop = true, reverse = false;
  size_t id = 0;
  bool isPlaying = false, paused = false, reversing = false;
  float untilStep = 0;  // seconds to the next step while the timer runs
  bool timerRunning = false;
};

// Holds child animations by name; one plays at a time.
class Animation2DManager {
 public:
  Animation2D& Add(Animation2D animation);
  void Play(std::string_view name, bool reverse, bool loop, bool restart);
  bool IsPlaying(std::string_view name) const;
  void Update(float seconds);
  Animation2D* Find(std::string_view name);
  const Animation2D* Find(std::string_view name) const;
  std::string_view Playing() const { return playing; }

 private:
  std::vector<Animation2D> children;
  std::string playing;
};

// What a character view reads from the frame each rendered frame.
struct CharacterFrameState {
  int64_t DirectionX = 0;  // Agent.PlayerInputDirection.X, raw Fixed
  bool Alive = true;
  bool Grounded = true;
  int64_t VelocityY = 0;  // CustomKCC.Velocity.Y, raw Fixed
};

// One part of the death burst: a view-layer body in plain ballistic flight (not simulation).
struct BodyPart {
  lattice::app::Vec2 StartLocal;            // recorded when the view starts
  float StartRotation = 0;                  // degrees
  lattice::app::Vec2 Local;                 // offset from the character's position, world units
  lattice::app::Vec2 Velocity;              // units per second
  float Rotation = 0, AngularVelocity = 0;  // degrees, degrees per second
};

// The character view: skin, facing, animation and the death burst.
class PlunketsAnimation {
 public:
  enum Part : uint8_t { DeadBody, DeadLeftLeg, DeadRightLeg, DeadLeftArm, DeadRightArm, PART_COUNT };
  static constexpr int64_t FACING_THRESHOLD = 656;  // raw Fixed 0.01
  static constexpr float GRAVITY = -30;             // units per second squared on the body parts
  static constexpr float PART_MASS = 50;            // pushes are divided by it

  // What happened this frame that the scene answers with sound.
  struct Cues {
    bool Jumped = false;  // the jump animation started on the local character
    bool Died = false;    // the local character died
  };

  PlunketsAnimation();

  // The skin is set once; later calls are ignored.
  bool SkinSetup() const { return skinSetup; }
  void SetSkin(std::string id, size_t idleFrames, size_t runFrames, size_t jumpFrames, size_t fallFrames);
  const std::string& SkinId() const { return skinId; }

  Cues Update(const CharacterFrameState& state, bool isLocal, float seconds, std::mt19937& random);

  int Facing() const { return facing; }  // +1 right (scale x 1), -1 left (scale x -1)
  // The name tag's canvas x scale: mirrored back when the view is, so the tag reads the right way.
  float NameTagScaleX() const { return facing > 0 ? 1.0f : -1.0f; }
  bool Run() const { return run; }
  bool Jump() const { return jump; }
  bool Fall() const { return fall; }
  bool Dead() const { return dead; }
  bool LivingSpritesShown() const { return !dead; }
  bool BodyPartsShown() const { return dead; }
  const Animation2DManager& Animations() const { return animationManager; }
  std::string_view PlayingAnimation() const { return animationManager.Playing(); }
  size_t AnimationFrame() const;
  const std::array<BodyPart, PART_COUNT>& Parts() const { return parts; }
  int Deaths() const { return deaths; }

 private:
  void Launch(std::mt19937& random);

  Animation2DManager animationManager;
  std::array<BodyPart, PART_COUNT> parts{};
  std::string skinId;
  int facing = 1;
  bool run = false, jump = false, fall = false, dead = false, lastDead = false, skinSetup = false;
  int deaths = 0;
};

// The skin of a participant: its RuntimePlayer's SkinId, or for a bot (no player data) a uniformly random
// catalogue entry drawn on this client. Empty when the catalogue is empty and no id is given.
std::string ChooseSkinId(const game::RuntimePlayer* player, const std::vector<std::string>& catalogueIds,
                         std::mt19937& random);

// Follows a target with a focus point that drifts toward it and never trails by more than twice the
// focus radius.
class CameraFollow {
 public:
  void SetTarget(lattice::app::Vec2 target);
  // Runs after all updates of a rendered frame; `target` is the target's position this frame.
  void LateUpdate(lattice::app::Vec2 target, float seconds);
  lattice::app::Vec2 FocusPoint() const { return focusPoint; }
  lattice::app::Vec2 Position() const { return {focusPoint.X + offset.X, focusPoint.Y + offset.Y}; }
  bool HasTarget() const { return hasTarget; }

  lattice::app::Vec2 offset{0, 1};
  float focusRadius = 1;
  float focusCentering = 0.5f;

 private:
  lattice::app::Vec2 focusPoint;
  bool hasTarget = false;
};

// The local player's trail is on exactly while that character is alive and not respawning.
bool TrailVisible(bool hasPredictedFrame, const game::Agent& agent, lattice::EntityHandle localPlayerEntity);

// The trail's path: where its character was over the last LIFE_SECONDS, oldest first. Switching it off
// wipes it, and so does a jump of more than TELEPORT units (a respawn or teleport draws no streak across
// the map). A fixed ring: a steady frame allocates nothing.
class TrailPath {
 public:
  struct Point {
    lattice::app::Vec2 Position;
    float Age = 0;  // seconds since the character was there
  };
  static constexpr size_t CAPACITY = 24;
  static constexpr float LIFE_SECONDS = 0.3f;
  static constexpr float MIN_STEP = 0.08f;  // units between recorded points
  static constexpr float TELEPORT = 3;

  void Update(bool visible, lattice::app::Vec2 position, float seconds);
  size_t Count() const { return count; }
  const Point& At(size_t i) const { return points[(first + i) % CAPACITY]; }  // 0 is the oldest
  void Clear() { first = count = 0; }

 private:
  std::array<Point, CAPACITY> points{};
  size_t first = 0, count = 0;
};

// The three looks of a dropping platform.
enum class PlatformLook : uint8_t { Normal, Touched, DoubleTouched };
PlatformLook DroppingPlatformLook(const game::DestructiblePlatform& platform,
                                  const game::DestructiblePlatformConfig& config);

// A pair of sprites shown and hidden together; of all registered pairs whose first sprite is active, only
// the right-most one shows.
class DirtyHider {
 public:
  struct Item {
    float X = 0;
    bool ActiveInScene = true;
    bool Shown = true;
  };
  DirtyHider();
  ~DirtyHider();
  DirtyHider(const DirtyHider&) = delete;
  DirtyHider& operator=(const DirtyHider&) = delete;

  Item item1, item2;
  void Update();
  static const std::vector<DirtyHider*>& Hiders() { return hiders; }

 private:
  static std::vector<DirtyHider*> hiders;
};

// Moves the pointer arrow to local (-0.5, 0) over a second and back, forever: the offset at a time.
lattice::app::Vec2 ArrowAnimatorOffset(float secondsSinceCreated);

// Markers that only the map editor shows: their sprite renderer is switched off when created.
struct AwakeSpriteRendererHider {
  bool SpriteRendererEnabled = false;
};

}  // namespace client
