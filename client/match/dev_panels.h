// The match scene's developer tools (development builds only: their commands run on every peer).
//
// ChangeMovementSystem: Tab switches the controller behaviour between the simple and the advanced one
// and shows "Using <b>NAME</b>". ToggleSystems: a panel of buttons that switch the jump and dash modifier
// systems, coloured green (on) or grey (off) as the simulation reports. ChangeLevels with DropDownTeleport:
// a drop-down of the teleport positions; choosing one moves every character there and applies that
// level's system panel.
//
// Node names: "ChangeMovementSystem/currentKccName", "ToggleSystems/Panel/<SystemName>" (e.g.
// "ToggleSystems/Panel/BetterJump"), "DropDownTeleport/dropDown".
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/match/match_session.h"
#include "client/match/sim_event_hub.h"
#include "engine/app/input_state.h"
#include "engine/app/subscription.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/widgets.h"
#include "simulation/model/model.h"

namespace client {

// The session the tools send through; the tools do nothing while none runs.
using SessionSource = std::function<MatchSession*()>;

class ChangeMovementSystem : public lattice::app::ui::Node {
 public:
  ChangeMovementSystem(const lattice::app::InputState& input, SessionSource session);

  static constexpr const char* SIMPLE_KCC = "configs/controller/Simple2DKCC";
  static constexpr const char* ADVANCED_KCC = "configs/movement/Advanced2DKCC";

  std::string _simple2DKcc = SIMPLE_KCC;
  std::string _advanced2DKCC = ADVANCED_KCC;
  std::optional<std::string> _currentKcc;  // null until a behaviour is chosen
  lattice::app::ui::Label* _currentKccName = nullptr;

  // One rendered frame: acts when Tab went down.
  void Update();

 private:
  const lattice::app::InputState& input;
  SessionSource session;
};

class ToggleSystems : public lattice::app::ui::Node {
 public:
  static constexpr int SYSTEMS = 7;  // SystemIndex 1..7

  ToggleSystems(std::string name, SessionSource session, SimEventHub& hub);

  // The state each switchable system is put in when the panel is applied, by SystemIndex - 1.
  std::array<bool, SYSTEMS> States{};
  bool _enableOnStart = false;
  lattice::app::ui::Node* Panel = nullptr;

  void ToggleButtons();  // apply the panel
  void EnablePannel(bool value);
  void RegisterOnEvent();
  void OnSystemToggle(game::SystemIndex index, bool enabled);

  lattice::app::ui::Button* ButtonOf(game::SystemIndex index) const;
  bool StateOf(game::SystemIndex index) const;

  static constexpr lattice::app::Color ON_COLOR{0, 255, 0, 255};
  static constexpr lattice::app::Color OFF_COLOR{128, 128, 128, 255};

 private:
  void Clicked(game::SystemIndex index);

  SessionSource session;
  SimEventHub& hub;
  std::map<game::SystemIndex, lattice::app::ui::Button*> _buttons;
  std::map<game::SystemIndex, bool> _buttonStates;
  std::vector<lattice::app::Subscription> clicks;
  lattice::app::Subscription toggles;
};

class ChangeLevels : public lattice::app::ui::Node {
 public:
  ChangeLevels(SessionSource session, const game::TeleportPositionsConfig* positions,
               lattice::AssetRef positionsRef);

  int CurrentLevel = 0;
  std::vector<ToggleSystems*> Toggles;  // one per teleport position, in order
  lattice::app::ui::Node* panel = nullptr;

  void SetupUI();
  void DisableUI();
  void Teleport(int position);

 private:
  SessionSource session;
  lattice::AssetRef assetRef;
};

class DropDownTeleport : public lattice::app::ui::Node {
 public:
  DropDownTeleport(ChangeLevels& levels, const game::TeleportPositionsConfig* positions);
  lattice::app::ui::Dropdown* dropDown = nullptr;

 private:
  ChangeLevels& changeLevels;
  lattice::app::Subscription chosen;
};

}  // namespace client
