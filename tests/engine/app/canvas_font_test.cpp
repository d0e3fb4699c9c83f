// The canvas draws text without a display (SDL's dummy driver: a window that is only a framebuffer,
// nothing loaded that the leak checker would blame), also when the font asked for cannot be loaded: it
// says so once and draws with the default font.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/sdl/canvas.h"

namespace lattice::app {
namespace {

int LitPixels(Canvas& canvas) {
  std::vector<uint32_t> pixels(static_cast<size_t>(canvas.Width() * canvas.Height()));
  if (SDL_RenderReadPixels(canvas.Renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                           canvas.Width() * 4) != 0) {
    ADD_FAILURE() << SDL_GetError();
    return 0;
  }
  int lit = 0;
  for (uint32_t pixel : pixels)
    lit += (pixel & 0xFFFFFFu) != 0 ? 1 : 0;
  return lit;
}

TEST(CanvasFont, AFontThatCannotBeLoadedFallsBackToTheDefaultWithOneLine) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("LATTICE_FONT", "/nonexistent/NoSuchFont.ttf", 1);
  std::string error;
  testing::internal::CaptureStderr();
  auto canvas = Canvas::Open(WindowOptions{"font test", 160, 40, true}, &error);
  ASSERT_NE(canvas, nullptr) << error;
  canvas->Clear(Color{0, 0, 0, 255});
  canvas->ScreenText(4, 4, "Lattice", Color{255, 255, 255, 255}, 20);
  canvas->ScreenText(4, 20, "again", Color{255, 255, 255, 255}, 12);
  const std::string said = testing::internal::GetCapturedStderr();
  unsetenv("LATTICE_FONT");
  EXPECT_GT(LitPixels(*canvas), 20) << "no text was drawn";
  EXPECT_NE(said.find("/nonexistent/NoSuchFont.ttf"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
}  // namespace lattice::app
