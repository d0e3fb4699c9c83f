// A fresh store and profile, small game data written in the test, and the saved "PM" text.
#pragma once

#include <string>

#include "engine/app/frame_clock.h"
#include "engine/app/tween.h"
#include "engine/app/ui/canvas.h"

#include "client/meta/player_model.h"
#include "framework/data/proto_data.h"
#include "store_fixture.h"

namespace client {

class ProgressionTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    PlayerModel::ClearInstance();
  }
  void TearDown() override {
    PlayerModel::ClearInstance();
    StoreTest::TearDown();
  }
  static Foundry::Proto::TrophyRoadData Step(int32_t milestone, std::string character, std::string map = "") {
    Foundry::Proto::TrophyRoadData step;
    step.Milestone = milestone;
    step.CharacterRewardId = std::move(character);
    step.MapRewardSceneId = std::move(map);
    return step;
  }
  std::string Saved() const { return store->GetString(PlayerModel::PREFERENCE_KEY); }
  // The saved profile read back: what a restart would see.
  PlayerModel Reloaded() {
    PlayerModel::ClearInstance();
    Reopen();
    return PlayerModel::Instance();
  }

  Foundry::Proto::ProtoData data;
};

// A screen's surroundings: the UI tree, its tweens and a clock run in 1/60 s frames.
class ScreenTest : public ProgressionTest {
 protected:
  void TearDown() override {
    tweens.KillAll();
    ProgressionTest::TearDown();
  }
  void RunSeconds(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      clock.Advance(1.0 / 60);
      canvas.Update(clock);
      tweens.Update(clock);
    }
  }

  lattice::app::TweenManager tweens;
  lattice::app::ui::Canvas canvas;
  lattice::app::FrameClock clock;
};

}  // namespace client
