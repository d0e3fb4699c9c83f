// The match screen's HUD rules: the four HUD groups and their show/hide operations, the hint and the
// qualified/eliminated counter, the progress bar's ranked markers, the result line, the start panel, the
// tutorial animations and the last verified frame kept after a connection loss. The screen (MatchView)
// draws what these hold; they read the frame only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/geometry.h"
#include "engine/ecs/entity.h"
#include "simulation/model/configs.h"
#include "simulation/model/runtime_config.h"

namespace lattice {
class SimFrame;
}

namespace client {

// The LevelConfig of the frame's current map, or null.
const game::LevelConfig* CurrentLevel(lattice::SimFrame& frame);

// The group table and the status counter of the match screen.
class UIGame {
 public:
  struct Groups {
    bool Hint = false, Status = false, Joystick = false, Jump = false;
    bool operator==(const Groups&) const = default;
  };

  static constexpr int FULL_MATCH = 20;  // the size of a full match, whatever the number of real players
  static constexpr double SNAPSHOT_LIFE_SECONDS = 20;

  bool hideAllUI = false;

  void ShowUI();
  void HideUI();
  void HideUIExceptQualified();
  void HideHintAndStatusUI();
  const Groups& Shown() const { return groups; }

  // Players who can still get through on the current map: 20 less those out in the rounds so far.
  static int GetPlayersInMatchCount(int mapsFinished, const game::RuntimeConfig& config);
  int GetPlayersInMatchCount(lattice::SimFrame& frame) const;

  // Sets the texts and counts for the current map; without a frame or level it changes nothing.
  void Setup(lattice::SimFrame* frame, bool tutorialDone);
  void Setup(const game::LevelConfig& level, int maxCount, bool tutorialDone);
  void OnPlayerQualified();
  void OnPlayerEliminated();

  game::MapType mapType = game::MapType::None;
  int maxCount = 0, currentCount = 0;
  std::string hintText, statusText, qualifiedHintText;

  // The last verified frame, kept for a rejoin after the connection was lost.
  void ForgetSnapshot();
  void KeepSnapshot(std::vector<uint8_t> bytes, int32_t tick, double engineTime);
  std::optional<std::vector<uint8_t>> FrameSnapshot(double engineTime) const;
  int32_t FrameSnapshotNumber(double engineTime) const;

 private:
  bool SnapshotValid(double engineTime) const;
  void WriteStatus();

  Groups groups;
  std::optional<std::vector<uint8_t>> frameSnapshot;
  int32_t frameSnapshotNumber = 0;
  double frameSnapshotTimeout = 0;
};

// The progress bar: one marker per participant between the map's start and its finish line, ranked by
// how far right each is.
class PlayerProgress {
 public:
  struct Indicator {
    lattice::EntityHandle Entity;
    std::string playerName;
    std::string playerRank;  // "#n"
    lattice::app::Color Color;
    float Progress = 0;  // anchor x on the bar, 0..1
    int Rank = 0;
    int ChildIndex = 0;  // draw order: later is on top
  };
  struct Agent {
    lattice::EntityHandle Entity;
    float X = 0;
    bool Eliminated = false;
    std::string Name;
  };

  static inline lattice::EntityHandle LocalPlayerEntity;
  bool hide = false;

  // One rendered frame's update from the map's level and the agents of the predicted frame.
  void Update(const game::LevelConfig& level, const std::vector<Agent>& agents);
  void ClearMarkers();
  void OnCoreGameEntered();
  void OnMapChanged() { ClearMarkers(); }

  bool BarShown() const { return barShown; }
  bool Initialized() const { return initialized; }
  const std::vector<Indicator>& Indicators() const { return progressIndicators; }
  // The markers in draw order (the local player's last).
  const std::vector<const Indicator*>& DrawOrder() const;
  float StartX() const { return startX; }
  float FinishX() const { return finishX; }
  float ProgressOf(float x) const;

  static constexpr lattice::app::Color LOCAL_COLOR{0, 255, 0, 255};
  static constexpr lattice::app::Color OTHER_COLOR{255, 0, 0, 255};

 private:
  Indicator& AddMarker(const Agent& agent);
  void Rank();

  std::vector<Indicator> progressIndicators;
  std::vector<Indicator*> rankOrder;                // scratch: steady frames allocate nothing
  mutable std::vector<const Indicator*> drawOrder;  // scratch
  float startX = 0, finishX = 0, lengthInvert = 0;
  bool initialized = false, showMap = true, barShown = false;
};

// A line of the results: "#n" and the name, green for the local player.
struct FinishPosition {
  std::string positionText, nameText;
  lattice::app::Color color;
  void Setup(int position, std::string name, bool isLocal);
};

// The start panel: waiting for players, the seconds left, then the fight text.
class CoreStartView {
 public:
  bool restContainer = true, waitingForPlayersContainer = false, timeLeftContainer = false,
       fightTextContainer = false, panelActive = true;
  std::string timeLeftText;

  void Setup() {}
  void SetWaitingForPlayersVisible();
  void SetTimeLeft(int seconds);
  void SetFightTextVisible();
  void Update(float seconds);  // switches the panel off 0.8 s after the fight text

 private:
  float fightTextFor = -1;
};

enum class TutoAnim : uint8_t {
  None = 0,
  TutorialAnim_BigJump = 1,
  TutorialAnim_Move = 2,
  TutorialAnim_SmallJump = 3
};
// The animator state a tutorial panel plays when created; empty for None.
std::string_view TutorialAnimState(TutoAnim anim);

}  // namespace client
