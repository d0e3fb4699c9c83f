// SpriteRegistry: the game's art by name. Every SVG file under the art folders (content/art/...) is a
// sprite named by its path below the folder without the extension ("characters/body_idle_0"). A sprite
// is rasterised with librsvg when it is first drawn at a size, and kept per size bucket, so art is sharp
// at any screen resolution and only the sizes in use cost memory. A sprite drawn at one size on more than
// one frame also gets a raster of exactly that size (a bounded cache, least recently used out), so the
// software renderer copies it unscaled, its fast path. A missing or broken file is logged
// once with its name and draws as a placeholder; it never stops the game.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/app/painter.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace lattice::app {

class SpriteRegistry {
 public:
  explicit SpriteRegistry(SDL_Renderer* renderer);
  ~SpriteRegistry();
  SpriteRegistry(const SpriteRegistry&) = delete;
  SpriteRegistry& operator=(const SpriteRegistry&) = delete;

  // Adds every *.svg below `folder` (recursively); returns how many were added. A later folder's file
  // replaces an earlier one of the same name.
  int AddFolder(const std::filesystem::path& folder);
  // Adds one sprite from SVG text under a name (generated variants, tests).
  void AddSvgText(std::string name, std::string svg);
  // Adds a sprite that is a finished picture (a texture the registry now owns, drawn scaled at every
  // size); its natural size is the texture's.
  SpriteRef AddPicture(std::string name, SDL_Texture* texture);

  // The sprite of that name; an unknown name is logged once and gives an invalid ref (the placeholder).
  SpriteRef Find(std::string_view name);
  bool Has(std::string_view name) const;

  // The sprite rasterised at about this pixel size (cached per size bucket); nullptr when the sprite is
  // invalid or its art does not render (the caller draws the placeholder).
  SDL_Texture* Texture(SpriteRef sprite, int pixelWidth, int pixelHeight);

  // A rectangle of an exact raster that holds something: fully opaque (copied without blending) or
  // partly clear (blended). The pieces of a raster do not overlap; what they leave out is clear.
  struct Piece {
    int X = 0, Y = 0, W = 0, H = 0;
    bool Opaque = false;
  };

  // What a raster holds, for drawing it cheaply: rows above VisibleFrom are clear, rows from OpaqueFrom
  // down are fully opaque (OpaqueFrom == Height: no such rows).
  struct Raster {
    SDL_Texture* Texture = nullptr;
    int Width = 0;
    int Height = 0;
    bool Exact = false;    // exactly the size asked for (else the size bucket's raster, to be scaled)
    bool Flipped = false;  // already mirrored left to right
    int VisibleFrom = 0;
    int OpaqueFrom = 0;
    std::span<const Piece> Pieces;  // exact rasters: what to copy (valid until the next ExactRaster call)
  };
  // The sprite at exactly this size (mirrored when `flipX`) once it is drawn at that size on a second
  // frame; until then, or when the art cannot render at it, the size bucket's raster (Exact false,
  // Texture nullptr when nothing renders).
  Raster ExactRaster(SpriteRef sprite, int pixelWidth, int pixelHeight, bool flipX);
  // Starts a frame: exact rasters unused for a while are freed.
  void NextFrame();
  size_t ExactRasterCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace lattice::app
