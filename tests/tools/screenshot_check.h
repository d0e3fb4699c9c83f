// Reads a PNG and tells whether it is a real picture: its size and how many different colours it has
// (a blank or single-colour frame has one or two).
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <set>
#include <string>

namespace tools::testing {

struct PictureFacts {
  bool Loaded = false;
  int Width = 0;
  int Height = 0;
  size_t Colours = 0;  // distinct colours on a sampling grid
};

inline PictureFacts ReadPicture(const std::string& path) {
  PictureFacts facts;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (loaded == nullptr) return facts;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (rgba == nullptr) return facts;
  facts.Loaded = true;
  facts.Width = rgba->w;
  facts.Height = rgba->h;
  std::set<uint32_t> colours;
  for (int y = 0; y < rgba->h; y += 4) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch);
    for (int x = 0; x < rgba->w; x += 4)
      colours.insert(row[x]);
  }
  facts.Colours = colours.size();
  SDL_FreeSurface(rgba);
  return facts;
}

}  // namespace tools::testing
