/*
 * Feeds SVG art to a SpriteRegistry from a temporary folder and from text, and checks naming,
 * replacement, failure handling, texture sizes and the pixels that result. DrawnPixel is the usual
 * way to see the outcome: it asks the registry for a texture, stretches it over a white surface
 * and reads one pixel back. Several tests also compare texture pointers to tell a reused texture
 * from a new one. The last test goes through SdlPainter, which paints a picture into a sprite in
 * the middle of a frame and must then restore that frame's state.
 */
#include "engine/app/sdl/sprite_registry.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "engine/app/log_capture.h"
#include "engine/app/sdl/sdl_painter.h"

namespace lattice::app {
namespace {

// The viewBox equals the width and height, so coordinates in the body are in the art's own units:
// with the defaults, a 10 by 10 rectangle fills the whole picture.
std::string Svg(const std::string& body, int width = 10, int height = 10) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(width) + "' height='" +
         std::to_string(height) + "' viewBox='0 0 " + std::to_string(width) + " " + std::to_string(height) +
         "'>" + body + "</svg>";
}

const std::string FULL_RED = Svg("<rect width='10' height='10' fill='#ff0000'/>");
const std::string FULL_BLUE = Svg("<rect width='10' height='10' fill='#0000ff'/>");

// A software renderer over a white surface: what a texture looks like once drawn is read back from it.
class SpriteRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = SDL_CreateRGBSurfaceWithFormat(0, 128, 128, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    registry = std::make_unique<SpriteRegistry>(renderer);
    // The process id keeps test processes that run at the same time apart, and the removal clears
    // what an earlier run with the same id may have left.
    folder = std::filesystem::temp_directory_path() / ("sprite-registry-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
  }
  void TearDown() override {
    // The registry must go first: SDL_DestroyRenderer also destroys the textures made with the
    // renderer, so releasing them afterwards would touch freed memory.
    registry.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    std::filesystem::remove_all(folder);
  }

  void Write(const std::filesystem::path& file, const std::string& text) {
    // An ofstream does not create missing folders. The temporary stream in the next line closes at
    // the end of its statement, so the file is complete when Write returns.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  // The colour at (x, y) after drawing the sprite over white across the whole surface.
  SDL_Color DrawnPixel(SpriteRef sprite, int x, int y) {
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    SDL_RenderClear(renderer);
    // The texture is asked for at the size of the surface, so a surface position maps to the art
    // by scale: for art 10 units wide, x = 64 is 64 * 10 / 128 = 5.
    SDL_Texture* texture = registry->Texture(sprite, 128, 128);
    EXPECT_NE(texture, nullptr);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    const uint32_t pixel = static_cast<const uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x];
    return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel),
            static_cast<uint8_t>(pixel >> 24)};
  }

  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SpriteRegistry> registry;
  std::filesystem::path folder;
};

TEST_F(SpriteRegistryTest, NamesAreThePathBelowTheFolderWithoutExtension) {
  Write(folder / "characters" / "RedBlob" / "Idle" / "0.svg", FULL_RED);
  Write(folder / "logo.svg", FULL_BLUE);
  Write(folder / "notes.txt", "not art");
  // The count covers the two SVG files, one of them in nested folders, and leaves out the text
  // file.
  EXPECT_EQ(registry->AddFolder(folder), 2);
  EXPECT_TRUE(registry->Has("characters/RedBlob/Idle/0"));
  EXPECT_TRUE(registry->Has("logo"));
  EXPECT_FALSE(registry->Has("logo.svg"));
  EXPECT_FALSE(registry->Has("notes"));
  const SpriteRef logo = registry->Find("logo");
  ASSERT_TRUE(logo.Valid());
  EXPECT_EQ(logo.NaturalSize, (Vec2{10, 10}));
}

