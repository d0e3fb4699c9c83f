// The manual lobby's screens over a CustomLobby: UIConnect (name, region, app version, character,
// connect and reconnect), UIConnecting and UIReconnecting (a card while the relay answers) and UIRoom
// (the room's maps, their count, the room size, the hide toggle, the players and the start button).
// The lobby follows the flow's phase: each phase change shows its screen and hides the others.
//
// Node names: "UIConnect/Card/" + "Username", "RegionDropdown", "AppVersionDropdown", "SkinDropdown",
// "Connect", "ReconnectButton", "AppVersionHelpButton", "CloseRelayUi", and "UIConnect/UIFooter";
// "UIConnecting/Card/Disconnect", "UIReconnecting/Card/Disconnect"; "UIRoom/Card/" + "RoomName",
// "Region", "WaitingMessage", "MapSelectDropdown" to "MapSelectDropdown4", "MapsToPlayDropdown",
// "ClientCountText", "ClientCountDropdown", "HideRoomOnStartToggle", "PlayerGrid" (rows "Player<i>"
// with a "Name" label), "Start", "Disconnect".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/lobby/custom_lobby.h"
#include "client/lobby/ui_screen.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/widgets.h"

namespace client {

struct LobbyHooks {
  std::function<std::unique_ptr<CustomLobby>()> MakeLobby;  // a lobby on the app's relay
  std::function<void(CustomLobby&)> MatchStarting;          // take the started session
  std::function<void()> ShowMainMenu;
  std::function<void()> HideMainMenu;
  std::vector<std::string> Skins;  // the character ids
  std::string Version;             // the footer's
};

// A drop-down whose options in DisabledIndices cannot be chosen.
class UIDropdownToggle : public lattice::app::ui::Dropdown {
 public:
  using Dropdown::Dropdown;
  void SetLabels(const std::vector<std::string>& labels, std::vector<int32_t> disabled = {});
  std::vector<int32_t> DisabledIndices;
};

// Colours a label with the selected colour while its option is selected, the default colour otherwise.
class UIDropdownItemSelectionColor {
 public:
  UIDropdownItemSelectionColor(lattice::app::ui::Label& label, lattice::app::Color selected,
                               lattice::app::Color normal)
      : Label(&label), Selected(selected), Default(normal) {}
  void SetSelected(bool selected) { Label->SetColor(selected ? Selected : Default); }

  lattice::app::ui::Label* Label;
  lattice::app::Color Selected;
  lattice::app::Color Default;
};

// The lobby's screens and the flow they share.
class LobbyScreens {
 public:
  // Makes the four screens under `parent` (hidden) and points the view manager at them.
  static void Create(lattice::app::ui::Node& parent, LobbyHooks hooks);
  // ViewManager.ShowRelayUI: a new lobby, the connect screen.
  static void Open();
  static void CloseRelayUi();
  // Ends the flow and removes the screens.
  static void Destroy();
  static CustomLobby* Lobby();
  static void Service(double seconds);
};

class UIConnect : public UIScreen<UIConnect> {
 public:
  UIConnect();
  void OnShowScreen(bool first) override;
  void OnConnectClicked();
  void OnReconnectClicked();
  void OnAppVersionHelpButtonClicked();

  lattice::app::ui::TextInput* Username = nullptr;
  UIDropdownToggle* RegionDropdown = nullptr;
  UIDropdownToggle* AppVersionDropdown = nullptr;
  UIDropdownToggle* SkinDropdown = nullptr;
  lattice::app::ui::Button* ReconnectButton = nullptr;
  lattice::app::ui::Label* UIFooter = nullptr;
};

class UIConnecting : public UIScreen<UIConnecting> {
 public:
  UIConnecting();

 protected:
  void OnFrame(const lattice::app::FrameClock& clock) override;
};

class UIReconnecting : public UIScreen<UIReconnecting> {
 public:
  UIReconnecting();

 protected:
  void OnFrame(const lattice::app::FrameClock& clock) override;
};

class UIRoom : public UIScreen<UIRoom> {
 public:
  UIRoom();
  void Refresh();
  void OnStartClicked();

  lattice::app::ui::Button* StartButton = nullptr;
  lattice::app::ui::Label* RoomName = nullptr;
  lattice::app::ui::Label* Region = nullptr;
  lattice::app::ui::Label* WaitingMessage = nullptr;
  UIDropdownToggle* MapSelectDropdown[4] = {};
  UIDropdownToggle* MapsToPlayDropdown = nullptr;
  lattice::app::ui::Label* ClientCountText = nullptr;
  UIDropdownToggle* ClientCountDropdown = nullptr;
  lattice::app::ui::Toggle* HideRoomOnStartToggle = nullptr;
  lattice::app::ui::Node* PlayerGrid = nullptr;
  std::vector<lattice::app::ui::Label*> _players;

 protected:
  void OnFrame(const lattice::app::FrameClock& clock) override;

 private:
  bool refreshing = false;
};

}  // namespace client
