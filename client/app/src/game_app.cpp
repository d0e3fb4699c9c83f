/*
 * Builds the client from its content and the platform, then plays one match session at a time
 * through callbacks set on the app loop. Simulation events reach the screens through the hub,
 * which is attached to the current session's runner and detached before that session is destroyed.
 * In the menus' flow a screen leaves a match by setting a request flag, acted on at the start of a
 * later session step, so a session is not destroyed inside its own callback. A direct run shares
 * the same code but quits after its match; options.StartAtMenus tells the two apart.
 */
#include "client/app/game_app.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "client/app/debug_menu_items.h"
#include "client/app/proto_loader_view.h"
#include "client/app/reloader.h"
#include "client/app/startup_sequence.h"
#include "client/lobby/message_boxes.h"
#include "client/lobby/ui_main.h"
#include "client/match/map_preview.h"
#include "client/match/match_view.h"
#include "client/match/round_views.h"
#include "client/menus/core_results_view.h"
#include "client/menus/map_preview_image.h"
#include "client/meta/game_settings.h"
#include "client/meta/player_model.h"
#include "client/meta/profile_save.h"
#include "engine/app/preference_store.h"
#include "engine/app/sdl/sdl_painter.h"
#include "engine/app/sdl/sdl_platform.h"
#include "engine/app/sdl/sprite_registry.h"
#include "engine/app/ui/theme.h"
#include "engine/app/web_requests.h"
#include "engine/cli/cli.h"
#include "framework/data/environment_configuration.h"
#include "framework/data/singleton.h"
#include "framework/services/analytics/analytics_provider_beacon.h"
#include "framework/services/analytics/crash_reporter.h"
#include "framework/services/audio/game_audio.h"
#include "framework/services/debug/debug_menu.h"
#include "framework/services/debug/debug_overlay.h"
#include "framework/services/debug/hud_profiler.h"
#include "simulation/rules/finish_system.h"

