// SearchingPlayersView: the quick-match screen. Showing it starts a search (a new QuickMatch from the
// hooks); every frame it advances the search and shows its title ("Connecting...", "Waiting for
// players... (n/20)"), a tip, the selected character and, after the tutorial, the texts about the match.
// Errors go to the ErrorPopup (and the UIDialog where the error has one); closing fades the panel out and
// returns to the main menu. The started session is handed to the hooks when the start-game event comes.
//
// Node names: "SearchingPlayersView/Disconnect" and, under "SearchingPlayersView/Column": "Card/titleText",
// "Card/tutorialTitleText", "Card/heroImage", "topTexts", "bottomTexts", "Tip/tipTitle", "Tip/tipBody".
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "client/lobby/meadow_scenery.h"
#include "client/lobby/quick_match.h"
#include "client/lobby/ui_screen.h"
#include "engine/app/tween.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/widgets.h"

namespace client {

struct SearchingHooks {
  // Ends the running session, if any, before a search replaces the relay client it plays on.
  std::function<void()> ShutDownSession;
  std::function<std::unique_ptr<QuickMatch>()> MakeQuickMatch;  // a search for the live profile
  std::function<void(QuickMatch&)> MatchStarting;  // the session starts: take it (QuickMatch::TakeSession)
  std::function<void()> ShowMainMenu;
  std::function<void()> HideMainMenu;
  std::function<void()> ShowGame;  // the match screen, once the match is entered
  std::function<void()> MatchMusic;
};

class SearchingPlayersView : public UIScreen<SearchingPlayersView> {
 public:
  static constexpr double FADE_IN_SECONDS = 0.3;
  static constexpr double FADE_OUT_SECONDS = 0.5;

  SearchingPlayersView(lattice::app::TweenManager& tweens, SearchingHooks hooks);

  // The disconnect button and AbortSearch: disconnect by client logic, then close.
  void OnDisconnectClicked();
  void AbortSearch() { OnDisconnectClicked(); }
  // EventCoreGameEntered: the match takes over the screen.
  void OnCoreGameEntered();
  QuickMatch* Search() { return search.get(); }

  lattice::app::ui::Label* titleText = nullptr;
  lattice::app::ui::Label* tutorialTitleText = nullptr;
  lattice::app::ui::Label* tipTitle = nullptr;
  lattice::app::ui::Label* tipBody = nullptr;
  lattice::app::ui::Image* heroImage = nullptr;
  lattice::app::ui::Node* topTexts = nullptr;
  lattice::app::ui::Node* bottomTexts = nullptr;
  std::vector<std::string> tipTexts;

  void OnShowScreen(bool first) override;
  void OnHideScreen(bool first) override;

 protected:
  void OnFrame(const lattice::app::FrameClock& clock) override;

 private:
  void Refresh();
  void Compose(bool portrait);
  void Close();
  void ShowError(const QuickMatchError& error);

  lattice::app::TweenManager& tweens;
  SearchingHooks hooks;
  std::unique_ptr<QuickMatch> search;
  lattice::app::ui::Node* card = nullptr;
  lattice::app::ui::Node* columnNode = nullptr;
  std::unique_ptr<MeadowScenery> scenery;
  bool composedPortrait = false;
  std::mt19937 random{std::random_device{}()};
  double shownSeconds = 0;
  bool closing = false;
};

}  // namespace client
