#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "client/match/match_art.h"
#include "client/match/match_renderer.h"
#include "client/meta/game_settings.h"
#include "engine/app/sdl/sdl_painter.h"
#include "engine/app/sdl/sprite_registry.h"
#include "tools/lattice-match/match_runner.h"

// Counts heap allocations while `counting` is set (the steady-state frame test below). The replaced
// operator new takes its memory from malloc, so its delete frees it.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
}  // namespace

namespace {
void* Allocate(std::size_t size) {
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

// The whole family is replaced, so every new and delete of the binary pairs malloc with free.
void* operator new(std::size_t size) {
  if (void* memory = Allocate(size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* memory = Allocate(size)) return memory;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

namespace client {
namespace {

namespace fs = std::filesystem;
using lattice::app::Color;
using lattice::app::Rect;
using lattice::app::Vec2;
using Sprite = lattice::app::SpriteRef;

fs::path SourceDir() {
  const char* source = std::getenv("LATTICE_SOURCE_DIR");
  return source != nullptr ? fs::path(source) : fs::current_path();
}

// A painter that resolves names against the shipped art folder and records what is drawn.
class RecordingPainter final : public lattice::app::Painter {
 public:
  explicit RecordingPainter(lattice::app::SpriteRegistry& registry) : sprites(registry) {
    drawn.reserve(4096);
  }

  std::set<std::string> Looked;  // every name asked for
  std::vector<Sprite> drawn;     // every sprite drawn (an invalid one is the placeholder)
  int Texts = 0;

  Vec2 ScreenSize() const override { return {1280, 720}; }
  void PushClip(const Rect&) override {}
  void PopClip() override {}
  void PushOpacity(float) override {}
  void PopOpacity() override {}
  void FillRect(const Rect&, Color) override {}
  void FillRoundedRect(const Rect&, float, Color) override {}
  void StrokeRoundedRect(const Rect&, float, float, Color) override {}
  void FillCircle(Vec2, float, Color) override {}
  void FillPolygon(std::span<const Vec2>, Color) override {}
  void Line(Vec2, Vec2, float, Color) override {}
  Sprite FindSprite(std::string_view name) override {
    Looked.emplace(name);
    return sprites.Find(name);
  }
  void DrawSprite(Sprite sprite, const Rect&, const lattice::app::SpriteDraw&) override {
    if (drawn.size() < drawn.capacity()) drawn.push_back(sprite);
  }
  Vec2 MeasureText(std::string_view text, const lattice::app::TextStyle& style) override {
    return {static_cast<float>(text.size()) * style.PixelSize / 2, style.PixelSize};
  }
  void DrawText(std::string_view, Vec2, const lattice::app::TextStyle&) override { ++Texts; }

 private:
  lattice::app::SpriteRegistry& sprites;
};

// The shipped art in a registry over a software renderer (no window needed).
class ShippedArt : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
    registry = std::make_unique<lattice::app::SpriteRegistry>(renderer);
    ASSERT_GT(registry->AddFolder(SourceDir() / "content" / "art"), 0);
  }
  void TearDown() override {
    registry.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }

  // The name has a file, parses and rasterises.
  void ExpectArt(const std::string& name) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::exists(SourceDir() / "content" / "art" / (name + ".svg")));
    const Sprite sprite = registry->Find(name);
    ASSERT_TRUE(sprite.Valid());
    EXPECT_NE(registry->Texture(sprite, 32, 32), nullptr);
  }

  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<lattice::app::SpriteRegistry> registry;
};

TEST_F(ShippedArt, EverySpriteOfTheCatalogueHasItsFile) {
  GameSettings::Reset();
  const auto& catalogue = GameSettings::Instance().PlayerAnimationSettings;
  ASSERT_FALSE(catalogue.empty());
  for (const PlayerAnimationSettings& character : catalogue) {
    for (const auto* frames : {&character.Idle, &character.Running, &character.Jump, &character.Fall}) {
      EXPECT_FALSE(frames->empty()) << character.Id;
      for (const SpriteRef& frame : *frames)
        ExpectArt(frame.Name);
    }
    for (const SpriteRef* part : {&character.DeadBody, &character.DeadLeftLeg, &character.DeadRightLeg,
                                  &character.DeadLeftArm, &character.DeadRightArm})
      ExpectArt(part->Name);
  }
}

TEST_F(ShippedArt, EverySpriteTheMatchLooksUpHasItsFile) {
  RecordingPainter painter(*registry);
  const MatchArt art = MatchArt::Find(painter, GameSettings::Instance().PlayerAnimationSettings);
  EXPECT_GT(painter.Looked.size(), 40u);
  for (const std::string& name : painter.Looked)
    ExpectArt(name);
}

TEST(MapFamilies, EachSceneHasItsLook) {
  struct Case {
    const char* Scene;
    MapFamily Family;
  };
  const Case cases[] = {
      {"RaceMeadow", MapFamily::Meadow},   {"Tutorial", MapFamily::Meadow},
      {"RaceCanyon", MapFamily::Canyon},   {"EliminationPit", MapFamily::Canyon},
      {"RaceFactory", MapFamily::Factory}, {"EliminationSpinner", MapFamily::Factory},
      {"RaceSkyway", MapFamily::Sky},      {"EliminationStorm", MapFamily::Sky},
      {"RaceVolcano", MapFamily::Volcano}, {"EliminationDrop", MapFamily::Volcano},
      {"RaceGlacier", MapFamily::Glacier}, {"SomeNewMap", MapFamily::Meadow},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FamilyOfScene(c.Scene), c.Family) << c.Scene;
}

// A race with 20 bots drawn at a tick in the thick of it: every sprite drawn has art (no placeholder),
// every character is drawn with a name, and drawing the frame again allocates nothing.
TEST_F(ShippedArt, ARaceFrameDrawsFromArtAndASteadyFrameAllocatesNothing) {
  const fs::path content = SourceDir() / "content";
  const content::LoadedContent loaded = content::LoadContent(content);
  ASSERT_TRUE(loaded.Errors.empty()) << loaded.Errors.front();
  game::RuntimeConfig config;
  ASSERT_TRUE(content::ReadMatchTemplate(content / "settings/GameSettings.json", config).empty());
  match::MatchOptions options;
  options.Maps = {"RaceFactory"};
  options.Humans = 0;
  options.MaxTicks = 700;
  std::string error;
  auto runner = match::MatchRunner::Create(loaded, std::move(config), options, &error);
  ASSERT_NE(runner, nullptr) << error;

  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* screenRenderer = SDL_CreateSoftwareRenderer(screen);
  MatchRenderer match;
  match.SetCatalogue(GameSettings::Instance().PlayerAnimationSettings);
  RecordingPainter painter(*registry);
  int checked = 0;
  runner->AfterTick = [&](lattice::SimFrame& frame) {
    if (frame.Number() < 650) return true;
    match.Draw(painter, frame, {});  // warms the caches (names, text, rasters)
    painter.drawn.clear();
    painter.Texts = 0;
    allocations = 0;
    counting = true;
    match.Draw(painter, frame, {});
    counting = false;
    EXPECT_EQ(allocations.load(), 0) << "at tick " << frame.Number();
    for (const Sprite& sprite : painter.drawn)
      EXPECT_TRUE(sprite.Valid());
    EXPECT_GT(painter.drawn.size(), 50u);
    EXPECT_GE(painter.Texts, 2);  // the caption and at least one name tag

    // The same through the SDL painter into a 1280x720 surface: once the camera has settled and every
    // size in view has its texture, frames allocate nothing either.
    lattice::app::SdlPainter sdl(screenRenderer, registry.get());
    for (int warm = 0; warm < 60; ++warm) {
      sdl.BeginFrame();
      match.Draw(sdl, frame, {});
    }
    allocations = 0;
    counting = true;
    sdl.BeginFrame();
    match.Draw(sdl, frame, {});
    counting = false;
    EXPECT_EQ(allocations.load(), 0) << "through the SDL painter at tick " << frame.Number();
    ++checked;
    return checked < 3;
  };
  runner->Run([](const match::MatchEvent&) {});
  EXPECT_EQ(checked, 3);
  SDL_DestroyRenderer(screenRenderer);
  SDL_FreeSurface(screen);
}

}  // namespace
}  // namespace client
