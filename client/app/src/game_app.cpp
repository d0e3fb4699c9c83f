#include "client/app/game_app.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "client/app/debug_menu_items.h"
#include "client/app/proto_loader_view.h"
#include "client/app/reloader.h"
#include "client/app/startup_sequence.h"
#include "client/lobby/message_boxes.h"
#include "client/match/match_view.h"
#include "client/meta/game_settings.h"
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

constexpr const char* SETTINGS_FILE = "settings/GameSettings.json";
constexpr uint64_t FRAMES_ON_THE_RESULT = 180;  // three seconds on the final picture before ending

}  // namespace

std::unique_ptr<GameApp> GameApp::Create(const GameOptions& options, std::string* error, bool* badMatch) {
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

  app->audio = options.Mute ? Foundry::Proto::GameAudio::Silent(root) : Foundry::Proto::GameAudio::Open(root);
  SetUiClickSound(
      [] { Foundry::Proto::MetaAudioManager::Instance().PlaySFX(Foundry::Proto::AudioClipType::UIClick); });

  if (options.FakeClock) {
    app->time = std::make_unique<lattice::app::FakeTimeSource>();
  } else {
    app->time = std::make_unique<lattice::app::SystemTimeSource>();
  }
  app->loop = std::make_unique<lattice::app::AppLoop>(*app->platform, *app->time, lattice::app::LoopSteps{});
  app->canvas = std::make_unique<lattice::app::ui::Canvas>("Canvas");
  app->canvas->SetScreenSize(app->platform->ScreenSize());
  app->canvas->SetPlatformSafeArea(app->platform->SafeArea());
  app->automation = std::make_unique<lattice::app::ui::Automation>(*app->canvas, app->loop->Input());
  app->localInput = std::make_unique<LocalInput>(app->loop->Input(), options.DevelopmentBuild);
  app->localInput->SubscribeDebugWrites(app->hub);

  try {
    std::string settingsText;
    if (auto file = std::ifstream(root / SETTINGS_FILE)) {
      settingsText.assign(std::istreambuf_iterator<char>(file), {});
      const auto settings = GameSettings::FromJson(settingsText);
      app->world.SetCatalogue(settings->PlayerAnimationSettings);
      std::vector<SkinFrames> skins;
      for (const PlayerAnimationSettings& character : settings->PlayerAnimationSettings)
        skins.push_back({character.Id, std::max<size_t>(1, character.Idle.size()),
                         std::max<size_t>(1, character.Running.size()),
                         std::max<size_t>(1, character.Jump.size()),
                         std::max<size_t>(1, character.Fall.size())});
      app->views.SetCatalogue(std::move(skins));
    }
  } catch (const std::exception& problem) {
    spdlog::warn("settings: the character catalogue does not load ({}): characters draw as placeholders",
                 problem.what());
  }

  MatchView& matchView = MatchView::Create(*app->canvas, app->loop->Input());
  if (options.DevelopmentBuild) {
    GameApp* owner = app.get();
    app->controllerSwitch = &matchView.Emplace<ChangeMovementSystem>(
        app->loop->Input(), [owner]() -> MatchSession* { return owner->Session(); });
  }
  GameApp* self = app.get();
  self->results.push_back(self->hub.Subscribe<game::EventPlayerQualified>(
      [self](const game::EventPlayerQualified& e, const lattice::EventInfo&) {
        self->OnResult(e.PlayerEntity, e.PlayerRef.Index, e.Position, true);
      }));
  self->results.push_back(self->hub.Subscribe<game::EventPlayerEliminated>(
      [self](const game::EventPlayerEliminated& e, const lattice::EventInfo&) {
        self->OnResult(e.PlayerEntity, e.PlayerRef.Index, e.Position, false);
      }));
  self->results.push_back(self->hub.Subscribe<game::EventPlayerQualified>(
      [](const game::EventPlayerQualified&, const lattice::EventInfo&) {
        if (MatchView* view = MatchView::Instance()) view->Game().OnPlayerQualified();
      }));
  self->results.push_back(self->hub.Subscribe<game::EventPlayerEliminated>(
      [](const game::EventPlayerEliminated&, const lattice::EventInfo&) {
        if (MatchView* view = MatchView::Instance()) view->Game().OnPlayerEliminated();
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
      }));
  app->SetupDebugOverlay();
  app->WireSteps();
  if (!app->RunStartup()) return app;  // the error pop-up is on screen until the window is closed
  if (!app->StartLocalMatch(options.Match, error)) {
    if (badMatch != nullptr) *badMatch = true;
    return nullptr;
  }
  return app;
}

