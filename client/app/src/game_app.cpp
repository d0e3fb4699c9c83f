#include "client/app/game_app.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "client/match/match_view.h"
#include "client/meta/game_settings.h"
#include "engine/app/sdl/sdl_painter.h"
#include "engine/app/sdl/sdl_platform.h"
#include "engine/app/sdl/sprite_registry.h"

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
      app->world.SetCatalogue(GameSettings::FromJson(settingsText)->PlayerAnimationSettings);
    }
  } catch (const std::exception& problem) {
    spdlog::warn("settings: the character catalogue does not load ({}): characters draw as placeholders",
                 problem.what());
  }

  MatchView& matchView = MatchView::Create(*app->canvas, app->loop->Input());
  if (options.DevelopmentBuild) {
    GameApp* self = app.get();
    app->controllerSwitch = &matchView.Emplace<ChangeMovementSystem>(
        app->loop->Input(), [self]() -> MatchSession* { return self->Session(); });
  }
  app->WireSteps();
  if (!app->StartLocalMatch(options.Match, error)) {
    if (badMatch != nullptr) *badMatch = true;
    return nullptr;
  }
  return app;
}

GameApp::~GameApp() {
  EndSession();
  if (canvas) canvas.reset();  // screens (and their tweens' targets) go before the tween manager
  tweens.KillAll();
}

void GameApp::EndSession() {
  hub.Attach(nullptr);
  session.reset();
}

bool GameApp::StartLocalMatch(const LocalMatchSetup& setup, std::string* error) {
  EndSession();
  session = LocalMatchSession::Create(*content, matchTemplate, setup, error);
  if (!session) return false;
  session->SetInputPoll([this] { return localInput->PollWire(); });
  hub.Attach(&session->Runner()->Events());
  decidedAtFrame.reset();
  spdlog::info("match: {} map(s), you against {} bots", session->Config().MapsToPlay, 19);
  return true;
}

void GameApp::WireSteps() {
  lattice::app::LoopSteps& steps = loop->Steps();
  steps.OnPlatformEvents = [this](const lattice::app::PlatformEvents& events) {
    if (events.Resized) {
      canvas->SetScreenSize(platform->ScreenSize());
      canvas->SetPlatformSafeArea(platform->SafeArea());
    }
    if (events.WentToBackground) spdlog::info("app: in the background");
    if (events.CameToForeground) spdlog::info("app: back in the foreground");
    if (loop->Input().KeyDown(lattice::app::Key::Escape)) loop->RequestQuit(0);
  };
  steps.AdvanceSession = [this](const lattice::app::FrameClock& clock) { AdvanceSession(clock); };
  steps.UpdateScreens = [this](const lattice::app::FrameClock& clock) {
    canvas->Dispatch(loop->Input());
    canvas->Update(clock);
    platform->SetTextInput(canvas->Selection() !=
                           nullptr);  // the on-screen keyboard while a field is selected
    localInput->Update(session.get());
    if (controllerSwitch != nullptr) controllerSwitch->Update();
  };
  steps.AdvanceTweens = [this](const lattice::app::FrameClock& clock) { tweens.Update(clock); };
  steps.Layout = [this] { canvas->Layout(*painter); };
  steps.PaintWorld = [this](lattice::app::Painter& target) {
    painter->BeginFrame();
    PaintWorld(target);
  };
  steps.PaintUi = [this](lattice::app::Painter& target) { canvas->PaintTree(target); };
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
    spdlog::info("match: decided after {} ticks", session->Runner()->VerifiedTick());
  }
}

void GameApp::PaintWorld(lattice::app::Painter& target) {
  if (!session) return;
  lattice::SimFrame frame = session->Runner()->View(true);
  MatchRenderOptions renderOptions;
  renderOptions.LocalSlot = session->LocalSlot();
  world.Draw(target, frame, renderOptions);
}

bool GameApp::SaveScreenshot(const std::string& path, std::string* error) {
  return platform->SaveScreenshot(path, error);
}

int GameApp::Run() {
  const int code = loop->Run();
  return exitCode != 0 ? exitCode : code;
}

}  // namespace client
