// The gallery program draws a real picture: it exits 0 and its screenshot is not blank.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

struct PictureStats {
  int Width = 0, Height = 0;
  size_t DistinctColours = 0;
};

PictureStats Inspect(const std::string& path) {
  PictureStats stats;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (loaded == nullptr) return stats;
  SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  stats.Width = surface->w;
  stats.Height = surface->h;
  std::set<uint32_t> colours;
  for (int y = 0; y < surface->h; y += 3) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < surface->w; x += 3)
      colours.insert(row[x]);
  }
  stats.DistinctColours = colours.size();
  SDL_FreeSurface(surface);
  return stats;
}

TEST(GalleryTest, ScreenshotsInBothOrientationsAreNotBlank) {
  struct Case {
    int Width, Height;
    // The offscreen driver (the documented way) loads EGL, whose libraries keep some memory to the end:
    // the sanitizer's leak report on them is not about this program. The dummy driver loads nothing, so
    // the portrait run keeps leak detection on for the gallery's own memory.
    const char* Environment;
  };
  const Case cases[] = {{1280, 720, "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen"},
                        {720, 1280, "SDL_VIDEODRIVER=dummy"}};
  for (const Case& c : cases) {
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("ui-gallery-" + std::to_string(c.Width) + "x" + std::to_string(c.Height) + ".png"))
            .string();
    std::filesystem::remove(path);
    const std::string command = std::string(c.Environment) + " " + UI_GALLERY_PROGRAM + " --screenshot " +
                                path + " --width " + std::to_string(c.Width) + " --height " +
                                std::to_string(c.Height);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const PictureStats stats = Inspect(path);
    EXPECT_EQ(stats.Width, c.Width);
    EXPECT_EQ(stats.Height, c.Height);
    EXPECT_GT(stats.DistinctColours, 200u) << "a picture, not a flat fill";
    std::filesystem::remove(path);
  }
}

TEST(GalleryTest, BadArgumentsFailWithoutAPicture) {
  const std::string command = std::string("SDL_VIDEODRIVER=dummy ") + UI_GALLERY_PROGRAM +
                              " --safe-area 1,2 --screenshot /dev/null 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace
