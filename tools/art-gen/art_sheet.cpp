// art-sheet: every sprite of the art folders rasterised into one PNG, a grid of cells with the names
// below (for people who draw or review the art). Needs no display: SDL's software renderer draws into a
// surface.
//
//   art-sheet [--art content/art] [--filter characters/RedBlob] [--cell 160] OUT.png
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/app/sdl/canvas.h"
#include "engine/app/sdl/sprite_registry.h"
#include "engine/cli/cli.h"

int main(int argc, char** argv) {
  CLI::App app{"every sprite of the art folders in one PNG"};
  std::string art = LATTICE_SOURCE_CONTENT "/art";
  std::string filter;
  std::string out;
  int cell = 160;
  app.add_option("--art", art, "the art folder")->capture_default_str();
  app.add_option("--filter", filter, "only sprites whose name starts with this");
  app.add_option("--cell", cell, "cell size in pixels")->capture_default_str();
  app.add_option("out", out, "the PNG to write")->required();
  if (const auto exit = lattice::cli::Parse("art-sheet", app, argc, argv)) return *exit;

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(art)) {
    if (entry.path().extension() != ".svg") continue;
    // The path under the art folder without its extension, so characters/RedBlob.svg becomes
    // characters/RedBlob; the registry is asked for the same name below. An empty filter matches
    // every name.
    std::string name = entry.path().lexically_relative(art).replace_extension().generic_string();
    if (name.starts_with(filter)) names.push_back(std::move(name));
  }
  // Directory iteration has no fixed order; sorting keeps the cells in the same places from run to
  // run.
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    std::cerr << "art-sheet: no sprites under " << art << "\n";
    return 1;
  }
  const int columns = std::min<int>(8, static_cast<int>(names.size()));
  // Rounds up: 19 names in 8 columns give (19 + 7) / 8 = 3 rows. The check above keeps columns
  // from being zero.
  const int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
  const int label = 18;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, columns * cell, rows * (cell + label), 32, SDL_PIXELFORMAT_ARGB8888);
  // Draws straight into the surface, which therefore has to outlive the renderer and is what gets
  // saved.
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer, 0xC9, 0xF0, 0xFF, 255);
  SDL_RenderClear(renderer);
  TTF_Init();
  TTF_Font* font = TTF_OpenFont(lattice::app::DefaultFontPath().c_str(), 10);
  int drawn = 0;
  {
    // The registry works with this renderer, so the block ends its life before the renderer is
    // destroyed.
    lattice::app::SpriteRegistry registry(renderer);
    registry.AddFolder(art);
    for (size_t i = 0; i < names.size(); ++i) {
      const int x = static_cast<int>(i) % columns * cell;
      const int y = static_cast<int>(i) / columns * (cell + label);
      // Row plus index gives a checkerboard: with 8 columns, cell 0 is even and cell 8 below it is
      // 1 + 8 = 9, odd. Fewer columns mean a single row.
      SDL_SetRenderDrawColor(renderer, (i / static_cast<size_t>(columns) + i) % 2 == 0 ? 0xB0 : 0xA0, 0xD8,
                             0xF0, 255);
      const SDL_Rect back{x, y, cell, cell};
      SDL_RenderFillRect(renderer, &back);
      const lattice::app::SpriteRef sprite = registry.Find(names[i]);
      if (sprite.Valid()) {
        // Fits the longer side into the cell less 4 pixels on each edge. In a 160 cell a 304 by
        // 152 sprite scales by 0.5 to 152 by 76, placed 4 from the left and 42 from the top.
        const float scale =
            static_cast<float>(cell - 8) / std::max(sprite.NaturalSize.X, sprite.NaturalSize.Y);
        // At least one pixel, as a very thin sprite would otherwise truncate to zero.
        const int w = std::max(1, static_cast<int>(sprite.NaturalSize.X * scale));
        const int h = std::max(1, static_cast<int>(sprite.NaturalSize.Y * scale));
        const SDL_Rect target{x + (cell - w) / 2, y + (cell - h) / 2, w, h};
        SDL_RenderCopy(renderer, registry.Texture(sprite, w, h), nullptr, &target);
        ++drawn;
      }
      // Without a font the sheet is still drawn, only without names.
      if (font != nullptr) {
        SDL_Surface* text = TTF_RenderUTF8_Blended(font, names[i].c_str(), SDL_Color{0x2B, 0x2D, 0x42, 255});
        if (text != nullptr) {
          SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, text);
          // A long name is cut off rather than squeezed: source and target share the width, at
          // most 156 pixels in a 160 cell.
          const SDL_Rect target{x + 2, y + cell + 2, std::min(text->w, cell - 4), text->h};
          const SDL_Rect source{0, 0, target.w, text->h};
          SDL_RenderCopy(renderer, texture, &source, &target);
          SDL_DestroyTexture(texture);
          SDL_FreeSurface(text);
        }
      }
    }
    // SDL may queue draw commands; presenting carries them out before the surface is saved.
    SDL_RenderPresent(renderer);
  }
  const bool saved = IMG_SavePNG(surface, out.c_str()) == 0;
  if (font != nullptr) TTF_CloseFont(font);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  if (!saved) {
    std::cerr << "art-sheet: cannot write " << out << ": " << IMG_GetError() << "\n";
    return 1;
  }
  std::cout << "art-sheet: " << drawn << " of " << names.size() << " sprites in " << out << "\n";
  // Fails too when a sprite could not be found, although the PNG has been written, so a calling
  // script notices.
  return drawn == static_cast<int>(names.size()) ? 0 : 1;
}
