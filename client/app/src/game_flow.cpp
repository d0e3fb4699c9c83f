// The screen flow of the game: the menus opened by the start-up sequence, the match the play button
// starts, the hand-over from the match to the results and from the results back to the main menu.
#include <spdlog/spdlog.h>

#include <random>

#include "client/app/game_app.h"
#include "client/lobby/lobby_screens.h"
#include "client/lobby/message_boxes.h"
#include "client/lobby/relay_endpoint.h"
#include "client/lobby/searching_players_view.h"
#include "client/lobby/ui_main.h"
#include "client/match/map_preview.h"
#include "client/match/match_view.h"
#include "client/match/networked_match_session.h"
#include "client/match/round_views.h"
#include "client/menus/cheat_view.h"
#include "client/menus/core_results_view.h"
#include "client/menus/main_menu_view.h"
#include "client/menus/map_preview_image.h"
#include "client/menus/progression_screens.h"
#include "client/menus/set_name_view.h"
#include "client/meta/game_settings.h"
#include "client/meta/player_model.h"
#include "client/meta/player_names.h"
#include "client/meta/profile_save.h"
#include "engine/app/sdl/sdl_painter.h"
#include "engine/cli/cli.h"
#include "framework/data/environment_configuration.h"
#include "framework/data/proto_data.h"
#include "framework/services/audio/meta_audio_manager.h"