namespace client {

namespace {

// Relative to the content root. The match template, the menus' settings and the qualified list's
// characters are each read from it separately.
constexpr const char* SETTINGS_FILE = "settings/GameSettings.json";
// Counted in loop frames, so it is three seconds at 60 frames a second: a direct run decided at
// frame 1000 quits at frame 1180.
constexpr uint64_t FRAMES_ON_THE_RESULT = 180;  // three seconds on the final picture before ending
// The menus' flow: the round views hand over to the results after their banner; should they not, the
// results come this long after the local player's match ended.
constexpr uint64_t FRAMES_BEFORE_RESULTS = 600;
// A match decided for everybody (the development shortcut that finishes it) shows its banner this long.
constexpr uint64_t FRAMES_AFTER_DECIDED = 120;

}  // namespace

// The order matters: the painter needs the platform's renderer and the sprites, the automation
// needs the canvas and the loop's input, and start-up comes near the end because it uses the
// loop's scheduler and puts screens on the canvas. Returning null destroys a half-built app, so
// the destructor must cope with members that are still unset.
std::unique_ptr<GameApp> GameApp::Create(const GameOptions& options, std::string* error, bool* badMatch) {
  // Cleared first, so that a content or window failure, which also returns null, is not taken for
  // a bad match.
  if (badMatch != nullptr) *badMatch = false;
  std::unique_ptr<GameApp> app(new GameApp());
  app->options = options;

  const std::filesystem::path root = options.ContentRoot;
  app->content = std::make_unique<content::LoadedContent>(content::LoadContent(root));
  for (const std::string& problem : app->content->Errors)
    spdlog::error("content: {}", problem);
  if (!app->content->Ok()) {
    *error = "the content in " + root.string() + " does not load (see the log)";
    return nullptr;
  }
  // Problems in the match template do not stop the game; it goes on with the template as the
  // reader left it.
  for (const std::string& problem : content::ReadMatchTemplate(root / SETTINGS_FILE, app->matchTemplate))
    spdlog::warn("settings: {}", problem);

  lattice::app::PlatformOptions platformOptions;
  platformOptions.Width = options.Width;
  platformOptions.Height = options.Height;
  platformOptions.Hidden = options.Hidden;
  platformOptions.SimulatedInsets = options.SimulatedInsets;
  platformOptions.MouseAsPointer = true;
  app->platform = lattice::app::SdlPlatform::Open(platformOptions, error);
  if (!app->platform) return nullptr;
  app->sprites = std::make_unique<lattice::app::SpriteRegistry>(app->platform->Renderer());
  const int artFiles = app->sprites->AddFolder(root / "art");
  spdlog::info("art: {} sprites from {}", artFiles, (root / "art").string());
  app->painter = std::make_unique<lattice::app::SdlPainter>(app->platform->Renderer(), app->sprites.get());
  app->platform->SetPainter(app->painter.get());

  // Mute gives a silent audio object instead of a null pointer, so the loop's steps can call audio
  // without a check.
  app->audio = options.Mute ? Foundry::Proto::GameAudio::Silent(root) : Foundry::Proto::GameAudio::Open(root);
  SetUiClickSound(
      [] { Foundry::Proto::MetaAudioManager::Instance().PlaySFX(Foundry::Proto::AudioClipType::UIClick); });

  if (options.FakeClock) {
    app->time = std::make_unique<lattice::app::FakeTimeSource>();
  } else {
    app->time = std::make_unique<lattice::app::SystemTimeSource>();
  }
  // The loop starts with empty steps. WireSteps fills them in once the objects they call exist.
  app->loop = std::make_unique<lattice::app::AppLoop>(*app->platform, *app->time, lattice::app::LoopSteps{});
  app->canvas = std::make_unique<lattice::app::ui::Canvas>("Canvas");
  // The first size and safe area are set by hand; later changes come in through the resize event
  // in WireSteps.
  app->canvas->SetScreenSize(app->platform->ScreenSize());
  app->canvas->SetPlatformSafeArea(app->platform->SafeArea());
  app->automation = std::make_unique<lattice::app::ui::Automation>(*app->canvas, app->loop->Input());
  app->localInput = std::make_unique<LocalInput>(app->loop->Input(), options.DevelopmentBuild);
  // The hub lives as long as the app, not the session, so this subscription carries over from
  // match to match until PrepareForMatch replaces localInput.
  app->localInput->SubscribeDebugWrites(app->hub);

  // A file that cannot be opened skips this block without a message from here, and one that does
  // not parse throws and is logged. In both cases the game goes on without the catalogue.
  try {
    std::string settingsText;
    if (auto file = std::ifstream(root / SETTINGS_FILE)) {
      settingsText.assign(std::istreambuf_iterator<char>(file), {});
      auto settings = GameSettings::FromJson(settingsText);
      app->world.SetCatalogue(settings->PlayerAnimationSettings);
      std::vector<SkinFrames> skins;
      // An animation without pictures counts as one frame, so no count handed to the views is
      // zero: 0 idle pictures give 1, 6 give 6.
      for (const PlayerAnimationSettings& character : settings->PlayerAnimationSettings)
        skins.push_back({character.Id, std::max<size_t>(1, character.Idle.size()),
                         std::max<size_t>(1, character.Running.size()),
                         std::max<size_t>(1, character.Jump.size()),
                         std::max<size_t>(1, character.Fall.size())});
      app->views.SetCatalogue(std::move(skins));
      // The move gives the settings away, so it comes after the last line that reads them.
      GameSettings::SetInstance(std::move(settings));  // the menus' catalogue and first-run maps
    }
  } catch (const std::exception& problem) {
    spdlog::warn("settings: the character catalogue does not load ({}): characters draw as placeholders",
                 problem.what());
  }

  MatchView& matchView = MatchView::Create(*app->canvas, app->loop->Input());
  // The match view holds the object; controllerSwitch is a plain pointer to it, null in release
  // builds. The session is fetched through a callback because it changes with each match.
  if (options.DevelopmentBuild) {
    GameApp* owner = app.get();
    app->controllerSwitch = &matchView.Emplace<ChangeMovementSystem>(
        app->loop->Input(), [owner]() -> MatchSession* { return owner->Session(); });
  }
  app->AttachRoundViews();
  GameApp* self = app.get();
  // The handles are kept in results, which is declared after the hub and so is destroyed before
  // it. Qualifying and elimination have two subscriptions each: one records the app's result, the
  // other updates the HUD.
  self->results.push_back(self->hub.Subscribe<game::EventPlayerQualified>(
      [self](const game::EventPlayerQualified& e, const lattice::EventInfo&) {
        self->OnResult(e.PlayerEntity, e.PlayerRef.Index, e.Position, true);
      }));
  self->results.push_back(self->hub.Subscribe<game::EventPlayerEliminated>(
      [self](const game::EventPlayerEliminated& e, const lattice::EventInfo&) {
        self->OnResult(e.PlayerEntity, e.PlayerRef.Index, e.Position, false);
      }));
  // The match view is looked up when the event arrives, not captured, so an event without a view
  // is passed over.
  self->results.push_back(self->hub.Subscribe<game::EventPlayerQualified>(
      [](const game::EventPlayerQualified&, const lattice::EventInfo&) {
        if (MatchView* view = MatchView::Instance()) view->Game().OnPlayerQualified();
      }));
  self->results.push_back(self->hub.Subscribe<game::EventPlayerEliminated>(
      [](const game::EventPlayerEliminated&, const lattice::EventInfo&) {
        if (MatchView* view = MatchView::Instance()) view->Game().OnPlayerEliminated();
      }));
  self->results.push_back(self->hub.Subscribe<game::EventMatchStartCounter>(
      [self](const game::EventMatchStartCounter& e, const lattice::EventInfo&) {
        MatchView* view = MatchView::Instance();
        if (view == nullptr || !self->HasFrame()) return;
        // View(true) is the predicted frame and View(false) the verified one, here and below. The
        // frame is a local object, so the pointer passed on is good for this call alone.
        lattice::SimFrame predicted = self->session->Runner()->View(true);
        view->OnMatchStartCounter(e.CounterValue, &predicted, true);
      }));
  self->results.push_back(self->hub.Subscribe<game::EventMapChanged>(
      [self](const game::EventMapChanged&, const lattice::EventInfo&) {
        if (MatchView* view = MatchView::Instance()) {
          view->Progress().OnMapChanged();
          self->SetupHud();
        }
      }));
  self->results.push_back(self->hub.Subscribe<game::EventCoreGameEntered>(
      [self](const game::EventCoreGameEntered&, const lattice::EventInfo&) {
        if (MatchView* view = MatchView::Instance()) {
          view->Progress().OnCoreGameEntered();
          self->SetupHud();
        }
        self->OnCoreGameEntered();
      }));
  // Needs the match view made above, since the hooks are set on that view's connection.
  app->WireMatchConnection();
  app->SetupDebugOverlay();
  app->WireSteps();
  if (!options.Script.empty()) {
    ScriptHost host;
    host.Automation = app->automation.get();
    host.Input = &app->loop->Input();
    host.SaveScreenshot = [self](const std::string& file, std::string* problem) {
      return self->SaveScreenshot(file, problem);
    };
    // The code goes to the loop, but Run reports the runner's own exit code in a scripted run,
    // unless exitCode is already set.
    host.Quit = [self](int code) { self->loop->RequestQuit(code); };
    app->script = std::make_unique<ScriptRunner>(options.Script, std::move(host));
  }
  // The app is returned even though start-up failed, because the pop-up needs a running loop to be
  // seen and dismissed.
  if (!app->RunStartup()) return app;    // the error pop-up is on screen until the window is closed
  if (options.StartAtMenus) return app;  // the start-up sequence opened the menus
  // Of the failures that return null, this is the one reported as a bad match.
  if (!app->StartLocalMatch(options.Match, error)) {
    if (badMatch != nullptr) *badMatch = true;
    return nullptr;
  }
  return app;
}

// The explicit resets are needed because tweens and hub are declared after canvas: left to the
// implicit order, they would be destroyed before the screens that use them. This also runs for an
// app that Create gave up on, hence the checks on preferences and canvas.
GameApp::~GameApp() {
  EndSession();
  // The map painter, the reload hooks and the click sound are held outside the app. They are
  // emptied here and below so that nothing calls into a destroyed app.
  MapPreviewImage::SetMapPainter({});
  Reloader::ClearHooks();
  // What lives until the next reload (the debug menu) holds hooks into this app: it goes with it.
  Foundry::Proto::DontDestroyOnLoad::DestroyMarkedObjects();
  debugOverlay.reset();
  // Shut down while web and the loop still exist, since Configure was given plain pointers to the
  // web requests and the scheduler.
  if (Foundry::Proto::AnalyticsProviderBeacon::HasInstance())
    Foundry::Proto::AnalyticsProviderBeacon::Instance().Shutdown();
  // Null when Create failed before start-up. The current store is withdrawn only while it is this
  // app's, so a store set by someone else stays in place.
  if (preferences) {
    preferences->Save();
    if (lattice::PreferenceStore::HasCurrent() && &lattice::PreferenceStore::Current() == preferences.get())
      lattice::PreferenceStore::SetCurrent(nullptr);
  }
  rounds.reset();              // its screens and subscriptions before the canvas and the hub
  if (canvas) canvas.reset();  // screens (and their tweens' targets) go before the tween manager
  tweens.KillAll();
  SetUiClickSound({});
  audio.reset();  // the sound device closes before the window and SDL
}

// Called once, from Create. The web requests and preferences made here outlast a reload, which
// runs the start-up sequence again but not this method.
bool GameApp::RunStartup() {
  lattice::Scheduler& frames = loop->Coroutines();
  web = std::make_unique<lattice::WebRequests>(&frames);
  // Headless runs keep nothing (an in-memory store and a private temporary queue) unless they are given
  // a data folder: scripted runs of the whole game start from a fresh one and read it afterwards.
  const char* dataEnvironment = std::getenv("LATTICE_DATA_DIR");
  // An environment variable that is set but empty counts as not given.
  const bool dataFolderGiven =
      !options.DataDirectory.empty() || (dataEnvironment != nullptr && *dataEnvironment != '\0');
  // Hidden and FakeClock together without a folder give false. Either of them alone, or both with
  // a data folder, gives true.
  const bool keepsData = !(options.Hidden && options.FakeClock) || dataFolderGiven;
  const std::filesystem::path dataFolder =
      lattice::ResolveDataDirectory("lattice-party", options.DataDirectory);
  if (keepsData) {
    std::string problem;
    preferences = lattice::PreferenceStore::Open(dataFolder / lattice::PreferenceStore::FILE_NAME, &problem);
    if (!preferences) spdlog::error("preferences: {} (nothing is kept this run)", problem);
  }
  // Covers both a run that keeps nothing and a store that did not open, so preferences is set from
  // here on. After a failed open keepsData stays true, and crash reports and the analytics queue
  // still use the folder.
  if (!preferences) preferences = lattice::PreferenceStore::InMemory();
  lattice::PreferenceStore::SetCurrent(preferences.get());

  if (keepsData) {
    const auto* environments = Foundry::Proto::EnvironmentConfigurationManager::Instance().Configurations();
    std::string version(lattice::cli::Version());
    // A version 1.2 with the hash ab12 is reported as "1.2 commit ab12"; without a hash it stays
    // "1.2".
    if (environments != nullptr && !environments->CommitHash.empty())
      version += " commit " + environments->CommitHash;
    Foundry::Proto::CrashReporter::Install({dataFolder / Foundry::Proto::CrashReporter::FILE_NAME,
                                            environments != nullptr ? environments->BuildCode : 0, version});
  }

  Foundry::Proto::AnalyticsProviderBeacon::Settings analytics;
  if (const auto* active = Foundry::Proto::EnvironmentConfigurationManager::Instance().ActiveConfiguration())
    analytics.CollectorUrl = active->AnalyticsCollectorUrl;
  if (keepsData) analytics.QueueFile = dataFolder / Foundry::Proto::AnalyticsQueue::FILE_NAME;
  Foundry::Proto::AnalyticsProviderBeacon::Instance().Configure(analytics, web.get(), &frames);

  StartupHooks hooks;
  hooks.Scheduler = &frames;
  hooks.Web = web.get();
  hooks.SetTargetFrameRate = [this](int fps) { loop->SetFramesPerSecond(fps); };
  const auto* active = Foundry::Proto::EnvironmentConfigurationManager::Instance().ActiveConfiguration();
  // Made before the hooks can run, because they reach the loader screen through static calls.
  ProtoLoader::Create(*canvas, tweens, active != nullptr && active->HideStartupTitle);
  hooks.ShowTitle = [](std::string_view title, std::string_view version) {
    spdlog::info("startup: {} (build {})", title, version);
    ProtoLoader::ShowTitle(title, version);
  };
  hooks.CreateDebugMenu = [this] {
    if (!debugOverlay) return;  // release builds, or no ImGui on this window: nothing would draw it
    // The menu can switch the canvas's input off and on, so that clicks meant for the menu do not
    // also reach the screens below it.
    Foundry::Proto::DebugMenu::Create(
        true, Foundry::Proto::DebugMenuRegistry::Global(),
        {.SetInterfaceDispatch = [this](bool enabled) { canvas->SetInputEnabled(enabled); }});
  };
  hooks.OpenFirstScene = [this](std::string_view scene) {
    spdlog::info("startup: opening {}", scene.empty() ? std::string_view("the game") : scene);
    ProtoLoader::Finish();
    // A direct run opens nothing here: Create starts its match once the sequence is done, and
    // RunStartupAgain replaces this hook for a reload.
    if (options.StartAtMenus) OpenMenus();
  };
  hooks.ShowFailure = [this](std::string_view title, std::string_view message) {
    ProtoLoader::ShowStatus("");  // the title stays behind the error, no longer loading
    // WireMatchConnection normally made the pop-up already; a second one is not created.
    if (ErrorPopup::Instance() == nullptr) ErrorPopup::Create(*canvas, tweens);
    ErrorPopup::Setup(title, message, [this] { loop->RequestQuit(1); });
    ErrorPopup::ShowScreen();
    // Set at once and not just by the button, so closing the window or pressing Escape also ends
    // the run with 1.
    exitCode = 1;
  };
  // A copy is kept before the hooks are moved into the sequence, since a reload needs them again.
  startupHooks = hooks;
  Reloader::SetHooks({&frames, [this] { OpenEmptyScene(); }, [this] { return RunStartupAgain(); }});
  // The loop is not running yet, so the scheduler is driven here until the sequence ends. A reload
  // awaits the same sequence inside the running loop instead.
  return frames.RunUntilDone(RunStartupSequence(std::move(hooks)));
}

// The match screen's answers to the end of the connection: the main menu of the flow, or the end of a
// direct run.
void GameApp::WireMatchConnection() {
  if (UIDialog::Instance() == nullptr) UIDialog::Create(*canvas);
  if (ErrorPopup::Instance() == nullptr) ErrorPopup::Create(*canvas, tweens);
  MatchConnection::Hooks hooks;
  hooks.Session = [this]() -> MatchSession* { return session.get(); };
  // The session is stopped but not destroyed, so its last picture can stay on screen. The flag
  // keeps AdvanceSession from stepping it until EndSession clears it.
  hooks.ShutdownSessions = [this] {
    if (!session) return;
    session->Shutdown();
    sessionShutDown = true;
  };
  hooks.HideMatchScreen = [] { MatchView::HideScreen(); };
  hooks.ShowMainMenu = [this] {
    spdlog::info("match: back to the main menu");
    if (options.StartAtMenus) {
      endSessionRequested = true;  // ended outside the connection's callback, at the next session step
      ShowMainMenu();
      return;
    }
    // A direct run has no menu to go back to, so the session goes now and the loop ends with the
    // code gathered so far.
    EndSession();
    loop->RequestQuit(exitCode);
  };
  if (MatchView* view = MatchView::Instance()) view->Connection().SetHooks(std::move(hooks));
}

// The reload's empty scene: the match and every pop-up go (the preference store and services stay).
void GameApp::OpenEmptyScene() {
  EndSession();
  ErrorPopup::HideScreen();
}

// The start-up scene again, inside the running loop; its first scene is the menus (made anew), or the
// local match of a direct run.
lattice::Task<void> GameApp::RunStartupAgain() {
  ProtoLoader::ShowScreen();
  // The first start's hooks serve again with one replaced: the first scene must now start a direct
  // run's match itself, as Create is not there to do it.
  StartupHooks hooks = startupHooks;
  hooks.OpenFirstScene = [this](std::string_view) {
    ProtoLoader::Finish();
    if (options.StartAtMenus) {
      OpenMenus();
      return;
    }
    std::string problem;
    // A match that does not start is logged, and the app runs on without a session.
    if (!StartLocalMatch(options.Match, &problem)) spdlog::error("reload: {}", problem);
  };
  co_await RunStartupSequence(std::move(hooks));
}

// Development builds: the debug menu (made by start-up), the profiler overlay and the log console.
void GameApp::SetupDebugOverlay() {
  if (!options.DevelopmentBuild) return;
  // The registry is global and outlasts the app, so the static keeps a second app in the same
  // process from adding the entries twice.
  static const bool registered = [] {
    RegisterGameDebugMenuItems(Foundry::Proto::DebugMenuRegistry::Global());
    return true;
  }();
  (void)registered;
  std::string problem;
  debugOverlay = Foundry::Proto::DebugOverlay::Create(*platform, &problem);
  // The pointer stays null then; the code that makes the menu, updates the overlay and paints it
  // checks for that.
  if (!debugOverlay) {
    spdlog::warn("debug overlay: {} (no debug menu this run)", problem);
    return;
  }
  const auto* active = Foundry::Proto::EnvironmentConfigurationManager::Instance().ActiveConfiguration();
  // Without an active environment the console stays hidden, as it does when the window is hidden.
  debugOverlay->ShowLogConsole(active != nullptr && !active->HideDebugLog && !options.Hidden);
  // Toggling flips the overlay, so it is done only while there is none; otherwise the option could
  // turn it off.
  if (options.ProfilerHud && Foundry::Proto::HudProfiler::Instance() == nullptr)
    Foundry::Proto::HudProfiler::ToggleProfilerHud();
}

bool GameApp::UpdateDebugOverlay() {
  if (!debugOverlay) return false;
  lattice::app::InputState& input = loop->Input();
  const uint64_t frame = loop->Clock().Frame();
  // Scripted runs open the menu the way a developer does: F12 pressed for one frame.
  if (options.OpenDebugMenuAtFrame != 0 && frame == options.OpenDebugMenuAtFrame)
    input.InjectKey(lattice::app::Key::F12, true);
  // For a value of 100 the key goes down in frame 100 and comes up in frame 101.
  if (options.OpenDebugMenuAtFrame != 0 && frame == options.OpenDebugMenuAtFrame + 1)
    input.InjectKey(lattice::app::Key::F12, false);
  return debugOverlay->Update(input, loop->Clock(), loop->Timers());
}

// May be called without a session. The hub lets go of the runner's events before the session that
// owns them is destroyed, and the camera is reset because it was aimed at a character that is now
// gone. decidedAtFrame and winner are left as they are; AttachSession clears them for the next
// match.
void GameApp::EndSession() {
  sessionShutDown = false;
  hub.Attach(nullptr);
  session.reset();
  views.Clear();
  follow = CameraFollow();
}

bool GameApp::StartLocalMatch(const LocalMatchSetup& setup, std::string* error) {
  return StartMatch(setup, matchTemplate, error);
}

// The last match goes, and with it the local player's result; a new session needs its own start-up
// switches, so the local input is made again once it has sent them.
void GameApp::PrepareForMatch() {
  EndSession();
  localResult.reset();
  resultsDueFrame.reset();
  resultsShown = false;
  // An input that has not sent its defaults yet is kept with its subscription.
  if (localInput->DefaultSent()) {
    localInput = std::make_unique<LocalInput>(loop->Input(), options.DevelopmentBuild);
    localInput->SubscribeDebugWrites(hub);
  }
}

// The old match ends before the new one is created, so a failure leaves the app with no session,
// not with the previous one.
bool GameApp::StartMatch(const LocalMatchSetup& setup, const game::RuntimeConfig& configTemplate,
                         std::string* error) {
  PrepareForMatch();
  std::unique_ptr<LocalMatchSession> local =
      LocalMatchSession::Create(*content, configTemplate, setup, error);
  if (!local) return false;
  // The callback looks localInput up at each poll, so it does not hold on to one particular input
  // object.
  local->SetInputPoll([this] { return localInput->PollWire(); });
  // Read before the move below, which leaves local null.
  const int32_t mapsToPlay = local->Config().MapsToPlay;
  session = std::move(local);
  AttachSession(static_cast<uint32_t>(setup.Seed));
  // Players includes the local player and is held to 1 to 20 for this line: 20 gives 19 bots, 0
  // gives none.
  spdlog::info("match: {} map(s), you against {} bots", mapsToPlay, std::clamp(setup.Players, 1, 20) - 1);
  return true;
}

// The screens, views and camera take up a session whose first frame exists.
void GameApp::AttachSession(uint32_t seed) {
  // From here on this session's events reach the subscriptions made in Create. The runner is used
  // unchecked, so it must already exist.
  hub.Attach(&session->Runner()->Events());
  views.SetLocalSlot(session->LocalSlot());
  // Bots' skins and bursts are this client's own draw; scripted runs draw from the match seed, so their
  // pictures repeat.
  views.SetSeed(options.FakeClock ? seed : std::random_device{}());
  follow.offset = {0, 1.5f};
  follow.focusRadius = 1.5f;
  views.OnBound = [this](CharacterView& view) { follow.SetTarget(view.Current); };
  // Must be cleared for a new match: while it is set, AdvanceSession does not step the session.
  decidedAtFrame.reset();
  winner.clear();
  if (MatchView* view = MatchView::Instance()) {
    view->Connection().OnSessionStarted();
    // The empty text replaces the winner's banner of the match before.
    view->ShowBanner({}, {});
    view->Progress().OnCoreGameEntered();
    view->Game().ShowUI();
    SetupHud();
  }
  if (rounds) rounds->OnSessionStarted();
  Foundry::Proto::MetaAudioManager::Instance().PlayCoreMusic();
}

namespace {

// An active bot's own nickname comes first, then the name in the linked player's data, and
// "someone" when neither is there. The result is a copy that does not depend on the frame.
std::string NameOf(lattice::SimFrame& frame, lattice::EntityHandle entity) {
  if (const auto* bot = frame.TryGet<game::Bot>(entity); bot != nullptr && bot->IsActive)
    return std::string(bot->NickName.View());
  if (const auto* link = frame.TryGet<game::PlayerLink>(entity)) {
    if (const auto* player = frame.GetPlayerData<game::RuntimePlayer>(link->Id); player && player->NickName)
      return *player->NickName;
  }
  return "someone";
}

}  // namespace

// Position 1 on the last map wins the match; the local player also hears of each of its own results.
void GameApp::OnResult(lattice::EntityHandle entity, int32_t slot, int position, bool qualified) {
  if (!HasFrame()) return;
  // Results are judged on the verified frame, so a wrong prediction about the last map cannot end
  // the local player's match.
  lattice::SimFrame frame = session->Runner()->View(false);
  // With four maps, placing third on the first map leaves localResult empty, while going out there
  // in position 12 sets it, and so does placing third on the fourth map. Once set, it is not
  // overwritten here.
  const bool local = slot == session->LocalSlot();
  // The local player's match is over when it is out, or when it placed on the last map.
  if (local && !localResult && (!qualified || game::FinishSystem::IsLastMap(frame)))
    localResult = LocalResult{entity, position};
  if (position == 1 && game::FinishSystem::IsLastMap(frame)) {
    // The word "you" is also a marker: AdvanceSession compares the winner with it to choose the
    // banner's wording.
    winner = local ? "you" : NameOf(frame, entity);
    spdlog::info("match: {} won the match", winner);
  } else if (local) {
    if (qualified) {
      spdlog::info("match: you qualified in position {}", position);
    } else {
      spdlog::info("match: you are out, in position {}", position);
    }
  }
}

// The callbacks read the app's members when they run, so they go on working when a match replaces
// the session or the local input.
void GameApp::WireSteps() {
  lattice::app::LoopSteps& steps = loop->Steps();
  steps.OnPlatformEvents = [this](const lattice::app::PlatformEvents& events) {
    if (events.Resized) {
      canvas->SetScreenSize(platform->ScreenSize());
      canvas->SetPlatformSafeArea(platform->SafeArea());
    }
    if (events.WentToBackground) {
      spdlog::info("app: in the background");
      audio->PauseAll();  // nothing is lost: the match goes on, the sound waits
    }
    if (events.CameToForeground) {
      spdlog::info("app: back in the foreground");
      audio->ResumeAll();
    }
    // Comes before the Escape check, which must know whether the debug menu is using the input;
    // otherwise closing the menu with Escape could also end the game.
    const bool debugMenuInUse = UpdateDebugOverlay();
    if (loop->Input().KeyDown(lattice::app::Key::Escape) && !debugMenuInUse) loop->RequestQuit(0);
    if (script) script->BeginFrame(loop->Clock());
  };
  steps.ServiceRelay = [] {
    if (UIMain::Client) UIMain::Client->Service();  // the shared matchmaking client's callbacks
  };
  steps.AdvanceSession = [this](const lattice::app::FrameClock& clock) { AdvanceSession(clock); };
  steps.UpdateScreens = [this](const lattice::app::FrameClock& clock) {
    canvas->Dispatch(loop->Input());
    canvas->Update(clock);
    platform->SetTextInput(canvas->Selection() !=
                           nullptr);  // the on-screen keyboard while a field is selected
    localInput->Update(session.get());
    // Before the HUD, which looks up characters and the local player's entity in these views.
    UpdateViews(clock);
    UpdateHud();
    if (controllerSwitch != nullptr) controllerSwitch->Update();
    audio->Update(clock.UnscaledDeltaTime());
  };
  steps.AdvanceTweens = [this](const lattice::app::FrameClock& clock) { tweens.Update(clock); };
  steps.Layout = [this] { canvas->Layout(*painter); };
  steps.PaintWorld = [this](lattice::app::Painter& target) {
    // Done even without a session: PaintWorld then returns early, but the UI is still painted in
    // this frame.
    painter->BeginFrame();
    PaintWorld(target);
  };
  steps.PaintUi = [this](lattice::app::Painter& target) {
    canvas->PaintTree(target);
    if (debugOverlay)  // the developer layer over everything
      debugOverlay->Paint(loop->Input(), static_cast<float>(loop->Clock().UnscaledDeltaTime()),
                          platform->ScreenSize());
  };
  if (options.PaintOnlyScreenshots)
    steps.ShouldPaint = [this](uint64_t frame) {
      // A picture can be asked for by frame number or by a script step; either is enough.
      return options.Screenshots.count(frame) != 0 || (script && script->WantsPicture());
    };
  steps.AfterPresent = [this](uint64_t frame) {
    if (script) script->AfterPresent();
    if (auto shot = options.Screenshots.find(frame); shot != options.Screenshots.end()) {
      std::string problem;
      if (!SaveScreenshot(shot->second, &problem)) {
        spdlog::error("screenshot: {}", problem);
        // Set along with the loop's code because a scripted run does not return the loop's code,
        // and an earlier quit request may carry another one.
        exitCode = 1;
        loop->RequestQuit(1);
      }
    }
    if (options.LoseConnectionAtFrame != 0 && frame == options.LoseConnectionAtFrame)
      if (MatchView* view = MatchView::Instance())
        view->Connection().OnDisconnected(relay::DisconnectCause::ServerTimeout);
    // With MaxFrames at 600 the run ends after frame 600 is shown; zero or less sets no limit.
    if (options.MaxFrames > 0 && static_cast<int64_t>(frame) >= options.MaxFrames)
      loop->RequestQuit(exitCode);
    // decidedAtFrame is also set when the round views leave a direct match, so that ends the run
    // after the same wait.
    if (!options.StartAtMenus && decidedAtFrame && frame >= *decidedAtFrame + FRAMES_ON_THE_RESULT)
      loop->RequestQuit(exitCode);
  };
}

namespace {
// A runner that is null or not running counts as undecided. The verified frame is asked, so a
// mispredicted finish does not stop the match.
bool IsMatchDecided(lattice::SessionRunner* runner) {
  if (runner == nullptr || !runner->IsRunning()) return false;
  lattice::SimFrame verified = runner->View(false);
  return game::FinishSystem::IsMatchDecided(verified);
}
}  // namespace

// Requests run first, so a session that they end or start is settled before anything is stepped.
// The results check stands before the early return because the results may fall due after the
// match was decided or shut down.
void GameApp::AdvanceSession(const lattice::app::FrameClock& clock) {
  RunFlowRequests();
  if (options.StartAtMenus && resultsDueFrame && !resultsShown && clock.Frame() >= *resultsDueFrame)
    ShowResults();
  if (!session || decidedAtFrame || sessionShutDown) return;
  if (!session->Advance(clock)) {
    if (sessionShutDown) return;  // left during the step (a round view's hand-over)
    spdlog::error("match: the session stopped: {}", session->Failure());
    exitCode = 1;
    loop->RequestQuit(1);
    return;
  }
  if (IsMatchDecided(session->Runner())) {
    decidedAtFrame = clock.Frame();
    // The winner is empty when no first place on the last map was reported; then no banner is
    // shown.
    if (MatchView* view = MatchView::Instance(); view != nullptr && !winner.empty())
      view->ShowBanner(winner == "you" ? std::string("You won the match!") : winner + " won the match",
                       lattice::app::ui::CurrentTheme().Primary);
    spdlog::info("match: decided after {} ticks", session->Runner()->VerifiedTick());
  }
  if (options.StartAtMenus && !resultsShown) {
    // The frame's player count serves as the position, so in a match of 20 the local player is
    // given 20, with a null entity.
    if (!localResult && decidedAtFrame)  // decided without a place for the local player: the last one
      localResult = LocalResult{{}, session->Runner()->View(false).PlayerCount()};
    if (localResult) {
      // The earliest time wins. A result at frame 1000 makes the results due at 1600, and the
      // later times worked out in the next frames are ignored; a decision at frame 1200 brings
      // them forward to 1320.
      const uint64_t due = clock.Frame() + (decidedAtFrame ? FRAMES_AFTER_DECIDED : FRAMES_BEFORE_RESULTS);
      if (!resultsDueFrame || due < *resultsDueFrame) resultsDueFrame = due;
    }
  }
}

void GameApp::PaintWorld(lattice::app::Painter& target) {
  if (!HasFrame()) return;
  // The predicted frame is drawn, so the local player's input shows without waiting for the
  // verified frame to catch up.
  lattice::SimFrame frame = session->Runner()->View(true);
  MatchRenderOptions renderOptions;
  renderOptions.LocalSlot = session->LocalSlot();
  renderOptions.Views = &views;
  renderOptions.TickFraction = session->TickFraction();
  renderOptions.Follow = &follow;
  world.Draw(target, frame, renderOptions);
}

void GameApp::UpdateViews(const lattice::app::FrameClock& clock) {
  if (!HasFrame()) return;
  lattice::SimFrame verified = session->Runner()->View(false);
  lattice::SimFrame predicted = session->Runner()->View(true);
  const float seconds = static_cast<float>(clock.UnscaledDeltaTime());
  // The sounds are gathered over the whole update, so several jumps in one frame play a single
  // jump sound.
  const EntityViewLayer::Sounds sounds = views.Update(&verified, predicted, seconds);
  // Runs after the views it looks characters up in, and before CameraEntity is asked below, so a
  // change of the followed player takes effect in this frame.
  if (rounds) rounds->Update(seconds);
  auto& audioManager = Foundry::Proto::MetaAudioManager::Instance();
  if (sounds.Jump) audioManager.PlaySFX(Foundry::Proto::AudioClipType::PlayerJump);
  if (sounds.Die) audioManager.PlaySFX(Foundry::Proto::AudioClipType::PlayerDie);
  const lattice::EntityHandle followed =
      rounds ? rounds->CameraEntity(views.LocalPlayerEntity()) : views.LocalPlayerEntity();
  // When the followed entity has no view, the camera is not moved.
  if (CharacterView* target = views.Find(followed))
    follow.LateUpdate(target->Position(session->TickFraction()), seconds);
}

void GameApp::SetupHud() {
  MatchView* view = MatchView::Instance();
  if (view == nullptr || !HasFrame()) return;
  lattice::SimFrame predicted = session->Runner()->View(true);
  // An empty variant compares unequal to Tutorial, so a match without one passes true, as a first
  // or regular match does.
  view->Game().Setup(&predicted, variant != MatchVariant::Tutorial);
  // While the maximum is 0 the HUD counts as not set up, and UpdateHud tries again in the next
  // frame.
  hudSetUp = view->Game().maxCount > 0;
  view->RefreshHud();
}

void GameApp::UpdateHud() {
  MatchView* view = MatchView::Instance();
  if (view == nullptr || !HasFrame()) return;
  if (!hudSetUp) SetupHud();
  // Stays null until the views know the local player's entity, so this is tried again each frame
  // until then.
  if (PlayerProgress::LocalPlayerEntity.IsNull())
    PlayerProgress::LocalPlayerEntity = views.LocalPlayerEntity();
  lattice::SimFrame predicted = session->Runner()->View(true);
  const game::LevelConfig* level = CurrentLevel(predicted);
  if (level != nullptr) {
    // Clearing keeps the vector's storage, which the next frame fills again.
    progressAgents.clear();
    auto agents = predicted.MakeFilter<game::Agent, lattice::Transform2D>(false);
    lattice::EntityHandle entity;
    game::Agent* agent;
    lattice::Transform2D* transform;
    while (agents.Next(entity, agent, transform)) {
      const CharacterView* character = views.Find(entity);
      // Positions are fixed-point with 16 fractional bits, so a raw value of 98304 becomes 1.5. A
      // character without a view is listed with an empty name.
      progressAgents.push_back({entity, static_cast<float>(transform->Position.X.Raw) / 65536.0f,
                                agent->IsEliminated(),
                                character != nullptr ? character->NickName : std::string()});
    }
    view->Progress().Update(*level, progressAgents);
  }
  view->RefreshHud();
}

// One RoundTransitions serves match after match, so the hooks look up the session, the views and
// the match screen when they are called instead of holding on to them.
void GameApp::AttachRoundViews() {
  RoundHooks hooks;
  hooks.Runner = [this]() -> lattice::SessionRunner* { return session ? session->Runner() : nullptr; };
  // A direct run counts the tutorial as done and does not touch the profile here.
  hooks.TutorialDone = [this] { return !options.StartAtMenus || PlayerModel::Instance().TutorialDone; };
  hooks.FinishTutorial = [this] {
    if (!options.StartAtMenus) return;
    PlayerModel& profile = PlayerModel::Instance();
    // The profile is saved just the first time; playing the tutorial again changes nothing.
    if (profile.TutorialDone) return;
    profile.TutorialDone = true;
    SaveProfile("the tutorial");
  };
  hooks.Play = [](Foundry::Proto::AudioClipType type) {
    Foundry::Proto::MetaAudioManager::Instance().PlaySFX(type);
  };
  // Turns a UIGame method into a callback that finds the current match view at each call and does
  // nothing without one.
  auto hud = [](void (UIGame::*operation)()) {
    return [operation] {
      if (MatchView* view = MatchView::Instance()) (view->Game().*operation)();
    };
  };
  hooks.ShowHud = hud(&UIGame::ShowUI);
  hooks.HideHudExceptQualified = hud(&UIGame::HideUIExceptQualified);
  hooks.HideHintAndStatus = hud(&UIGame::HideHintAndStatusUI);
  hooks.LocalPlayerEntity = [this] { return views.LocalPlayerEntity(); };
  // Returns false and keeps the camera's present target when the entity has no view.
  hooks.FollowEntity = [this](lattice::EntityHandle entity) {
    CharacterView* view = views.Find(entity);
    if (view != nullptr) follow.SetTarget(view->Current);
    return view != nullptr;
  };
  hooks.FollowLocalPlayer = [this] {
    if (CharacterView* view = views.Find(views.LocalPlayerEntity())) follow.SetTarget(view->Current);
  };
  // Leaving the session: in the menus' flow it stops and stays drawable until the results end it; a
  // single match ends as a decided match does.
  hooks.Disconnect = [this] {
    if (options.StartAtMenus) {
      // A session that is already shut down is not shut down twice, but the request to leave is
      // still recorded.
      if (session && !sessionShutDown) {
        session->Shutdown();
        sessionShutDown = true;
      }
      leaveRequested = true;  // the main menu, unless the results take over in the same step
      return;
    }
    // An earlier decision keeps its frame, so leaving afterwards does not restart the wait before
    // the quit.
    if (!decidedAtFrame) decidedAtFrame = loop->Clock().Frame();
  };
  hooks.ResultsShown = [this] { return resultsShown || CoreResultsView::IsScreenVisible(); };
  hooks.ShowResults = [this](lattice::EntityHandle entity, int position) {
    spdlog::info("match: your match is over, in position {}", position);
    // AdvanceSession may already have shown the results when their time came; this keeps them from
    // being shown twice.
    if (!options.StartAtMenus || resultsShown) return;
    localResult = LocalResult{entity, position};
    ShowResults();
  };
  hooks.Log = [](std::string_view line) { spdlog::info("rounds: {}", line); };
  hooks.LogError = [](std::string_view line) { spdlog::error("rounds: {}", line); };
  rounds = std::make_unique<RoundTransitions>(*canvas, tweens, hub, std::move(hooks));
  // If the settings do not open or parse, the round views still work, without the characters of
  // the qualified list.
  try {
    if (auto file = std::ifstream(options.ContentRoot + "/" + SETTINGS_FILE)) {
      std::string text(std::istreambuf_iterator<char>(file), {});
      rounds->Rules().SetCatalogue(GameSettings::FromJson(text)->PlayerAnimationSettings);
    }
  } catch (const std::exception& problem) {
    spdlog::warn("settings: no characters for the qualified list ({})", problem.what());
  }
}

bool GameApp::SaveScreenshot(const std::string& path, std::string* error) {
  return platform->SaveScreenshot(path, error);
}

int GameApp::Run() {
  const int code = loop->Run();
  if (script) {
    // Must come before the report and exit code are read, because it turns a run that ended with
    // steps left into a failure.
    script->GameEnded();
    if (!script->Report().empty()) std::fprintf(stderr, "lattice-party: %s\n", script->Report().c_str());
    // A failure noted by the app outranks the script: exitCode 1 with a script code of 0 still
    // returns 1.
    return exitCode != 0 ? exitCode : script->ExitCode();
  }
  return exitCode != 0 ? exitCode : code;
}

}  // namespace client
