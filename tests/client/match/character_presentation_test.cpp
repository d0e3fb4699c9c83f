/*
 * Steps the visual side of a match by hand: sprite animations, the character's look and body
 * parts, skin choice, camera, trail, platform looks and two small decorations. The objects take
 * elapsed time and simulation state as arguments, so a test can place them exactly on a threshold.
 * Where chance plays a part, a generator with a fixed seed is passed in. Several objects remember
 * the previous frame, which is why tests feed them the same state twice or switch between states
 * to tell a change from a steady condition. Most rules are tables of cases, each run on a fresh
 * object or copy where history would matter.
 */
#include "client/match/character_presentation.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace client {
namespace {

using lattice::Fixed;
constexpr float FRAME = 1.0f / 60;

TEST(Animation2D, ForwardLoopsAndStopsWithoutLoopReverseRunsThereAndBack) {
  // Three frames, a start delay of 0.5 s and then 0.25 s per step; the first entry is the frame
  // right after the delay. Reverse runs 0, 1, 2, 1, 0 and with looping turns to 1 again, while
  // without looping it stays on 0 and stops. Forward without looping stops on the last frame, 2.
  struct Case {
    bool reverse, loop;
    std::vector<size_t> frames;  // after each step
    bool playingAtEnd;
  } cases[] = {
      {false, true, {1, 2, 0, 1}, true},
      {false, false, {1, 2, 2, 2}, false},
      {true, true, {1, 2, 1, 0, 1}, true},
      {true, false, {1, 2, 1, 0, 0}, false},
  };
  for (const Case& c : cases) {
    Animation2D animation("Run", 3, 0.5f, 0.25f);
    animation.Play(c.reverse, c.loop, true);
    animation.Update(0.49f);
    EXPECT_EQ(animation.Frame(), 0u) << "no step before startIn";
    animation.Update(0.01f);
    std::vector<size_t> seen{animation.Frame()};
    for (size_t i = 1; i < c.frames.size(); ++i) {
      animation.Update(0.25f);
      seen.push_back(animation.Frame());
    }
    EXPECT_EQ(seen, c.frames) << "reverse " << c.reverse << " loop " << c.loop;
    EXPECT_EQ(animation.IsPlaying(), c.playingAtEnd);
  }
}

TEST(Animation2DManager, PlayingOnePausesTheOthersAndAPausedOneCountsAsNotPlaying) {
  Animation2DManager manager;
  manager.Add(Animation2D("Idle", 2, 0, 0.1f));
  manager.Add(Animation2D("Running", 4, 0, 0.1f));
  manager.Play("Running", false, true, true);
  manager.Update(0.25f);
  EXPECT_TRUE(manager.IsPlaying("Running"));
  manager.Play("Idle", false, true, true);
  EXPECT_FALSE(manager.IsPlaying("Running"));
  EXPECT_TRUE(manager.IsPlaying("Idle"));
  EXPECT_EQ(manager.Playing(), "Idle");
  // An unknown name is answered with false, not treated as an error.
  EXPECT_FALSE(manager.IsPlaying("Nope"));
}

// One frame of the character view: facing, animation and what shows.
TEST(PlunketsAnimation, FacingAndAnimationChoice) {
  // The numbers are raw fixed-point values, with 65536 standing for 1: 0.005 is 328, 0.02 is 1311,
  // and 656 is the first whole value above 0.01 × 65536 = 655.36. From that size on, in either
  // direction, the character turns and runs; below it the old facing stays.
  struct Case {
    const char* what;
    int64_t directionX;
    bool alive, grounded;
    int64_t velocityY;
    int facing;  // starting from right
    const char* animation;
  } cases[] = {
      {"0.005 on the ground keeps facing, idles", 328, true, true, 0, 1, "Idle"},
      {"-0.005 keeps facing too", -328, true, true, 0, 1, "Idle"},
      {"-0.02 faces left and runs", -1311, true, true, 0, -1, "Running"},
      {"exactly 0.01 faces right and runs", 656, true, true, 0, 1, "Running"},
      {"exactly -0.01 faces left", -656, true, true, 0, -1, "Running"},
      {"rising in the air jumps", 0, true, false, 65536, 1, "Jump"},
      {"Vy exactly 0 in the air falls", 0, true, false, 0, 1, "Fall"},
      {"sinking falls even when running", 65536, true, false, -10, 1, "Fall"},
      {"dead on the ground shows the parts", 0, false, true, 0, 1, "Idle"},
  };
  for (const Case& c : cases) {
    // A new view for each case, because facing is remembered and each row assumes a start to the
    // right.
    PlunketsAnimation view;
    view.SetSkin("Red", 2, 4, 2, 2);
    std::mt19937 random(1);
    view.Update({c.directionX, c.alive, c.grounded, c.velocityY}, false, FRAME, random);
    EXPECT_EQ(view.Facing(), c.facing) << c.what;
    EXPECT_EQ(view.NameTagScaleX(), static_cast<float>(c.facing)) << c.what;
    // Death doesn't choose an animation of its own: the dead row still plays "Idle", and only the
    // choice between living sprites and body parts changes.
    EXPECT_EQ(view.PlayingAnimation(), c.animation) << c.what;
    EXPECT_EQ(view.LivingSpritesShown(), c.alive) << c.what;
    EXPECT_EQ(view.BodyPartsShown(), !c.alive) << c.what;
  }
}

TEST(PlunketsAnimation, JumpSoundOnlyForTheLocalCharacterAndOnlyWhenTheJumpStarts) {
  for (bool local : {true, false}) {
    PlunketsAnimation view;
    std::mt19937 random(1);
    const CharacterFrameState rising{0, true, false, 65536};
    // The cue marks the change into the jump, so the second update with an identical state gives
    // none, even for the local character.
    EXPECT_EQ(view.Update(rising, local, FRAME, random).Jumped, local);
    EXPECT_FALSE(view.Update(rising, local, FRAME, random).Jumped) << "still the same jump";
  }
}

TEST(PlunketsAnimation, TwoDeathsLaunchTwoBurstsEachFromTheStartPose) {
  PlunketsAnimation view;
  std::mt19937 random(7);
  const CharacterFrameState alive{0, true, true, 0}, dead{0, false, true, 0};
  auto start = view.Parts();
  for (int death = 1; death <= 2; ++death) {
    // The living frame in between is what makes the next dead frame a new death; a dead state that
    // merely continues doesn't count again.
    view.Update(alive, true, FRAME, random);
    const PlunketsAnimation::Cues died = view.Update(dead, true, FRAME, random);
    EXPECT_TRUE(died.Died);
    EXPECT_EQ(view.Deaths(), death);
    for (size_t i = 0; i < PlunketsAnimation::PART_COUNT; ++i) {
      const BodyPart& part = view.Parts()[i];
      // One frame of flight from the start pose, upward.
      EXPECT_NEAR(part.Local.X, start[i].StartLocal.X + part.Velocity.X * FRAME, 1e-3);
      EXPECT_GT(part.Velocity.Y, 0);
      EXPECT_GE(part.AngularVelocity, 100);
      EXPECT_LE(part.AngularVelocity, 400);
    }
    // Half a second of flight carries the parts away from the start pose, so the second round
    // really tests that a new burst puts them back first.
    for (int i = 0; i < 30; ++i)
      EXPECT_FALSE(view.Update(dead, true, FRAME, random).Died);
    EXPECT_NE(view.Parts()[0].Local.Y, start[0].StartLocal.Y);
  }
}

TEST(PlunketsAnimation, SkinIsSetOnce) {
  PlunketsAnimation view;
  view.SetSkin("Red", 2, 4, 2, 2);
  // The second call is ignored, so a skin can't change once it has been set.
  view.SetSkin("Blue", 1, 1, 1, 1);
  EXPECT_EQ(view.SkinId(), "Red");
}

TEST(ChooseSkinId, PlayersWearTheirSkinBotsARandomCatalogueEntry) {
  const std::vector<std::string> ids{"A", "B", "C"};
  std::mt19937 random(3);
  game::RuntimePlayer player;
  player.SkinId = "B";
  EXPECT_EQ(ChooseSkinId(&player, ids, random), "B");
  std::set<std::string> seen;
  // With 60 draws from three entries, the chance of missing a given one is (2/3)^60, about 3 in
  // 10^11.
  for (int i = 0; i < 60; ++i)
    seen.insert(ChooseSkinId(nullptr, ids, random));
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(ChooseSkinId(nullptr, {}, random), "");
}

TEST(CameraFollow, FocusDriftsHalfASecondAndNeverTrailsBeyondTwiceTheRadius) {
  CameraFollow camera;
  camera.SetTarget({0, 0});
  // A target 10 units away: the cap leaves the focus 2 units behind it.
  camera.LateUpdate({10, 0}, FRAME);
  // Halving the gap each second would move the focus only about 0.1 units in one frame. The cap of
  // twice the radius, here 2 units, pulls it on to 10 - 2 = 8.
  EXPECT_NEAR(camera.FocusPoint().X, 8, 1e-4);
  EXPECT_NEAR(camera.Position().Y, 1, 1e-4) << "offset (0, 1)";
  // Within the radius, one second halves the gap.
  CameraFollow slow;
  slow.SetTarget({0, 0});
  slow.LateUpdate({0.8f, 0}, 1);
  EXPECT_NEAR(slow.FocusPoint().X, 0.4f, 1e-4);
  // Radius 0 snaps.
  CameraFollow snap;
  // The cap is twice the radius, so a radius of 0 leaves no room to trail and the focus lands
  // exactly on the target.
  snap.focusRadius = 0;
  snap.SetTarget({0, 0});
  snap.LateUpdate({5, 5}, FRAME);
  EXPECT_EQ(snap.FocusPoint().X, 5);
  // SetTarget puts the focus on the new target at once.
  camera.SetTarget({-3, 2});
  EXPECT_EQ(camera.FocusPoint().X, -3);
}

TEST(TrailVisible, OnlyTheLocalLivingCharacterThatIsNotRespawning) {
  const lattice::EntityHandle local{1, 1}, other{2, 1};
  // The first row meets every condition and shows the trail; each other row breaks just one of
  // them, so no condition can be dropped unnoticed.
  struct Case {
    lattice::EntityHandle player;
    bool frame, alive, respawning, visible;
  } cases[] = {
      {local, true, true, false, true},   {local, false, true, false, false},
      {local, true, false, false, false}, {local, true, true, true, false},
      {other, true, true, false, false},
  };
  for (const Case& c : cases) {
    game::Agent agent;
    agent.PlayerEntity = c.player;
    agent.SetIsAlive(c.alive);
    agent.SetIsRespawning(c.respawning);
    EXPECT_EQ(TrailVisible(c.frame, agent, local), c.visible);
  }
}

TEST(TrailPath, FollowsTheCharacterFadesOutAndNeverStreaksAcrossTheMap) {
  TrailPath trail;
  // Running right at 6 units a second: the path holds the last 0.3 s, oldest first.
  for (int i = 0; i < 60; ++i)
    trail.Update(true, {static_cast<float>(i) * 0.1f, 2}, FRAME);
  // At 60 updates a second, 0.3 s is about 18 frames, so asking for more than 10 points leaves
  // some margin.
  ASSERT_GT(trail.Count(), 10u);
  // The newest point is last: the final update, i = 59, put the character at 5.9.
  EXPECT_FLOAT_EQ(trail.At(trail.Count() - 1).Position.X, 5.9f);
  EXPECT_LE(trail.At(0).Age, TrailPath::LIFE_SECONDS);
  EXPECT_LT(trail.At(0).Position.X, trail.At(trail.Count() - 1).Position.X);

  // The trail ends at x = 5.9 before each case. A jump to -20 is too far to be movement, so the
  // old points go and one new point remains. Standing still for 1 s outlasts the 0.3 s lifetime,
  // which also leaves one.
  struct Case {
    const char* Name;
    bool Visible;
    lattice::app::Vec2 Next;
    float Seconds;
    size_t Expected;  // points after the update
  };
  const Case cases[] = {
      {"switched off (died, respawning): wiped", false, {6, 2}, FRAME, 0},
      {"a respawn far back: wiped, starts at the new place", true, {-20, 5}, FRAME, 1},
      {"standing still: the old points age out, only where it stands is left", true, {5.9f, 2}, 1.0f, 1},
  };
  for (const Case& c : cases) {
    // Each case works on a copy, so it starts from the same full trail.
    TrailPath copy = trail;
    copy.Update(c.Visible, c.Next, c.Seconds);
    EXPECT_EQ(copy.Count(), c.Expected) << c.Name;
  }
}

TEST(DroppingPlatformLook, ThreeLooksOverTheDropTimer) {
  game::DestructiblePlatformConfig config;
  // The full time is raw 65536, so half is 32768. A timer of 32769 still looks Touched, and 32768
  // or less looks DoubleTouched. A dropping platform looks DoubleTouched even when it is no longer
  // on the timer.
  config.DestructionTime = Fixed::FromRaw(65536);
  struct Case {
    bool onTimer, dropping;
    int64_t timer;
    PlatformLook look;
  } cases[] = {
      {false, false, 0, PlatformLook::Normal},       {true, false, 65536, PlatformLook::Touched},
      {true, false, 32769, PlatformLook::Touched},   {true, false, 32768, PlatformLook::DoubleTouched},
      {true, false, 1, PlatformLook::DoubleTouched}, {false, true, 0, PlatformLook::DoubleTouched},
  };
  for (const Case& c : cases) {
    game::DestructiblePlatform platform;
    platform.IsOnDropTimer = lattice::Bool32{c.onTimer};
    platform.IsDropping = lattice::Bool32{c.dropping};
    platform.Timer = Fixed::FromRaw(c.timer);
    EXPECT_EQ(DroppingPlatformLook(platform, config), c.look) << c.timer;
  }
}

TEST(DirtyHider, OnlyTheRightMostActivePairShows) {
  auto left = std::make_unique<DirtyHider>();
  auto right = std::make_unique<DirtyHider>();
  // Only item1's X is set, and that is enough to rank the pairs: 7 lies further right than 3.
  left->item1.X = 3;
  right->item1.X = 7;
  left->Update();
  EXPECT_FALSE(left->item1.Shown || left->item2.Shown);
  EXPECT_TRUE(right->item1.Shown && right->item2.Shown);
  right->item1.ActiveInScene = false;
  // An update of one hider also changes the others: here the right one's update brings the left
  // pair back.
  right->Update();
  EXPECT_TRUE(left->item1.Shown && left->item2.Shown);
  // Destruction takes a hider off the shared list, so later comparisons can't reach a dead one.
  right.reset();
  EXPECT_EQ(DirtyHider::Hiders().size(), 1u);
}

TEST(ArrowAnimator, OutAndBackEverySecondForever) {
  struct Case {
    // The offset is a triangle wave with a period of 2 s: it reaches -0.5 after one second and is
    // back at 0 after two. At 101 s the remainder is 1 s, which gives -0.5 again.
    float time, x;
  } cases[] = {{0, 0}, {0.5f, -0.25f}, {1, -0.5f}, {1.5f, -0.25f}, {2, 0}, {101, -0.5f}};
  for (const Case& c : cases)
    EXPECT_NEAR(ArrowAnimatorOffset(c.time).X, c.x, 1e-4) << c.time;
}

}  // namespace
}  // namespace client