TEST_F(SpriteRegistryTest, MissingOrBrokenArtLogsOneLineNamingItAndGivesThePlaceholder) {
  // This file is cut off in the middle of an element, while the next one is well-formed but gives
  // no width or height.
  Write(folder / "broken.svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect");
  Write(folder / "sizeless.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
  registry->AddFolder(folder);
  // There is no file behind this sprite, so its log line is expected to carry the name, where the
  // two files above are named by their full path.
  registry->AddSvgText("generated/garbage", "this is no svg");
  struct Case {
    const char* Name;
    std::string Logged;
  };
  const Case cases[] = {
      {"nothing/here", "nothing/here"},
      {"broken", (folder / "broken.svg").string()},
      {"sizeless", (folder / "sizeless.svg").string()},
      {"generated/garbage", "generated/garbage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh capture for each case, opened after the art was added, so the count below covers the
    // two Find calls and the Texture call alone.
    LogCapture log;
    const SpriteRef first = registry->Find(c.Name);
    // Asking again must give the same invalid result without a second log line, or missing art
    // used in each frame would flood the log.
    const SpriteRef again = registry->Find(c.Name);
    EXPECT_FALSE(first.Valid());
    EXPECT_FALSE(again.Valid());
    EXPECT_EQ(registry->Texture(first, 32, 32), nullptr);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("warning", c.Logged));
  }
}

TEST_F(SpriteRegistryTest, ATextureHasTheAskedSizeAndTheArtsOpaquePixels) {
  registry->AddSvgText("dot", Svg("<circle cx='5' cy='5' r='3' fill='#ff0000'/>"));
  const SpriteRef dot = registry->Find("dot");
  ASSERT_TRUE(dot.Valid());
  SDL_Texture* texture = registry->Texture(dot, 64, 64);
  ASSERT_NE(texture, nullptr);
  int width = 0, height = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 64);

  const SDL_Color centre = DrawnPixel(dot, 64, 64);
  EXPECT_EQ(centre.r, 255);
  EXPECT_EQ(centre.g, 0);
  // (2, 2) is about (0.2, 0.2) in the art, some 6.8 from the circle's centre and so well beyond
  // its radius of 3.
  const SDL_Color corner = DrawnPixel(dot, 2, 2);  // outside the circle: the white below shows
  EXPECT_EQ(corner.g, 255);
}

// A size no surface can hold draws nothing that once; the art stays good at every other size.
TEST_F(SpriteRegistryTest, AnImpossibleSizeDrawsNothingAndLeavesTheArtWhole) {
  registry->AddSvgText("dot", Svg("<circle cx='5' cy='5' r='3' fill='#ff0000'/>"));
  const SpriteRef dot = registry->Find("dot");
  ASSERT_TRUE(dot.Valid());
  EXPECT_EQ(registry->Texture(dot, 40000, 40000), nullptr);
  // One side too large is enough to fail; the other is an ordinary 64.
  EXPECT_EQ(registry->ExactRaster(dot, 64, 40000, false).Texture, nullptr);
  // Uses the same reference as the failed calls, so a failure at one size must not mark the sprite
  // itself as broken.
  EXPECT_NE(registry->Texture(dot, 64, 64), nullptr);
  EXPECT_NE(registry->ExactRaster(dot, 32, 32, false).Texture, nullptr);
}

TEST_F(SpriteRegistryTest, HalfTransparentArtBlendsAsStraightAlpha) {
  // Drawn over white, a 50% red is pink (255, 128, 128); premultiplied colour blended as straight would
  // come out a dark pink (about 191, 128, 128).
  registry->AddSvgText("glass", Svg("<rect width='10' height='10' fill='#ff0000' fill-opacity='0.5'/>"));
  const SDL_Color pixel = DrawnPixel(registry->Find("glass"), 64, 64);
  EXPECT_GE(pixel.r, 252);
  EXPECT_NEAR(pixel.g, 128, 3);
  EXPECT_NEAR(pixel.b, 128, 3);
}

TEST_F(SpriteRegistryTest, TexturesAreMadeOncePerSizeBucket) {
  registry->AddSvgText("square", FULL_RED);
  const SpriteRef square = registry->Find("square");
  // Equal pointers in the checks below mean that the texture was reused and not rasterised again.
  SDL_Texture* at64 = registry->Texture(square, 64, 64);
  EXPECT_EQ(registry->Texture(square, 64, 64), at64);
  EXPECT_EQ(registry->Texture(square, 62, 63), at64);  // the same bucket
  SDL_Texture* at32 = registry->Texture(square, 32, 32);
  EXPECT_NE(at32, at64);
  EXPECT_EQ(registry->Texture(square, 32, 32), at32);
}

