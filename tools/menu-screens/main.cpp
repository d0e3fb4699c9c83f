// menu-screens: one menu screen of the game, shown the way the game shows it (the real screen classes on
// the SDL painter, the shipped content, art and game data) over a made-up profile, for people who build
// screens and for the screenshots of the docs.
//   menu-screens --screen NAME [--screenshot FILE.png] [--width W --height H] [--milestone M]
// Screens: TrophyRoadView (two rewards ready to collect), UnlockView (the reward of milestone M, over
// the trophy road), CharacterSelectionView (one character new), MainMenuView. With --screenshot it
// runs the screen's opening animations, writes the picture and exits (0 on success); without, it
// stays open until the window is closed.
#include <SDL.h>
#include <SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>

#include "client/match/map_preview.h"
#include "client/match/match_session.h"
#include "client/menus/character_selection_view.h"
#include "client/menus/main_menu_view.h"
#include "client/menus/map_preview_image.h"
#include "client/menus/progression_screens.h"
#include "client/menus/trophy_road_view.h"
#include "client/menus/unlock_view.h"
#include "client/meta/player_model.h"
#include "engine/app/frame_clock.h"
#include "engine/app/input_state.h"
#include "engine/app/preference_store.h"
#include "engine/app/sdl/sdl_painter.h"
#include "engine/app/sdl/sprite_registry.h"
#include "engine/app/text_resources.h"
#include "engine/app/tween.h"
#include "engine/app/ui/canvas.h"
#include "engine/cli/cli.h"
#include "framework/data/proto_data_loader.h"
#include "tools/content/content_loader.h"

namespace {

// Prefix of the messages on standard error and the name given to the command-line helpers.
constexpr const char* PROGRAM = "menu-screens";
// The only values --screen accepts. MainMenuView has no branch of its own in main, because the
// main menu is created whichever screen is asked for.
constexpr const char* SCREENS[] = {"TrophyRoadView", "UnlockView", "CharacterSelectionView", "MainMenuView"};
// At the fixed step of 1/60 s per frame, 90 frames are 1.5 s of animation time.
constexpr int SCREENSHOT_FRAMES = 90;  // the fades and the pop-up's three pops are over by then

// A player some way up the road: two milestones collected, two waiting, three characters of which one
// was never seen on the character screen.
void MakeProfile() {
  // The model is a singleton, so these values are what any screen that asks for it sees.
  // UnlockedMaps is appended to, while the other lists are replaced.
  client::PlayerModel& profile = client::PlayerModel::Instance();
  profile.TutorialDone = true;
  profile.FirstMatchPlayed = true;
  profile.PlayerName = "Zany Blob";
  profile.Trophies = 82;
  profile.UnlockedCharacters = {"RedBlob", "BlueBlob"};
  profile.SeenUnlockedCharacters = {"RedBlob", "BlueBlob"};
  profile.UnlockedMaps.push_back("RaceSkyway");
  profile.SelectedCharacter = "BlueBlob";
  // All four milestones lie at or below the 82 trophies. 45 is also the default of --milestone, so
  // UnlockView without options shows a reward that is waiting.
  profile.CollectedTrophyRoadMilestones = {10, 25};
  profile.CollectableTrophyRoadMilestones = {45, 70};
}

// Turns one SDL event into pointer input, a new canvas size or a request to quit. The mouse is fed
// in as pointer 0. quit is set but never cleared here, so the caller can drain the whole queue and
// test it once.
void Feed(const SDL_Event& event, lattice::app::InputState& input, lattice::app::ui::Canvas& canvas,
          bool* quit) {
  switch (event.type) {
    case SDL_QUIT:
      *quit = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
      input.InjectPointerDown(0, {static_cast<float>(event.button.x), static_cast<float>(event.button.y)});
      break;
    case SDL_MOUSEMOTION:
      // Motion counts only while the left button is held; plain hovering would otherwise arrive as
      // a drag.
      if ((event.motion.state & SDL_BUTTON_LMASK) != 0)
        input.InjectPointerMove(0, {static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)});
      break;
    case SDL_MOUSEBUTTONUP:
      input.InjectPointerUp(0, {static_cast<float>(event.button.x), static_cast<float>(event.button.y)});
      break;
    case SDL_WINDOWEVENT:
      // data1 and data2 are the new width and height. The canvas has to follow them, or layout and
      // pointer positions would still use the old size.
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        canvas.SetScreenSize(
            {static_cast<float>(event.window.data1), static_cast<float>(event.window.data2)});
      break;
    default:
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"menu-screens: one menu screen of the game over a made-up profile"};
  std::string screen = "TrophyRoadView";
  std::string screenshot;
  int width = 1280, height = 720;
  int milestone = 45;
  // An unknown name is refused while parsing, so the comparisons further down need no fallback.
  cli.add_option("--screen", screen, "The screen to show")
      ->check(CLI::IsMember(std::vector<std::string>(std::begin(SCREENS), std::end(SCREENS))));
  cli.add_option("--screenshot", screenshot, "Write a PNG of the screen and exit");
  cli.add_option("--width", width, "Window width in pixels")->check(CLI::Range(64, 8192));
  cli.add_option("--height", height, "Window height in pixels")->check(CLI::Range(64, 8192));
  cli.add_option("--milestone", milestone, "UnlockView: the trophy-road milestone whose reward it shows");
  // A value here means the run is over, and it is the exit code to return.
  if (const auto exit = lattice::cli::Parse(PROGRAM, cli, argc, argv)) return *exit;

