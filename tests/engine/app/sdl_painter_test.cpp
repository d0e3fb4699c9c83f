/*
 * Draws shapes and sprites through SdlPainter into a surface in memory and compares single pixels
 * with expected colours. Each shape case goes through Draw, which clears, paints and presents, and
 * then At reads the surface. One test probes points inside and outside each shape, one scans lines
 * for pixels blended twice, and one compares a sprite drawn in pieces with a plain copy of its
 * raster. Comparisons go through a per-channel tolerance, since blending and smoothed edges round.
 */
#include "engine/app/sdl/sdl_painter.h"

#include "engine/app/sdl/sprite_registry.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace lattice::app {
namespace {

// The painter over SDL's software renderer on a white surface; pixels are read back from the surface.
class SdlPainterTest : public ::testing::Test {
 protected:
  // The order is fixed: the renderer draws into the surface and the painter uses the renderer. The
  // painter gets a null sprite registry, which is enough for plain shapes; the sprite test builds
  // its own painter.
  void SetUp() override {
    surface = SDL_CreateRGBSurfaceWithFormat(0, WIDTH, HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    painter = std::make_unique<SdlPainter>(renderer, nullptr);
  }
  void TearDown() override {
    // Torn down in the reverse order of SetUp, so that nothing outlives what it points to.
    painter.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }

  // Clearing to white first keeps an earlier case from showing through. Presenting at the end
  // makes SDL carry out its queued drawing, without which At could read stale pixels.
  void Draw(const std::function<void(Painter&)>& draw) {
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    SDL_RenderClear(renderer);
    painter->BeginFrame();
    draw(*painter);
    SDL_RenderPresent(renderer);
  }

  Color At(int x, int y) const {
    // The pitch is the length of a row in bytes, so it is divided by 4 to count 32-bit pixels.
    // With a pitch of 800, (3, 2) is pixel 2 * 800 / 4 + 3 = 403.
    const uint32_t pixel = static_cast<const uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x];
    // In ARGB8888 red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. Alpha is
    // reported as 255 whatever the surface holds.
    return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel),
            255};
  }

  static constexpr int WIDTH = 200;
  static constexpr int HEIGHT = 160;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SdlPainter> painter;
};

// The tolerance applies to each channel by itself, and alpha is not compared.
bool Near(Color a, Color b, int tolerance) {
  return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
         std::abs(a.B - b.B) <= tolerance;
}

std::string Describe(Color c) {
  return std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B);
}

constexpr Color WHITE{255, 255, 255, 255};
constexpr Color INK{0x20, 0x40, 0xC0, 255};
constexpr Color HALF_INK{0x20, 0x40, 0xC0, 128};
// Alpha 128 is about 0.502, so red is 255 + (32 - 255) * 0.502, about 143 or 0x8F; green and blue
// follow in the same way.
const Color HALF_OVER_WHITE{0x8F, 0x9F, 0xDF, 255};  // INK at half alpha over white

struct Probe {
  int X, Y;
  Color Expected;
};

// Probes may be left empty, as in the test that scans whole lines instead.
struct ShapeCase {
  const char* Name;
  std::function<void(Painter&)> Draw;
  std::vector<Probe> Probes;
};

TEST_F(SdlPainterTest, RoundShapesCoverTheirAreaAndLeaveTheirCornersClear) {
  const std::vector<ShapeCase> cases = {
      {"opaque rounded rectangle",
       [](Painter& p) {
         p.FillRoundedRect({20, 20, 160, 100}, 30, INK);
       },
       {{100, 70, INK}, {21, 70, INK}, {100, 21, INK}, {178, 118, WHITE}, {21, 21, WHITE}, {10, 70, WHITE}}},
      {"translucent rounded rectangle",
       [](Painter& p) {
         // The top left corner arc has its centre at (50, 50) and radius 30. The probe (30, 30) is
         // about 28 away and so filled, while (21, 21) is about 41 away and stays white.
         p.FillRoundedRect({20, 20, 160, 100}, 30, HALF_INK);
       },
       {{100, 70, HALF_OVER_WHITE}, {30, 30, HALF_OVER_WHITE}, {21, 21, WHITE}, {181, 70, WHITE}}},
      {"circle",
       [](Painter& p) {
         // The probe (60, 40) lies inside the circle's bounding square but about 57 from the
         // centre, beyond the radius of 50.
         p.FillCircle({100, 80}, 50, INK);
       },
       {{100, 80, INK}, {100, 32, INK}, {147, 80, INK}, {60, 40, WHITE}, {152, 80, WHITE}}},
      {"circle in a half opacity group",
       [](Painter& p) {
         // The group opacity equals the alpha of HALF_INK, so opaque ink inside it must come out
         // as HALF_OVER_WHITE.
         p.PushOpacity(128.0f / 255);
         p.FillCircle({100, 80}, 50, INK);
         p.PopOpacity();
       },
       {{100, 80, HALF_OVER_WHITE}, {60, 40, WHITE}}},
      {"stroked rounded rectangle",
       [](Painter& p) {
         p.StrokeRoundedRect({20, 20, 160, 100}, 20, 4, INK);
       },
       {{100, 21, INK}, {21, 70, INK}, {178, 70, INK}, {100, 70, WHITE}, {20, 20, WHITE}}},
      {"rounded rectangle far larger than the screen",
       [](Painter& p) {
         // The side edges and corners lie far off the screen, so what crosses it is the straight
         // top edge at y = 100: row 99 stays white, and even (0, 100) is full ink.
         p.FillRoundedRect({-1e6f, 100, 2e6f, 1e6f}, 12, INK);
       },
       {{100, 130, INK}, {0, 100, INK}, {100, 99, WHITE}}},
  };
  for (const ShapeCase& shape : cases) {
    Draw(shape.Draw);
    for (const Probe& probe : shape.Probes) {
      const Color got = At(probe.X, probe.Y);
      EXPECT_TRUE(Near(got, probe.Expected, 3)) << shape.Name << " at " << probe.X << "," << probe.Y << ": "
                                                << Describe(got) << ", not " << Describe(probe.Expected);
    }
  }
}