GameApp::~GameApp() {
  EndSession();
  Reloader::ClearHooks();
  // What lives until the next reload (the debug menu) holds hooks into this app: it goes with it.
  Foundry::Proto::DontDestroyOnLoad::DestroyMarkedObjects();
  debugOverlay.reset();
  if (Foundry::Proto::AnalyticsProviderBeacon::HasInstance())
    Foundry::Proto::AnalyticsProviderBeacon::Instance().Shutdown();
  if (preferences) {
    preferences->Save();
    if (lattice::PreferenceStore::HasCurrent() && &lattice::PreferenceStore::Current() == preferences.get())
      lattice::PreferenceStore::SetCurrent(nullptr);
  }
  if (canvas) canvas.reset();  // screens (and their tweens' targets) go before the tween manager
  tweens.KillAll();
  SetUiClickSound({});
  audio.reset();  // the sound device closes before the window and SDL
}

bool GameApp::RunStartup() {
  lattice::Scheduler& frames = loop->Coroutines();
  web = std::make_unique<lattice::WebRequests>(&frames);
  // Headless runs keep nothing: an in-memory store and a private temporary queue.
  const bool keepsData = !(options.Hidden && options.FakeClock);
  const std::filesystem::path dataFolder =
      lattice::ResolveDataDirectory("lattice-party", options.DataDirectory);
  if (keepsData) {
    std::string problem;
    preferences = lattice::PreferenceStore::Open(dataFolder / lattice::PreferenceStore::FILE_NAME, &problem);
    if (!preferences) spdlog::error("preferences: {} (nothing is kept this run)", problem);
  }
  if (!preferences) preferences = lattice::PreferenceStore::InMemory();
  lattice::PreferenceStore::SetCurrent(preferences.get());

  if (keepsData) {
    const auto* environments = Foundry::Proto::EnvironmentConfigurationManager::Instance().Configurations();
    std::string version(lattice::cli::Version());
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
  ProtoLoader::Create(*canvas, tweens, active != nullptr && active->HideStartupTitle);
  hooks.ShowTitle = [](std::string_view title, std::string_view version) {
    spdlog::info("startup: {} (build {})", title, version);
    ProtoLoader::ShowTitle(title, version);
  };
  hooks.CreateDebugMenu = [this] {
    if (!debugOverlay) return;  // release builds, or no ImGui on this window: nothing would draw it
    Foundry::Proto::DebugMenu::Create(
        true, Foundry::Proto::DebugMenuRegistry::Global(),
        {.SetInterfaceDispatch = [this](bool enabled) { canvas->SetInputEnabled(enabled); }});
  };
  hooks.ShowFailure = [this](std::string_view title, std::string_view message) {
    ProtoLoader::ShowStatus("");  // the title stays behind the error, no longer loading
    if (ErrorPopup::Instance() == nullptr) ErrorPopup::Create(*canvas, tweens);
    ErrorPopup::Setup(title, message, [this] { loop->RequestQuit(1); });
    ErrorPopup::ShowScreen();
    exitCode = 1;
  };
  hooks.OpenFirstScene = [](std::string_view) { ProtoLoader::Finish(); };
  startupHooks = hooks;
  Reloader::SetHooks({&frames, [this] { OpenEmptyScene(); }, [this] { return RunStartupAgain(); }});
  return frames.RunUntilDone(RunStartupSequence(std::move(hooks)));
}

// The reload's empty scene: the match and every pop-up go (the preference store and services stay).
void GameApp::OpenEmptyScene() {
  EndSession();
  ErrorPopup::HideScreen();
}

// The start-up scene again, inside the running loop; its first scene is the local match.
lattice::Task<void> GameApp::RunStartupAgain() {
  ProtoLoader::ShowScreen();
  StartupHooks hooks = startupHooks;
  hooks.OpenFirstScene = [this](std::string_view) {
    ProtoLoader::Finish();
    std::string problem;
    if (!StartLocalMatch(options.Match, &problem)) spdlog::error("reload: {}", problem);
  };
  co_await RunStartupSequence(std::move(hooks));
}

// Development builds: the debug menu (made by start-up), the profiler overlay and the log console.
void GameApp::SetupDebugOverlay() {
  if (!options.DevelopmentBuild) return;
  static const bool registered = [] {
    RegisterGameDebugMenuItems(Foundry::Proto::DebugMenuRegistry::Global());
    return true;
  }();
  (void)registered;
  std::string problem;
  debugOverlay = Foundry::Proto::DebugOverlay::Create(*platform, &problem);
  if (!debugOverlay) {
    spdlog::warn("debug overlay: {} (no debug menu this run)", problem);
    return;
  }
  const auto* active = Foundry::Proto::EnvironmentConfigurationManager::Instance().ActiveConfiguration();
  debugOverlay->ShowLogConsole(active != nullptr && !active->HideDebugLog && !options.Hidden);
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
  if (options.OpenDebugMenuAtFrame != 0 && frame == options.OpenDebugMenuAtFrame + 1)
    input.InjectKey(lattice::app::Key::F12, false);
  return debugOverlay->Update(input, loop->Clock(), loop->Timers());
}

void GameApp::EndSession() {
  hub.Attach(nullptr);
  session.reset();
  views.Clear();
  follow = CameraFollow();
}

bool GameApp::StartLocalMatch(const LocalMatchSetup& setup, std::string* error) {
  EndSession();
  session = LocalMatchSession::Create(*content, matchTemplate, setup, error);
  if (!session) return false;
  session->SetInputPoll([this] { return localInput->PollWire(); });
  hub.Attach(&session->Runner()->Events());
  views.SetLocalSlot(session->LocalSlot());
  // Bots' skins and bursts are this client's own draw; scripted runs draw from the match seed, so their
  // pictures repeat.
  views.SetSeed(options.FakeClock ? static_cast<uint32_t>(setup.Seed) : std::random_device{}());
  follow.offset = {0, 1.5f};
  follow.focusRadius = 1.5f;
  views.OnBound = [this](CharacterView& view) { follow.SetTarget(view.Current); };
  decidedAtFrame.reset();
  winner.clear();
  if (MatchView* view = MatchView::Instance()) {
    view->ShowBanner({}, {});
    view->Progress().OnCoreGameEntered();
    view->Game().ShowUI();
    SetupHud();
  }
  Foundry::Proto::MetaAudioManager::Instance().PlayCoreMusic();
  spdlog::info("match: {} map(s), you against {} bots", session->Config().MapsToPlay, 19);
  return true;
}

namespace {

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
  if (!session) return;
  lattice::SimFrame frame = session->Runner()->View(false);
  const bool local = slot == session->LocalSlot();
  MatchView* view = MatchView::Instance();
  if (position == 1 && game::FinishSystem::IsLastMap(frame)) {
    winner = local ? "you" : NameOf(frame, entity);
    spdlog::info("match: {} won the match", winner);
  } else if (local) {
    if (qualified) {
      spdlog::info("match: you qualified in position {}", position);
    } else {
      spdlog::info("match: you are out, in position {}", position);
    }
    if (view != nullptr && !qualified)
      view->ShowBanner("Eliminated #" + std::to_string(position), lattice::app::ui::CurrentTheme().Danger);
  }
}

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
    const bool debugMenuInUse = UpdateDebugOverlay();
    if (loop->Input().KeyDown(lattice::app::Key::Escape) && !debugMenuInUse) loop->RequestQuit(0);
  };
  steps.AdvanceSession = [this](const lattice::app::FrameClock& clock) { AdvanceSession(clock); };
  steps.UpdateScreens = [this](const lattice::app::FrameClock& clock) {
    canvas->Dispatch(loop->Input());
    canvas->Update(clock);
    platform->SetTextInput(canvas->Selection() !=
                           nullptr);  // the on-screen keyboard while a field is selected
    localInput->Update(session.get());
    UpdateViews(clock);
    UpdateHud();
    if (controllerSwitch != nullptr) controllerSwitch->Update();
    audio->Update(clock.UnscaledDeltaTime());
  };
  steps.AdvanceTweens = [this](const lattice::app::FrameClock& clock) { tweens.Update(clock); };
  steps.Layout = [this] { canvas->Layout(*painter); };
  steps.PaintWorld = [this](lattice::app::Painter& target) {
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
    steps.ShouldPaint = [this](uint64_t frame) { return options.Screenshots.count(frame) != 0; };
  steps.AfterPresent = [this](uint64_t frame) {
    if (auto shot = options.Screenshots.find(frame); shot != options.Screenshots.end()) {
      std::string problem;
      if (!SaveScreenshot(shot->second, &problem)) {
        spdlog::error("screenshot: {}", problem);
        exitCode = 1;
        loop->RequestQuit(1);
      }
    }
    if (options.MaxFrames > 0 && static_cast<int64_t>(frame) >= options.MaxFrames)
      loop->RequestQuit(exitCode);
    if (decidedAtFrame && frame >= *decidedAtFrame + FRAMES_ON_THE_RESULT) loop->RequestQuit(exitCode);
  };
}

