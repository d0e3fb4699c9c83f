/*
 * Builds the custom game lobby's four screens and keeps them in step with one CustomLobby object,
 * called the flow below. Open gets the flow from a hook and attaches callbacks to it. From then on
 * FollowPhase turns its phase into the screen to show, and the button and dropdown handlers pass
 * the player's input back to it. The frame hooks of the connecting, reconnecting and room screens
 * move it forward through Service. The hooks and the flow live in two file-level variables, so
 * Create has to run before Open, and handlers check the flow pointer because it can be null.
 */
#include "client/lobby/lobby_screens.h"

#include <spdlog/spdlog.h>

#include "client/lobby/message_boxes.h"
#include "client/lobby/ui_main.h"
#include "engine/app/preference_store.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/theme.h"

namespace client {

namespace ui = lattice::app::ui;
using lattice::app::Color;
using lattice::app::Vec2;

namespace {

// Filled by Create and emptied by Destroy. Each function in it may be empty, so callers test it
// before the call.
LobbyHooks lobbyHooks;
// Owns the flow. Null until Open succeeds and again after Destroy; callbacks read this variable
// when they run instead of capturing a pointer that could go stale.
std::unique_ptr<CustomLobby> lobby;

// The anchor is passed a second time as the pivot, so a position counts from the matching corner
// or edge of the label itself: anchor {1, 0} with x -60 puts the right edge 60 units inside the
// parent. Long text shrinks instead of overflowing, and the label takes no presses away from what
// lies under it.
ui::Label& AddLabel(ui::Node& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size,
                    const lattice::app::TextStyle& style, ui::Alignment alignment = ui::Alignment::Center) {
  auto& label = parent.Emplace<ui::Label>(std::move(name));
  label.Place(anchor, position, size, anchor);
  label.SetStyle(style);
  label.SetAlignment(alignment);
  label.SetOverflow(ui::TextOverflow::ShrinkToFit);
  label.SetRaycastTarget(false);
  return label;
}

// The lobby's sky and its card; returns the card.
ui::Image& Backdrop(ui::Node& screen, Vec2 cardSize, std::string_view heading) {
  const ui::Theme& theme = ui::CurrentTheme();
  screen.Stretch();
  screen.SetBlocksPointers(true);
  auto& sky = screen.Emplace<ui::Image>("Backdrop", ui::ImageKind::Rectangle);
  sky.Stretch();
  sky.SetColor(Color::Hex(0x7FD3FF));
  auto& hill = screen.Emplace<ui::Image>("Hill", ui::ImageKind::Circle);
  // The circle's centre lies 760 below the bottom edge and its radius is 800 vertically, so just
  // the top 40 units show as a hill.
  hill.Place({0.7f, 1}, {0, 760}, {2800, 1600}, {0.5f, 0.5f});
  hill.SetColor(Color::Hex(0x7CC46A));
  hill.SetRaycastTarget(false);
  auto& title =
      AddLabel(screen, "Heading", {0.5f, 0}, {0, 24}, {1200, 110},
               {theme.TitleText, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  title.SetOutline(theme.TextOutline * 2, Color::Hex(0x2B6CB0));
  title.SetText(heading);
  auto& card = screen.Emplace<ui::Image>("Card", ui::ImageKind::Panel);
  card.Place({0.5f, 0.5f}, {0, 50}, cardSize, {0.5f, 0.5f});
  card.SetColor(theme.Panel);
  return card;
}

// A caption on the left of a row and the row's widget on the right.
template <typename Widget>
Widget& Row(ui::Node& card, std::string name, std::string_view caption, float y, float width = 560) {
  const ui::Theme& theme = ui::CurrentTheme();
  auto& label =
      AddLabel(card, name + "Label", {0, 0}, {50, y}, {380, 96}, theme.BodyStyle(), ui::Alignment::Left);
  label.SetText(caption);
  // The label above has already used the name; moving it any earlier would leave that label with
  // an unspecified one.
  auto& widget = card.Emplace<Widget>(std::move(name));
  // The widget is 84 high beside a caption of 96, so 6 units down centres it on the caption.
  widget.Place({0, 0}, {440, y + 6}, {width, 84});
  return widget;
}

// The flow is told of the dismissal when the dialog hides. With no dialog screen to show, it is
// told at once, so it isn't left waiting for a press that can't come.
void ShowLobbyDialog(const LobbyDialog& dialog) {
  if (UIDialog::Instance() != nullptr) {
    UIDialog::Show(dialog.Title, dialog.Message, [] {
      // Checked at press time, because Destroy may have removed the flow while the dialog was
      // open.
      if (lobby) lobby->DismissDialog();
    });
    UIDialog::Instance()->SetAsLastSibling();  // over the lobby screens, whenever they were made
  } else if (lobby) {
    lobby->DismissDialog();
  }
}

// Shows the screen that belongs to the current phase and hides the others. In MainMenu the four
// comparisons are all false, so every lobby screen goes away before the menu hook runs.
void FollowPhase() {
  if (!lobby) return;
  using Phase = CustomLobby::Phase;
  const Phase phase = lobby->CurrentPhase();
  UIConnect::ShowScreen(phase == Phase::Connect);
  UIConnecting::ShowScreen(phase == Phase::Connecting);
  UIReconnecting::ShowScreen(phase == Phase::Reconnecting);
  UIRoom::ShowScreen(phase == Phase::Room);
  // The room screen has no refill of its own when shown, so its widgets are brought up to date
  // here, each time this runs in the Room phase.
  if (phase == Phase::Room && UIRoom::Instance() != nullptr) UIRoom::Instance()->Refresh();
  if (phase == Phase::MainMenu && lobbyHooks.ShowMainMenu) lobbyHooks.ShowMainMenu();
}

ui::Button& AddButton(ui::Node& parent, std::string name, std::string_view caption,
                      const ui::ColorStates& colors, Vec2 anchor, Vec2 position, Vec2 size) {
  auto& button = parent.Emplace<ui::Button>(std::move(name), caption);
  button.Place(anchor, position, size, anchor);
  button.SetColors(colors);
  return button;
}

}  // namespace

// `disabled` holds zero-based positions in `labels`: with labels 1, 2, 3 and disabled {0}, the
// entry "1" is listed but can't be chosen. Positions outside the list match nothing and have no
// effect.
void UIDropdownToggle::SetLabels(const std::vector<std::string>& labels, std::vector<int32_t> disabled) {
  DisabledIndices = std::move(disabled);
  std::vector<Option> choices;
  for (size_t i = 0; i < labels.size(); ++i) {
    const bool off = std::find(DisabledIndices.begin(), DisabledIndices.end(), static_cast<int32_t>(i)) !=
                     DisabledIndices.end();
    choices.push_back({labels[i], !off});
  }
  SetOptions(std::move(choices));
}

// ---- The shared flow --------------------------------------------------------------------------------

void LobbyScreens::Create(ui::Node& parent, LobbyHooks hooks) {
  // Builds each screen once and leaves it hidden; showing them is up to Open and the phase.
  lobbyHooks = std::move(hooks);
  UIConnect::Create(parent).HideScreenInstance();
  UIConnecting::Create(parent).HideScreenInstance();
  UIReconnecting::Create(parent).HideScreenInstance();
  UIRoom::Create(parent).HideScreenInstance();
  // Lets the view manager show and hide three of the screens without knowing their types. It has
  // to exist by now, since the functions are handed over just this once.
  if (ViewManager* views = ViewManager::Instance()) {
    views->Connect = {[] { UIConnect::ShowScreen(); }, [] { UIConnect::HideScreen(); }};
    views->Connecting = {[] { UIConnecting::ShowScreen(); }, [] { UIConnecting::HideScreen(); }};
    views->Room = {[] { UIRoom::ShowScreen(); }, [] { UIRoom::HideScreen(); }};
  }
}

void LobbyScreens::Open() {
  // The new flow is made before the old one is destroyed by the assignment. If the hook is empty
  // or returns null, nothing else happens and the main menu stays as it was.
  lobby = lobbyHooks.MakeLobby ? lobbyHooks.MakeLobby() : nullptr;
  if (!lobby) return;
  lobby->OnPhaseChanged = [] { FollowPhase(); };
  lobby->OnDialog = [](const LobbyDialog& dialog) { ShowLobbyDialog(dialog); };
  // The flow stays alive when a match begins: the hook gets it by reference, and it goes away with
  // the next Open or with Destroy.
  lobby->OnEnterMatch = [] {
    UIRoom::HideScreen();
    if (lobbyHooks.HideMainMenu) lobbyHooks.HideMainMenu();
    if (lobbyHooks.MatchStarting) lobbyHooks.MatchStarting(*lobby);
  };
  if (lobbyHooks.HideMainMenu) lobbyHooks.HideMainMenu();
  // The flow had a phase before the callback was attached, so the first screen has to be brought
  // up by hand.
  FollowPhase();
}

// Closes the flow but keeps the object. The screens are hidden directly as well, so this also
// leads back to the menu when there is no flow.
void LobbyScreens::CloseRelayUi() {
  if (lobby) lobby->Close();
  UIConnect::HideScreen();
  UIConnecting::HideScreen();
  UIReconnecting::HideScreen();
  UIRoom::HideScreen();
  if (lobbyHooks.ShowMainMenu) lobbyHooks.ShowMainMenu();
}

void LobbyScreens::Destroy() {
  // The flow goes first, because its callbacks drive the screens destroyed below.
  lobby.reset();
  UIConnect::DestroyScreen();
  UIConnecting::DestroyScreen();
  UIReconnecting::DestroyScreen();
  UIRoom::DestroyScreen();
  lobbyHooks = {};
}

// A borrowed pointer, null when no lobby is open. Don't keep it across Open or Destroy.
CustomLobby* LobbyScreens::Lobby() {
  return lobby.get();
}

void LobbyScreens::Service(double seconds) {
  if (lobby) lobby->Update(seconds);
}

// ---- Connect ----------------------------------------------------------------------------------------

UIConnect::UIConnect() : UIScreen<UIConnect>("UIConnect") {
  const ui::Theme& theme = ui::CurrentTheme();
  ui::Image& card = Backdrop(*this, {1100, 700}, "CUSTOM GAME");
  Username = &Row<ui::TextInput>(card, "Username", "Name", 40);
  Username->SetCharacterLimit(28);
  Username->SetPlaceholder("Your name");
  RegionDropdown = &Row<UIDropdownToggle>(card, "RegionDropdown", "Region", 150);
  // Narrower than the other rows to make room for the help button: the dropdown ends at 440 + 460
  // = 900, the button starts at 916 and ends at 1000, where the full-width rows end too.
  AppVersionDropdown = &Row<UIDropdownToggle>(card, "AppVersionDropdown", "Version", 260, 460);
  auto& help =
      AddButton(card, "AppVersionHelpButton", "?", theme.PrimaryButton(), {0, 0}, {916, 266}, {84, 84});
  Keep(help.OnClicked.Subscribe([this] { OnAppVersionHelpButtonClicked(); }));
  SkinDropdown = &Row<UIDropdownToggle>(card, "SkinDropdown", "Character", 370);
  auto& connect =
      AddButton(card, "Connect", "Connect", theme.PrimaryButton(), {0.5f, 1}, {170, -40}, {400, 130});
  Keep(connect.OnClicked.Subscribe([this] { OnConnectClicked(); }));
  ReconnectButton = &AddButton(card, "ReconnectButton", "Reconnect", theme.SecondaryButton(), {0.5f, 1},
                               {-250, -40}, {400, 130});
  Keep(ReconnectButton->OnClicked.Subscribe([this] { OnReconnectClicked(); }));
  // A child of the screen, not of the card, so it sits in the screen's corner.
  auto& close = AddButton(*this, "CloseRelayUi", "Back", theme.WarningButton(), {0, 0}, {40, 40}, {260, 120});
  Keep(close.OnClicked.Subscribe([] { LobbyScreens::CloseRelayUi(); }));
  UIFooter = &AddLabel(*this, "UIFooter", {0.5f, 1}, {0, -64}, {1000, 56},
                       {theme.BodyText, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  UIFooter->SetOutline(theme.TextOutline, Color::Hex(0x3D7A35));
}

// Refills the form from the flow each time the screen is shown. The footer comes before the null
// check, so the version can be read even without a flow.
void UIConnect::OnShowScreen(bool) {
  UIFooter->SetText(FooterText(lobbyHooks.Version));
  CustomLobby* flow = lobby.get();
  if (flow == nullptr) return;
  const LobbyChoices choices = flow->Choices();
  Username->SetText(choices.Username);
  const LobbyOptions regions = flow->Regions();
  // Labels go in before the value, because the value is a position in that list.
  RegionDropdown->SetLabels(regions.Labels);
  RegionDropdown->SetValue(regions.Selected, false);
  const LobbyOptions versions = flow->AppVersions();
  AppVersionDropdown->SetLabels(versions.Labels);
  AppVersionDropdown->SetValue(versions.Selected, false);
  SkinDropdown->SetLabels(lobbyHooks.Skins);
  // The saved skin is an id while the dropdown works with positions, so the id is looked up: with
  // skins {a, b} and a saved b, the value becomes 1. An id no longer in the list leaves the
  // dropdown's value alone.
  for (size_t i = 0; i < lobbyHooks.Skins.size(); ++i) {
    if (lobbyHooks.Skins[i] == choices.Skin) SkinDropdown->SetValue(static_cast<int>(i), false);
  }
  ReconnectButton->SetInteractable(flow->CanReconnect());
}

void UIConnect::OnConnectClicked() {
  if (!lobby) return;
  // Turns the position back into an id. If it lies outside the list, as with an empty skin list,
  // the default skin is used. Region and version are passed on as positions.
  const int skin = SkinDropdown->Value();
  const std::string skinId = skin >= 0 && static_cast<size_t>(skin) < lobbyHooks.Skins.size()
                                 ? lobbyHooks.Skins[static_cast<size_t>(skin)]
                                 : LobbyPreference::DEFAULT_SKIN;
  lobby->Connect(Username->Text(), RegionDropdown->Value(), skinId, AppVersionDropdown->Value());
}

void UIConnect::OnReconnectClicked() {
  // A refused attempt greys the button out until the screen is shown again and CanReconnect
  // decides afresh.
  if (lobby && !lobby->Reconnect()) ReconnectButton->SetInteractable(false);
}

void UIConnect::OnAppVersionHelpButtonClicked() {
  if (UIDialog::Instance() == nullptr) return;
  UIDialog::Show(
      "AppVersion",
      "The AppVersion (string) separates clients connected to the cloud into different groups. This is "
      "important to maintain simultaneous different live version and the matchmaking.\n\nChoosing "
      "'Private' in the demo menu f.e. will only allow players to find each other when they are using "
      "the exact same build.");
}

// ---- Connecting and reconnecting --------------------------------------------------------------------

namespace {
// The layout shared by the two waiting screens. It returns the button so that each screen can
// subscribe to it and hold the subscription itself.
ui::Button& WaitingCard(ui::Node& screen, std::string_view heading, std::string_view text) {
  const ui::Theme& theme = ui::CurrentTheme();
  ui::Image& card = Backdrop(screen, {900, 420}, heading);
  auto& label = AddLabel(card, "Text", {0.5f, 0}, {0, 60}, {800, 100}, theme.TitleStyle());
  label.SetText(text);
  auto& disconnect =
      AddButton(card, "Disconnect", "Disconnect", theme.WarningButton(), {0.5f, 1}, {0, -40}, {420, 130});
  return disconnect;
}
// Needs nothing from the screen, so both waiting screens subscribe this one function.
void DisconnectTheLobby() {
  if (lobby) lobby->Disconnect();
}
}  // namespace

UIConnecting::UIConnecting() : UIScreen<UIConnecting>("UIConnecting") {
  Keep(WaitingCard(*this, "CUSTOM GAME", "Connecting...").OnClicked.Subscribe(DisconnectTheLobby));
}

UIReconnecting::UIReconnecting() : UIScreen<UIReconnecting>("UIReconnecting") {
  Keep(WaitingCard(*this, "CUSTOM GAME", "Reconnecting...").OnClicked.Subscribe(DisconnectTheLobby));
}

void UIConnecting::OnFrame(const lattice::app::FrameClock& clock) {
  // Unscaled time keeps the lobby's timing independent of the game's time scale.
  LobbyScreens::Service(clock.UnscaledDeltaTime());
}

void UIReconnecting::OnFrame(const lattice::app::FrameClock& clock) {
  LobbyScreens::Service(clock.UnscaledDeltaTime());
}

void UIRoom::OnFrame(const lattice::app::FrameClock& clock) {
  LobbyScreens::Service(clock.UnscaledDeltaTime());
}

// ---- Room -------------------------------------------------------------------------------------------

UIRoom::UIRoom() : UIScreen<UIRoom>("UIRoom") {
  const ui::Theme& theme = ui::CurrentTheme();
  ui::Image& card = Backdrop(*this, {1700, 820}, "ROOM");
  RoomName =
      &AddLabel(card, "RoomName", {0, 0}, {50, 24}, {800, 80}, theme.TitleStyle(), ui::Alignment::Left);
  RoomName->SetFontSize(theme.HeadingText);
  Region = &AddLabel(card, "Region", {0, 0}, {50, 100}, {800, 56}, theme.BodyStyle(), ui::Alignment::Left);
  Region->SetColor(theme.TextMuted);
  static const char* const NAMES[4] = {"MapSelectDropdown", "MapSelectDropdown2", "MapSelectDropdown3",
                                       "MapSelectDropdown4"};
  static const char* const CAPTIONS[4] = {"Map 1", "Map 2", "Map 3", "Map 4"};
  MapsToPlayDropdown = &Row<UIDropdownToggle>(card, "MapsToPlayDropdown", "Maps", 170, 360);
  // The rows land at y 270, 370, 470 and 570, between the map count row at 170 and the room size
  // row at 670.
  for (int i = 0; i < 4; ++i)
    MapSelectDropdown[i] =
        &Row<UIDropdownToggle>(card, NAMES[i], CAPTIONS[i], 270.0f + 100.0f * static_cast<float>(i), 360);
  ClientCountDropdown = &Row<UIDropdownToggle>(card, "ClientCountDropdown", "Room size", 670, 360);
  HideRoomOnStartToggle = &card.Emplace<ui::Toggle>("HideRoomOnStartToggle");
  HideRoomOnStartToggle->Place({1, 0}, {-60, 40}, {150, 80});
  auto& hideLabel = AddLabel(card, "HideRoomOnStartLabel", {1, 0}, {-230, 24}, {400, 110}, theme.BodyStyle(),
                             ui::Alignment::Right);
  hideLabel.SetText("Hide room at start");
  ClientCountText = &AddLabel(card, "ClientCountText", {1, 0}, {-60, 140}, {760, 64}, theme.BodyStyle(),
                              ui::Alignment::Right);
  PlayerGrid = &card.Emplace<ui::Image>("PlayerGrid", ui::ImageKind::Panel);
  PlayerGrid->Place({1, 0}, {-60, 220}, {760, 430});
  static_cast<ui::Image*>(PlayerGrid)->SetColor(theme.Field);
  // Shares the lower right corner with the Start button; Refresh makes one of the two active,
  // depending on CanEdit.
  WaitingMessage = &AddLabel(card, "WaitingMessage", {1, 1}, {-60, -60}, {760, 110}, theme.TitleStyle());
  WaitingMessage->SetText("Waiting for the host to start...");
  StartButton = &AddButton(card, "Start", "Start", theme.PrimaryButton(), {1, 1}, {-60, -40}, {420, 130});
  Keep(StartButton->OnClicked.Subscribe([this] { OnStartClicked(); }));
  auto& leave = AddButton(*this, "Disconnect", "Leave", theme.WarningButton(), {0, 0}, {40, 40}, {260, 120});
  Keep(leave.OnClicked.Subscribe([] {
    if (lobby) lobby->Disconnect();
  }));

  // This handler and those below send a choice to the flow unless `refreshing` is set, so values
  // written by Refresh don't come back as the player's choices.
  Keep(MapsToPlayDropdown->OnValueChanged.Subscribe([this](int option) {
    if (!refreshing && lobby) lobby->SelectMapCount(option);
  }));
  for (int i = 0; i < 4; ++i) {
    // `i` is captured by value, so each dropdown's handler keeps its own map slot after the loop
    // has ended.
    Keep(MapSelectDropdown[i]->OnValueChanged.Subscribe([this, i](int option) {
      if (!refreshing && lobby) lobby->SelectMap(i, option);
    }));
  }
  Keep(ClientCountDropdown->OnValueChanged.Subscribe([this](int option) {
    if (!refreshing && lobby) lobby->SelectRoomSize(option);
  }));
  Keep(HideRoomOnStartToggle->OnValueChanged.Subscribe([this](bool on) {
    if (!refreshing && lobby) lobby->SetHideRoomOnStart(on);
  }));
}

void UIRoom::OnStartClicked() {
  if (lobby) lobby->StartMatch();
}

// Copies the flow's room view into the widgets. It can run any number of times: option lists are
// rebuilt, and player chips are reused.
void UIRoom::Refresh() {
  if (!lobby) return;
  const ui::Theme& theme = ui::CurrentTheme();
  // Has to be cleared again at the end. A return added in between would leave the handlers
  // ignoring the player's input.
  refreshing = true;
  const LobbyRoomView& view = lobby->Room();
  RoomName->SetText(view.RoomName);
  // An empty region is shown as LOCAL.
  Region->SetText(view.Region.empty() ? "LOCAL" : view.Region);
  std::vector<std::string> scenes;
  for (const MapInfo& map : lobby->MapTable())
    scenes.push_back(map.Scene);
  // The lists count from 1 and the options from 0, so option 2 stands for "3".
  std::vector<std::string> counts, sizes;
  for (int i = 1; i <= LOBBY_MAX_MAPS; ++i)
    counts.push_back(std::to_string(i));
  for (int i = 1; i <= LOBBY_ROOM_SIZE; ++i)
    sizes.push_back(std::to_string(i));
  MapsToPlayDropdown->SetLabels(counts);
  MapsToPlayDropdown->SetValue(view.MapCountOption, false);
  for (int i = 0; i < 4; ++i) {
    MapSelectDropdown[i]->SetLabels(scenes);
    MapSelectDropdown[i]->SetValue(view.MapOptions[static_cast<size_t>(i)], false);
    MapSelectDropdown[i]->SetInteractable(view.CanEdit);
    // Option 2 means three maps, so dropdowns 0, 1 and 2 are shown and the fourth is hidden.
    const bool shown = i <= view.MapCountOption;
    MapSelectDropdown[i]->SetActive(shown);
  }
  ClientCountDropdown->SetLabels(sizes, view.DisabledRoomSizes);
  ClientCountDropdown->SetValue(view.RoomSizeOption, false);
  MapsToPlayDropdown->SetInteractable(view.CanEdit);
  ClientCountDropdown->SetInteractable(view.CanEdit);
  HideRoomOnStartToggle->SetIsOn(view.HideRoomOnStart, false);
  HideRoomOnStartToggle->SetInteractable(view.CanEdit);
  // Whoever can't edit the room sees the waiting message in place of the Start button.
  StartButton->SetActive(view.CanEdit);
  WaitingMessage->SetActive(!view.CanEdit);
  ClientCountText->SetText("Players: " + view.ClientCount);
  // Chips are added as rows are needed, up to ten, and never removed. Five rows of two fit the
  // grid: the last one ends at 16 + 4 * 80 + 68 = 404 of 430.
  while (_players.size() < std::min<size_t>(view.Rows, 10)) {
    const size_t index = _players.size();
    // A chip per place; the local player's is blue, so its white name reads.
    auto& row = PlayerGrid->Emplace<ui::Image>("Player" + std::to_string(index), ui::ImageKind::Panel);
    // Chips fill row by row: index 5 is column 1, row 2, at x 384 and y 176.
    row.Place({0, 0},
              {16.0f + 368.0f * static_cast<float>(index % 2), 16.0f + 80.0f * static_cast<float>(index / 2)},
              {352, 68});
    row.SetRaycastTarget(false);
    row.Look().Shadow = false;
    _players.push_back(
        &AddLabel(row, "Name", {0, 0}, {20, 0}, {320, 68}, theme.BodyStyle(), ui::Alignment::Left));
  }
  // Goes by chips, not players: spare chips are hidden, and players beyond the last chip aren't
  // listed.
  for (size_t i = 0; i < _players.size(); ++i) {
    const bool used = i < view.Players.size();
    _players[i]->Parent()->SetActive(used);
    if (!used) continue;
    _players[i]->SetText(view.Players[i].Name);
    static_cast<ui::Image*>(_players[i]->Parent())
        ->SetColor(view.Players[i].IsLocal ? theme.Secondary : theme.Panel);
    // A player on a different build gets a dark red name.
    _players[i]->SetColor(view.Players[i].ForeignBuild ? Color{100, 0, 0, 255} : theme.Text);
  }
  refreshing = false;
}

}  // namespace client