namespace client {

namespace {

// A point of `node` in the units of a layer that covers the screen from its top left (FloaterManager's).
lattice::app::Vec2 InLayerUnits(const lattice::app::ui::Node& node) {
  const lattice::app::Vec2 centre = node.ScreenRect().Center();
  const lattice::app::Vec2 scale = node.ScreenScale();
  return {centre.X / std::max(0.001f, scale.X), centre.Y / std::max(0.001f, scale.Y)};
}

void ShowError(lattice::app::ui::Canvas& canvas, lattice::app::TweenManager& tweens, std::string_view title,
               std::string_view message, std::function<void()> onClose) {
  if (ErrorPopup::Instance() == nullptr) ErrorPopup::Create(canvas, tweens);
  ErrorPopup::Instance()->SetAsLastSibling();
  ErrorPopup::Setup(title, message, std::move(onClose));
  ErrorPopup::ShowScreen();
}

}  // namespace

void GameApp::OpenMenus() {
  MatchView::HideScreen();
  SetSaveFailureReporter([this](const std::string& title, const std::string& message) {
    ShowError(*canvas, tweens, title, message, {});
  });
  const uint32_t seed =
      options.FakeClock ? static_cast<uint32_t>(options.Match.Seed) : std::random_device{}();

  // Paint order, bottom up: the match screen, the main menu, the screens it opens, the results, the
  // flying trophies, the pop-ups. The main menu is made last (showing it routes the player at once, so
  // the screens it routes to must exist) and then moved under the others.
  SetNameView& name = SetNameView::Create(*canvas, tweens, ProfanityFilter::Default(), seed);
  name.ShowMainMenu = [this] { ShowMainMenu(); };
  if (options.DevelopmentBuild) {
    CheatHooks cheats;
    cheats.ShowNameScreen = [] { SetNameView::ShowScreen(); };
    cheats.ShowMainMenu = [this] { ShowMainMenu(); };
    cheats.RefreshMainMenu = [] {
      if (MainMenuView* menu = MainMenuView::Instance()) menu->RefreshUI();
    };
    CheatView::Create(*canvas, std::move(cheats));
  }

  ResultsHooks resultsHooks;
  resultsHooks.ShowMainMenu = [this] { ShowMainMenu(); };
  resultsHooks.RefreshMainMenu = [] { RefreshMainMenu(); };
  resultsHooks.SetTrophyBar = [](float fill, int32_t trophies) {
    if (MainMenuView* menu = MainMenuView::Instance()) {
      menu->trophySlider->SetFillAmount(fill);
      menu->trophiesText->SetText(std::to_string(trophies));
    }
  };
  // Asked as the trophies set off, just before the menu shows: the menu is laid out first, so a bar
  // never shown yet has its place.
  resultsHooks.TrophyBarPosition = [this]() -> lattice::app::Vec2 {
    MainMenuView* menu = MainMenuView::Instance();
    if (menu == nullptr) return {0, 0};
    if (!MainMenuView::IsScreenVisible()) {
      ShowMainMenu();
      canvas->Layout(*painter);
    }
    return InLayerUnits(*menu->trophySlider);
  };
  resultsHooks.ShutdownSimulations = [this] { endSessionRequested = true; };
  resultsHooks.StopSpectations = [this] {
    if (rounds) rounds->Rules().StopSpectations();
  };
  resultsHooks.CloseAllCoreViews = [this] {
    if (rounds) rounds->Rules().CloseAllCoreViews();
  };
  CoreResultsView::Create(*canvas, tweens, std::move(resultsHooks));
  canvas->Emplace<FloaterManager>(tweens, seed);

  MainMenuHooks menuHooks;
  if (!mapPreviews) {
    mapPreviews = std::make_unique<MapPreviewPainter>(*content, matchTemplate);
    MapPreviewImage::SetMapPainter([this](lattice::app::Painter& target, std::string_view scene) {
      return mapPreviews->Paint(target, scene);
    });
  }
  // The trophy road, its unlock pop-up and the character screen, behind the main menu's buttons.
  AddProgressionScreens(
      *canvas, tweens, [this] { return content->Assets.get(); }, menuHooks);
  menuHooks.ShowSearching = [this] { StartQuickMatch(); };
  if (options.Online) {
    SearchingPlayersView::Create(*canvas, tweens, SearchingHooksOfTheApp());
    menuHooks.ShowSearching = [] { SearchingPlayersView::ShowScreen(); };
    // The custom-game button opens the manual lobby.
    LobbyScreens::Create(*canvas, LobbyHooksOfTheApp());
    menuHooks.ShowRelayUI = [] { LobbyScreens::Open(); };
  }
  menuHooks.ShowNameScreen = [] { SetNameView::ShowScreen(); };
  menuHooks.ShowCheats = [] { CheatView::ShowScreen(); };
  MainMenuView& menu = MainMenuView::Create(*canvas, tweens, std::move(menuHooks), options.DevelopmentBuild);
  menu.SetSiblingIndex(MatchView::Instance() != nullptr ? MatchView::Instance()->SiblingIndex() + 1 : 0);
}

// The relay a quick match or the lobby plays on (the one inside the game unless a server is named), with
// the build's commit for the matchmaking version; none, and the error on screen, when it cannot run.
std::optional<NetworkingSettings> GameApp::RelayNetworking(std::string_view purpose) {
  std::string problem;
  const std::optional<RelayEndpoint> endpoint =
      ResolveRelayEndpoint(options.RelayServer, embeddedRelay, &problem);
  if (!endpoint) {
    spdlog::error("{}: no relay to play on: {}", purpose, problem);
    ShowError(*canvas, tweens, "Error", problem, [this] { ShowMainMenu(); });
    return std::nullopt;
  }
  spdlog::info("{}: playing on {}:{}{}", purpose, endpoint->Host, endpoint->Port,
               endpoint->Embedded ? " (the relay inside the game)" : "");
  NetworkingSettings networking;
  networking.Host = endpoint->Host;
  networking.Port = endpoint->Port;
  if (const auto* environments = Foundry::Proto::EnvironmentConfigurationManager::Instance().Configurations())
    networking.CommitHash = environments->CommitHash;
  return networking;
}

// What a relay match needs of this game: its content, data and simulation, the local input.
QuickMatchWorld GameApp::RelayWorld() {
  return GameQuickMatchWorld(*content, GameSettings::Instance(), *Foundry::Proto::ProtoData::Instance(),
                             [this] { return localInput->PollWire(); });
}

// The quick match through the relay: the search screen's hooks.
SearchingHooks GameApp::SearchingHooksOfTheApp() {
  SearchingHooks hooks;
  hooks.ShutDownSession = [this] { EndSession(); };
  hooks.MakeQuickMatch = [this]() -> std::unique_ptr<QuickMatch> {
    std::optional<NetworkingSettings> networking = RelayNetworking("match");
    if (!networking) return nullptr;
    return std::make_unique<QuickMatch>(UIMain::Client, RelayWorld(), *networking);
  };
  hooks.MatchStarting = [this](QuickMatch& search) {
    AdoptNetworkedSession(search.TakeSession(), [] {
      if (SearchingPlayersView* view = SearchingPlayersView::Instance()) view->OnCoreGameEntered();
    });
  };
  hooks.ShowMainMenu = [this] { ShowMainMenu(); };
  hooks.HideMainMenu = [] { MainMenuView::HideScreen(); };
  hooks.ShowGame = [] {
    MainMenuView::HideScreen();
    MatchView::ShowScreen();
  };
  hooks.MatchMusic = [] { Foundry::Proto::MetaAudioManager::Instance().PlayCoreMusic(); };
  return hooks;
}

void GameApp::AdoptNetworkedSession(std::unique_ptr<QuickMatchSession> started,
                                    std::function<void()> entered) {
  if (!started) return;
  PrepareForMatch();
  auto networked = std::make_unique<NetworkedMatchSession>(std::move(started));
  networked->OnGameEntered = [this, entered = std::move(entered)] {
    AttachSession(static_cast<uint32_t>(options.Match.Seed) + matchesStarted);
    if (entered) entered();
    OnCoreGameEntered();
  };
  session = std::move(networked);
  ++matchesStarted;
  const PlayerModel& profile = PlayerModel::Instance();
  variant = !profile.TutorialDone       ? MatchVariant::Tutorial
            : !profile.FirstMatchPlayed ? MatchVariant::FirstMatch
                                        : MatchVariant::Regular;
  hudSetUp = false;
}

// The manual lobby through the relay: its screens' hooks.
LobbyHooks GameApp::LobbyHooksOfTheApp() {
  LobbyHooks hooks;
  hooks.MakeLobby = [this]() -> std::unique_ptr<CustomLobby> {
    std::optional<NetworkingSettings> networking = RelayNetworking("lobby");
    if (!networking) return nullptr;
    // A rejoin goes on from the last verified frame of the match this client played, if it still runs.
    lattice::KeptFrame kept;
    if (auto* networked = dynamic_cast<NetworkedMatchSession*>(session.get()))
      kept = networked->Session().KeepFrame();
    EndSession();  // its relay client is about to be replaced
    LobbyAssets assets;
    assets.PrivateAppVersion = networking->CommitHash;
    auto lobby = std::make_unique<CustomLobby>(UIMain::Client, RelayWorld(), *networking, assets);
    lobby->KeptFrame = [kept = std::move(kept)] { return kept; };
    return lobby;
  };
  hooks.MatchStarting = [this](CustomLobby& lobby) {
    Foundry::Proto::MetaAudioManager::Instance().PlayCoreMusic();
    AdoptNetworkedSession(lobby.TakeSession(), [] {
      MainMenuView::HideScreen();
      MatchView::ShowScreen();
    });
  };
  hooks.ShowMainMenu = [this] { ShowMainMenu(); };
  hooks.HideMainMenu = [] { MainMenuView::HideScreen(); };
  for (const PlayerAnimationSettings& character : GameSettings::Instance().PlayerAnimationSettings)
    hooks.Skins.push_back(character.Id);
  hooks.Version = std::string(lattice::cli::Version());
  return hooks;
}

void GameApp::ShowMainMenu() {
  MatchView::HideScreen();
  if (rounds) rounds->Rules().CloseAllCoreViews();
  MainMenuView::ShowScreen();
}

void GameApp::StartQuickMatch() {
  quickMatchRequested = true;
}

void GameApp::RunFlowRequests() {
  if (leaveRequested) {
    leaveRequested = false;
    if (!resultsShown) {
      endSessionRequested = true;
      ShowMainMenu();
    }
  }
  if (endSessionRequested) {
    endSessionRequested = false;
    EndSession();
    variant.reset();
    decidedAtFrame.reset();
  }
  if (!quickMatchRequested) return;
  quickMatchRequested = false;
  const PlayerModel& profile = PlayerModel::Instance();
  MatchPlanInputs inputs;
  inputs.Profile = &profile;
  inputs.Assets = content->Assets.get();
  inputs.Data = Foundry::Proto::ProtoData::Instance();
  try {
    for (const std::string& scene : GameSettings::Instance().FirstRunMaps())
      inputs.FirstRunMaps.push_back(scene);
  } catch (const std::exception& problem) {
    spdlog::warn("match: no first-run maps ({}): playing the default ones", problem.what());
  }
  inputs.Template = matchTemplate;
  inputs.Seed =
      options.FakeClock ? static_cast<uint32_t>(options.Match.Seed) + matchesStarted : std::random_device{}();
  StartPlannedMatch(PlanLocalMatch(inputs));
}

bool GameApp::StartPlannedMatch(const MatchPlan& plan) {
  std::string error;
  std::string maps;
  for (const std::string& map : plan.Setup.Maps)
    maps += (maps.empty() ? "" : ", ") + map;
  spdlog::info("match: starting the {} on {}", VariantName(plan.Variant),
               maps.empty() ? "the default maps" : maps);
  if (!StartMatch(plan.Setup, plan.Template, &error)) {
    spdlog::error("match: the {} cannot start: {}", VariantName(plan.Variant), error);
    ShowError(*canvas, tweens, "Error", error, [this] { ShowMainMenu(); });
    return false;
  }
  ++matchesStarted;
  variant = plan.Variant;
  hudSetUp = false;
  MainMenuView::HideScreen();
  MatchView::ShowScreen();
  return true;
}

void GameApp::OnCoreGameEntered() {
  if (variant != MatchVariant::FirstMatch) return;
  PlayerModel& profile = PlayerModel::Instance();
  if (profile.TutorialDone && !profile.FirstMatchPlayed) {
    profile.FirstMatchPlayed = true;  // leaving the first match counts as having played it
    SaveProfile("the first match");
  }
}

void GameApp::ShowResults() {
  resultsShown = true;
  const LocalResult result = localResult.value_or(LocalResult{});
  spdlog::info("match: your match is over in position {}", result.Position);
  CoreResultsView* view = CoreResultsView::Instance();
  if (view == nullptr) {
    endSessionRequested = true;
    ShowMainMenu();
    return;
  }
  MatchView::HideScreen();
  const uint64_t entityRef = (static_cast<uint64_t>(static_cast<uint32_t>(result.Entity.Version)) << 32) |
                             static_cast<uint32_t>(result.Entity.Index);
  view->StartShow(entityRef, result.Position);
  // The tutorial's end shows no results: the main menu is already on, the match can go.
  if (!CoreResultsView::IsScreenVisible()) endSessionRequested = true;
}

}  // namespace client