  const std::string root = client::FindContentRoot(LATTICE_SOURCE_CONTENT);
  const content::LoadedContent loaded = content::LoadContent(root);
  // Content that fails to load ends the run, while problems in the match settings below are only
  // logged as warnings.
  if (!loaded.Ok()) {
    for (const std::string& problem : loaded.Errors)
      spdlog::error("content: {}", problem);
    std::fprintf(stderr, "%s: the content in %s does not load\n", PROGRAM, root.c_str());
    return 1;
  }
  game::RuntimeConfig matchTemplate;
  for (const std::string& problem :
       content::ReadMatchTemplate(std::filesystem::path(root) / "settings/GameSettings.json", matchTemplate))
    spdlog::warn("settings: {}", problem);
  lattice::TextResources::Instance().AddFolder(root);
  // The store is kept in memory and owned by this pointer. SetCurrent gets only the raw pointer,
  // which is why it is reset before main returns.
  std::unique_ptr<lattice::PreferenceStore> preferences = lattice::PreferenceStore::InMemory();
  lattice::PreferenceStore::SetCurrent(preferences.get());
  try {
    Foundry::Proto::ProtoDataLoader::Instance().LoadLocalData();
  } catch (const std::exception& problem) {
    std::fprintf(stderr, "%s: the game data does not load: %s\n", PROGRAM, problem.what());
    return 1;
  }
  const Foundry::Proto::ProtoData* data = Foundry::Proto::ProtoData::Instance();
  // The search runs for any screen, but a milestone that is not found matters only to UnlockView.
  const auto entry = std::find_if(data->TrophyRoadDatas.begin(), data->TrophyRoadDatas.end(),
                                  [&](const auto& step) { return step.Milestone == milestone; });
  // This has to come before the entry is dereferenced for Setup. Doing it before SDL starts also
  // means there is nothing to shut down yet.
  if (screen == "UnlockView" && entry == data->TrophyRoadDatas.end())
    return lattice::cli::UsageError(PROGRAM, "no trophy-road milestone " + std::to_string(milestone));
  MakeProfile();

  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "%s: SDL video: %s\n", PROGRAM, SDL_GetError());
    return 1;
  }
  const bool headless = !screenshot.empty();
  SDL_Window* window =
      SDL_CreateWindow("Lattice Party: menu screens", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                       height, (headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN) | SDL_WINDOW_RESIZABLE);
  // A failed window gives a null renderer too, so the one test below covers both failures.
  SDL_Renderer* renderer =
      window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (renderer == nullptr) {
    std::fprintf(stderr, "%s: window: %s\n", PROGRAM, SDL_GetError());
    return 1;
  }
  // The inner block ends before the renderer is destroyed, so the sprites and the painter, which
  // were given that renderer, go first.
  int exitCode = 0;
  {
    lattice::app::SpriteRegistry sprites(renderer);
    sprites.AddFolder(std::filesystem::path(root) / "art");
    lattice::app::SdlPainter painter(renderer, &sprites);
    client::MapPreviewPainter maps(loaded, matchTemplate);
    // The callback holds a reference to the local maps, so it has to be replaced before the block
    // ends.
    client::MapPreviewImage::SetMapPainter(
        [&maps](lattice::app::Painter& target, std::string_view scene) { return maps.Paint(target, scene); });
    lattice::app::ui::Canvas canvas;
    canvas.SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
    lattice::app::InputState input;
    lattice::app::TweenManager tweens;
    lattice::app::FrameClock clock;

    // The screens as the game makes them: the progression screens, then the main menu over them.
    client::MainMenuHooks menuHooks;
    client::AddProgressionScreens(
        canvas, tweens, [&loaded] { return loaded.Assets.get(); }, menuHooks);
    client::MainMenuView::Create(canvas, tweens, menuHooks, false);
    // For UnlockView the road is shown first, so that the reward appears over it.
    if (screen == "TrophyRoadView" || screen == "UnlockView") client::TrophyRoadView::ShowScreen();
    if (screen == "UnlockView") {
      // The entry is known to exist here, since a missing milestone has already ended the run.
      // Setup fills in the reward before the view is shown.
      client::UnlockView::Instance()->Setup(*entry);
      client::UnlockView::ShowScreen();
    }
    if (screen == "CharacterSelectionView") {
      // This character is added to the unlocked list but not to the seen one, which is what makes
      // it new. The profile itself starts with two characters, both seen.
      client::PlayerModel::Instance().UnlockedCharacters.push_back("GreenBlob");
      client::CharacterSelectionView::ShowScreen();
    }

    bool quit = false;
    int frame = 0;
    while (!quit) {
      const uint64_t started = SDL_GetTicks64();
      // Comes before the events are polled, so that what they inject belongs to this frame.
      input.BeginFrame();
      SDL_Event event;
      while (SDL_PollEvent(&event))
        Feed(event, input, canvas, &quit);
      // The clock moves by a fixed step whatever the real time was, so a screenshot shows the same
      // animation moment on a slow machine.
      clock.Advance(1.0 / 60);
      // Input, updates and tweens run before painting, so the picture already shows their effect.
      canvas.Dispatch(input);
      canvas.Update(clock);
      tweens.Update(clock);
      painter.BeginFrame();
      SDL_SetRenderDrawColor(renderer, 0x7F, 0xD3, 0xFF, 255);
      SDL_RenderClear(renderer);
      canvas.PaintTree(painter);
      // Frames are counted only for a screenshot. The picture is taken before presenting, because
      // SDL does not promise the back buffer's contents afterwards.
      if (headless && ++frame >= SCREENSHOT_FRAMES) {
        std::string error;
        if (!lattice::app::SaveRendererScreenshot(renderer, screenshot, &error)) {
          std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
          exitCode = 1;
        }
        break;
      }
      SDL_RenderPresent(renderer);
      // Waits out the rest of a 16 ms frame: 5 ms of work gives an 11 ms delay. The test keeps the
      // unsigned subtraction from wrapping after a slow frame.
      const uint64_t spent = SDL_GetTicks64() - started;
      if (spent < 16) SDL_Delay(static_cast<uint32_t>(16 - spent));
    }
    // Drops the callback while the map painter it refers to is still alive.
    client::MapPreviewImage::SetMapPainter({});
    // Stops the animations while the canvas still exists.
    tweens.KillAll();
  }
  // The global pointer must not outlive the store, which is freed when main returns.
  lattice::PreferenceStore::SetCurrent(nullptr);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  TTF_Quit();
  SDL_Quit();
  return exitCode;
}
