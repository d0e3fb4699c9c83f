/*
 * Changes the running match from on-screen controls: it swaps the movement controller, switches
 * movement systems on and off, and moves between levels. The controls act by sending commands to
 * the session their source returns, and only while that session runs. A dropdown choice goes to
 * ChangeLevels, which hides the old level's toggle panel, opens the new one and then sends the
 * level change. Button colours come back the other way, from simulation events, so SetupUI has to
 * register the toggles before they can follow the simulation's state.
 */
#include "client/match/dev_panels.h"

#include "engine/app/ui/canvas.h"
#include "engine/app/ui/layout.h"
#include "engine/app/ui/theme.h"
#include "simulation/model/commands.h"
#include "simulation/model/events.h"

namespace client {

namespace ui = lattice::app::ui;
using game::SystemIndex;

namespace {

// Entry n - 1 belongs to the system numbered n, so the order must follow SystemIndex: number 3
// reads entry 2, CoyoteTime.
constexpr std::array<const char*, ToggleSystems::SYSTEMS> SYSTEM_NAMES = {
    "BetterJump", "ApexTime", "CoyoteTime", "JumpInputBuffer", "DoubleJump", "WallJump", "Dash"};

// The last path element: the asset's name.
std::string AssetName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::unique_ptr<game::EnableSystemCommand> Switch(SystemIndex index, bool on) {
  auto command = std::make_unique<game::EnableSystemCommand>();
  command->SystemSignal = static_cast<int32_t>(index);
  command->IsEnable = on;
  return command;
}

// The source is asked at each use instead of a session pointer being kept, so a replaced session
// is picked up. An empty source, no session and a stopped session all come out as null, the one
// case callers have to check.
MatchSession* Running(const SessionSource& source) {
  MatchSession* session = source ? source() : nullptr;
  return session != nullptr && session->IsRunning() ? session : nullptr;
}

}  // namespace

ChangeMovementSystem::ChangeMovementSystem(const lattice::app::InputState& state, SessionSource source)
    : ui::Node("ChangeMovementSystem"), input(state), session(std::move(source)) {
  Place({0, 0}, {40, 140}, {700, 60}, {0, 0});
  _currentKccName = &Emplace<ui::Label>("currentKccName");
  _currentKccName->Stretch();
  _currentKccName->SetFontSize(ui::CurrentTheme().MinText);
  _currentKccName->SetOutline(3, ui::CurrentTheme().Text);
  _currentKccName->SetColor(ui::CurrentTheme().TextOnColor);
}

void ChangeMovementSystem::Update() {
  if (!input.KeyDown(lattice::app::Key::Tab)) return;
  MatchSession* running = Running(session);
  if (running == nullptr) return;
  // The first press picks the advanced controller, since nothing chosen counts the same as the
  // simple one; later presses alternate. A current value that matches neither path leaves chosen
  // null, and the command then repeats that value.
  const std::string* chosen = nullptr;
  if (!_currentKcc || _currentKcc->empty() || *_currentKcc == _simple2DKcc) {
    chosen = &_advanced2DKCC;
  } else if (*_currentKcc == _advanced2DKCC) {
    chosen = &_simple2DKcc;
  }
  if (chosen != nullptr) {
    _currentKcc = *chosen;
    _currentKccName->SetText("Using <b>" + AssetName(*chosen) + "</b>");
  }
  auto command = std::make_unique<game::ChangeKCCCommand>();
  command->Id = _currentKcc;
  running->SendCommand(std::move(command));
}

ToggleSystems::ToggleSystems(std::string name, SessionSource source, SimEventHub& eventHub)
    : ui::Node(std::move(name)), session(std::move(source)), hub(eventHub) {
  Place({1, 0}, {-40, 140}, {460, 800}, {1, 0});
  Panel = &Emplace<ui::Node>("Panel");
  Panel->Stretch();
  auto& column = Panel->SetLayoutGroup<ui::VerticalLayoutGroup>();
  column.Spacing = 12;
}

ui::Button* ToggleSystems::ButtonOf(SystemIndex index) const {
  auto found = _buttons.find(index);
  return found == _buttons.end() ? nullptr : found->second;
}

bool ToggleSystems::StateOf(SystemIndex index) const {
  auto found = _buttonStates.find(index);
  return found != _buttonStates.end() && found->second;
}

void ToggleSystems::ToggleButtons() {
  MatchSession* running = Running(session);
  // One compound carries the on or off state of all systems, so they travel as a single command.
  // Without a running session the buttons are still built, but the compound is dropped.
  auto compound =
      std::make_unique<lattice::CompoundCommand>(running != nullptr ? &running->Commands() : nullptr);
  for (int number = 1; number <= SYSTEMS; ++number) {
    const auto index = static_cast<SystemIndex>(number);
    const bool on = States[static_cast<size_t>(number - 1)];
    if (on) {
      ui::Button* button = ButtonOf(index);
      // A button is made the first time its system is allowed and then kept, so reopening the
      // panel only shows it again and does not subscribe to its click twice.
      if (button == nullptr) {
        button = &Panel->Emplace<ui::Button>(SYSTEM_NAMES[static_cast<size_t>(number - 1)],
                                             SYSTEM_NAMES[static_cast<size_t>(number - 1)]);
        button->Layout().PreferredSize = {440, 96};
        _buttons[index] = button;
        _buttonStates[index] = true;
        clicks.push_back(button->OnClicked.Subscribe([this, index] { Clicked(index); }));
      }
      button->SetActive(true);
    } else if (ui::Button* button = ButtonOf(index)) {
      button->SetActive(false);
    }
    compound->Commands.push_back(Switch(index, on));
  }
  if (running != nullptr) running->SendCommand(std::move(compound));
}

void ToggleSystems::EnablePannel(bool value) {
  Panel->SetActive(value);
  if (value) ToggleButtons();
}

void ToggleSystems::RegisterOnEvent() {
  // Subscribing comes before ToggleButtons so that events caused by its commands already find a
  // listener.
  toggles = hub.Subscribe<game::EventOnSystemToggle>(
      [this](const game::EventOnSystemToggle& event, const lattice::EventInfo&) {
        OnSystemToggle(event.Index, event.Enabled != 0);
      });
  if (_enableOnStart) ToggleButtons();
}

void ToggleSystems::Clicked(SystemIndex index) {
  // The command must be built before the local flip, because both read StateOf. The flip is only a
  // local guess; the simulation's event overwrites it in OnSystemToggle.
  if (MatchSession* running = Running(session)) running->SendCommand(Switch(index, !StateOf(index)));
  _buttonStates[index] = !StateOf(index);
  if (ui::Canvas* canvas = GetCanvas()) canvas->Select(nullptr);
}

void ToggleSystems::OnSystemToggle(SystemIndex index, bool enabled) {
  ui::Button* button = ButtonOf(index);
  if (button == nullptr) return;  // a system without a button is ignored
  button->Colors().Normal = enabled ? ON_COLOR : OFF_COLOR;
  _buttonStates[index] = enabled;
}

ChangeLevels::ChangeLevels(SessionSource source, const game::TeleportPositionsConfig* /*positions*/,
                           lattice::AssetRef positionsRef)
    : ui::Node("ChangeLevels"), session(std::move(source)), assetRef(positionsRef) {
  Stretch();
  panel = this;
}

void ChangeLevels::SetupUI() {
  for (ToggleSystems* toggle : Toggles)
    toggle->RegisterOnEvent();
}

void ChangeLevels::DisableUI() {
  for (ToggleSystems* toggle : Toggles)
    toggle->Panel->SetActive(false);
  panel->SetActive(false);
}

void ChangeLevels::Teleport(int position) {
  const auto count = static_cast<int>(Toggles.size());
  // The old panel is hidden directly rather than through a command, so its systems stay as they
  // are until the new panel sets them.
  if (CurrentLevel >= 0 && CurrentLevel < count)
    Toggles[static_cast<size_t>(CurrentLevel)]->Panel->SetActive(false);
  CurrentLevel = position;
  // EnablePannel sends the level's system switches, so they go out ahead of the level change
  // below. With 3 toggles, position 5 opens no panel but is still sent as the level id.
  if (CurrentLevel >= 0 && CurrentLevel < count)
    Toggles[static_cast<size_t>(CurrentLevel)]->EnablePannel(true);
  MatchSession* running = Running(session);
  if (running == nullptr) return;
  auto command = std::make_unique<game::ChangeTutorialCommand>();
  command->Id = CurrentLevel;
  command->Positions = assetRef;
  running->SendCommand(std::move(command));
}

DropDownTeleport::DropDownTeleport(ChangeLevels& levels, const game::TeleportPositionsConfig* positions)
    : ui::Node("DropDownTeleport"), changeLevels(levels) {
  Place({0.5f, 0}, {0, 40}, {560, 96}, {0.5f, 0});
  dropDown = &Emplace<ui::Dropdown>("dropDown");
  dropDown->Stretch();
  std::vector<ui::Dropdown::Option> options;
  if (positions != nullptr) {
    // Options keep the order of the positions, because the chosen index is handed to Teleport as
    // the level number. Without positions the list stays empty.
    for (const game::LevelPosition& entry : positions->Positions)
      options.push_back({entry.Name, true});
  }
  dropDown->SetOptions(std::move(options));
  chosen = dropDown->OnValueChanged.Subscribe([this](int index) {
    changeLevels.Teleport(index);
    if (ui::Canvas* canvas = GetCanvas()) canvas->Select(nullptr);
  });
}

}  // namespace client