TEST_F(SpriteRegistryTest, ALaterFolderOrTextReplacesAnEarlierSpriteOfTheSameName) {
  Write(folder / "base" / "ui" / "button.svg", FULL_RED);
  Write(folder / "override" / "ui" / "button.svg", FULL_BLUE);
  registry->AddFolder(folder / "base");
  // This draw matters for the test: it makes a texture of the red art, which the override must
  // discard, or the next draw would still show red.
  EXPECT_EQ(DrawnPixel(registry->Find("ui/button"), 64, 64).r, 255);  // rasterised before the override
  registry->AddFolder(folder / "override");
  SDL_Color pixel = DrawnPixel(registry->Find("ui/button"), 64, 64);
  EXPECT_EQ(pixel.r, 0);
  EXPECT_EQ(pixel.b, 255);
  // Text replaces art that came from a folder as well: what counts is which was added last, not
  // where it came from.
  registry->AddSvgText("ui/button", FULL_RED);
  pixel = DrawnPixel(registry->Find("ui/button"), 64, 64);
  EXPECT_EQ(pixel.r, 255);
  EXPECT_EQ(pixel.b, 0);
}

}  // namespace
}  // namespace lattice::app

namespace lattice::app {
namespace {

TEST_F(SpriteRegistryTest, APictureIsDrawnOnceIntoASpriteAndTheFrameGoesOnAsBefore) {
  SdlPainter painter(renderer, registry.get());
  painter.BeginFrame();
  // The clip is set before Picture is called, so that the checks further down can tell whether it
  // was restored.
  painter.PushClip({0, 0, 10, 10});
  int paints = 0;
  Vec2 sizeWhilePainting;
  auto paint = [&](Painter& target) {
    ++paints;
    sizeWhilePainting = target.ScreenSize();
    target.FillRect({0, 0, 16, 32}, Color::Hex(0xFF0000));  // the left half; the right stays clear
  };
  // The first request runs paint. The second, with the same name and size, must return the same
  // sprite without running it, which the counter shows.
  const SpriteRef picture = painter.Picture("previews/test", {32, 32}, paint);
  ASSERT_TRUE(picture.Valid());
  EXPECT_EQ(painter.Picture("previews/test", {32, 32}, paint).Index, picture.Index);
  EXPECT_EQ(paints, 1);
  // While paint runs, the target reports the picture's size as its screen; afterwards the painter
  // reports the 128 by 128 surface again.
  EXPECT_EQ(sizeWhilePainting, (Vec2{32, 32}));
  EXPECT_EQ(painter.ScreenSize(), (Vec2{128, 128}));
  EXPECT_EQ(picture.NaturalSize, (Vec2{32, 32}));
  EXPECT_EQ(registry->Find("previews/test").Index, picture.Index);

  // The frame's clip came back: a fill across the surface only reaches its top-left corner.
  SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
  // SDL_RenderClear ignores the clip, so the whole surface turns white even though the clip is in
  // force.
  SDL_RenderClear(renderer);
  painter.FillRect({0, 0, 128, 128}, Color::Hex(0x0000FF));
  SDL_RenderPresent(renderer);
  auto pixel = [&](int x, int y) {
    return static_cast<const uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x];
  };
  // The mask drops the alpha byte. (5, 5) lies inside the 10 by 10 clip and takes the blue, while
  // (60, 60) lies outside and stays white.
  EXPECT_EQ(pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(pixel(60, 60) & 0xFFFFFF, 0xFFFFFFu);

  // The clip is taken off before the picture is drawn across the surface, as the pixels read next
  // lie outside its 10 by 10 corner.
  painter.PopClip();
  // Scaled from 32 to 128, x = 20 is column 5 of the picture, in the red half, and x = 100 is
  // column 25, in the clear half.
  const SDL_Color left = DrawnPixel(picture, 20, 64), right = DrawnPixel(picture, 100, 64);
  EXPECT_EQ(left.r, 255);
  EXPECT_EQ(left.g, 0);
  EXPECT_EQ(right.g, 255);  // clear: the white under it
}

}  // namespace
}  // namespace lattice::app