void GameApp::AdvanceSession(const lattice::app::FrameClock& clock) {
  if (!session || decidedAtFrame) return;
  if (!session->Advance(clock)) {
    spdlog::error("match: the session stopped: {}", session->Failure());
    exitCode = 1;
    loop->RequestQuit(1);
    return;
  }
  if (session->IsDecided()) {
    decidedAtFrame = clock.Frame();
    if (MatchView* view = MatchView::Instance(); view != nullptr && !winner.empty())
      view->ShowBanner(winner == "you" ? std::string("You won the match!") : winner + " won the match",
                       lattice::app::ui::CurrentTheme().Primary);
    spdlog::info("match: decided after {} ticks", session->Runner()->VerifiedTick());
  }
}

void GameApp::PaintWorld(lattice::app::Painter& target) {
  if (!session) return;
  lattice::SimFrame frame = session->Runner()->View(true);
  MatchRenderOptions renderOptions;
  renderOptions.LocalSlot = session->LocalSlot();
  renderOptions.Views = &views;
  renderOptions.TickFraction = session->TickFraction();
  renderOptions.Follow = &follow;
  world.Draw(target, frame, renderOptions);
}

void GameApp::UpdateViews(const lattice::app::FrameClock& clock) {
  if (!session) return;
  lattice::SimFrame verified = session->Runner()->View(false);
  lattice::SimFrame predicted = session->Runner()->View(true);
  const float seconds = static_cast<float>(clock.UnscaledDeltaTime());
  const EntityViewLayer::Sounds sounds = views.Update(&verified, predicted, seconds);
  auto& audioManager = Foundry::Proto::MetaAudioManager::Instance();
  if (sounds.Jump) audioManager.PlaySFX(Foundry::Proto::AudioClipType::PlayerJump);
  if (sounds.Die) audioManager.PlaySFX(Foundry::Proto::AudioClipType::PlayerDie);
  if (CharacterView* local = views.Find(views.LocalPlayerEntity()))
    follow.LateUpdate(local->Position(session->TickFraction()), seconds);
}