// The corners, the bands between them and the middle meet without overlapping: a translucent shape
// shows no seam where a pixel was blended twice.
TEST_F(SdlPainterTest, TranslucentRoundShapesBlendEveryPixelOnce) {
  const std::vector<ShapeCase> cases = {
      {"rounded rectangle",
       [](Painter& p) {
         // Fractional bounds put the edges between pixels, where neighbouring parts are most
         // liable to overlap or leave a gap.
         p.FillRoundedRect({20.4f, 20.6f, 160.3f, 99.5f}, 30, HALF_INK);
       },
       {}},
      {"pill",
       [](Painter& p) {
         // Twice the radius of 20.5 is the whole height of 41, so no straight band is left between
         // the upper and lower corners.
         p.FillRoundedRect({20, 50, 160, 41}, 20.5f, HALF_INK);
       },
       {}},
      {"circle",
       [](Painter& p) {
         p.FillCircle({100.5f, 80.3f}, 40.6f, HALF_INK);
       },
       {}},
  };
  for (const ShapeCase& shape : cases) {
    Draw(shape.Draw);
    // (100, 70) lies well inside all three shapes, so one reference point serves every case.
    const Color middle = At(100, 70);
    EXPECT_TRUE(Near(middle, HALF_OVER_WHITE, 3)) << shape.Name << ": " << Describe(middle);
    // A second blend of the ink would take red from about 143 to about 87, far beyond the slack of
    // 2 allowed for rounding. Pixels outside the shape are white and pass.
    auto noneDarker = [&](int x0, int y0, int dx, int dy) {
      // Along a line through the middle no pixel is darker than the middle (the edge is lighter).
      for (int x = x0, y = y0; x < WIDTH && y < HEIGHT; x += dx, y += dy) {
        const Color got = At(x, y);
        EXPECT_TRUE(got.R + 2 >= middle.R && got.G + 2 >= middle.G && got.B + 2 >= middle.B)
            << shape.Name << " at " << x << "," << y << ": " << Describe(got) << " over " << Describe(middle);
      }
    };
    noneDarker(0, 70, 1, 0);
    noneDarker(100, 0, 0, 1);
  }
}

// A sprite copied by its pieces (clear parts skipped, opaque ones unblended) looks as the whole raster
// blended at once does.
TEST_F(SdlPainterTest, ASpriteDrawnByItsPiecesLooksAsTheWholeRaster) {
  // The registry is local, so it is destroyed before TearDown destroys the renderer it was given;
  // the painter declared after it goes earlier still.
  SpriteRegistry sprites(renderer);
  sprites.AddSvgText("hill",
                     "<svg xmlns='http://www.w3.org/2000/svg' width='150' height='100'>"
                     "<rect x='0' y='60' width='150' height='40' fill='#3a8f3a'/>"
                     "<circle cx='50' cy='60' r='30' fill='#5fbf5f'/>"
                     "<circle cx='120' cy='30' r='14' fill='#ffffff' fill-opacity='0.5'/></svg>");
  SdlPainter withSprites(renderer, &sprites);
  const SpriteRef hill = sprites.Find("hill");
  auto draw = [&] {
    SDL_SetRenderDrawColor(renderer, 40, 90, 200, 255);
    SDL_RenderClear(renderer);
    withSprites.BeginFrame();
    withSprites.DrawSprite(hill, {25, 30, 150, 100});
    SDL_RenderPresent(renderer);
  };
  draw();
  draw();  // the second frame at this size copies the exact raster
  // The size matches the rectangle used in draw, so this asks for the raster that the second frame
  // copied.
  const SpriteRegistry::Raster raster = sprites.ExactRaster(hill, 150, 100, false);
  ASSERT_TRUE(raster.Exact);
  ASSERT_FALSE(raster.Pieces.empty());
  // The result is saved now because the reference picture below is drawn on the same surface.
  std::vector<Color> byPieces;
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x)
      byPieces.push_back(At(x, y));

  // The background must be the same colour as in draw, or the clear and translucent parts would
  // differ for that reason alone.
  SDL_SetRenderDrawColor(renderer, 40, 90, 200, 255);
  SDL_RenderClear(renderer);
  // The blend mode is a state of the texture, so it is set here and not taken from whatever the
  // earlier drawing left.
  SDL_SetTextureBlendMode(raster.Texture, SDL_BLENDMODE_BLEND);
  const SDL_Rect target{25, 30, 150, 100};
  SDL_RenderCopy(renderer, raster.Texture, nullptr, &target);
  SDL_RenderPresent(renderer);
  // Mismatches are counted so that a failure gives one message and not up to 32,000, one for each
  // pixel.
  int differing = 0;
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x)
      if (!Near(At(x, y), byPieces[static_cast<size_t>(y * WIDTH + x)], 1)) ++differing;
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace lattice::app