void GameApp::SetupHud() {
  MatchView* view = MatchView::Instance();
  if (view == nullptr || !session) return;
  lattice::SimFrame predicted = session->Runner()->View(true);
  // A local match is played after the tutorial; the profile's flag joins with the menus' flow.
  view->Game().Setup(&predicted, true);
  hudSetUp = view->Game().maxCount > 0;
  view->RefreshHud();
}

void GameApp::UpdateHud() {
  MatchView* view = MatchView::Instance();
  if (view == nullptr || !session) return;
  if (!hudSetUp) SetupHud();
  if (PlayerProgress::LocalPlayerEntity.IsNull())
    PlayerProgress::LocalPlayerEntity = views.LocalPlayerEntity();
  lattice::SimFrame predicted = session->Runner()->View(true);
  const game::LevelConfig* level = CurrentLevel(predicted);
  if (level != nullptr) {
    progressAgents.clear();
    auto agents = predicted.MakeFilter<game::Agent, lattice::Transform2D>(false);
    lattice::EntityHandle entity;
    game::Agent* agent;
    lattice::Transform2D* transform;
    while (agents.Next(entity, agent, transform)) {
      const CharacterView* character = views.Find(entity);
      progressAgents.push_back({entity, static_cast<float>(transform->Position.X.Raw) / 65536.0f,
                                agent->IsEliminated(),
                                character != nullptr ? character->NickName : std::string()});
    }
    view->Progress().Update(*level, progressAgents);
  }
  view->RefreshHud();
}

bool GameApp::SaveScreenshot(const std::string& path, std::string* error) {
  return platform->SaveScreenshot(path, error);
}

int GameApp::Run() {
  const int code = loop->Run();
  return exitCode != 0 ? exitCode : code;
}

}  // namespace client
