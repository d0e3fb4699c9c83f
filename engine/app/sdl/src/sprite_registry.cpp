#include "engine/app/sdl/sprite_registry.h"

#include <SDL.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace lattice::app {

namespace {

// Raster sizes are rounded up to steps of about a fifth (2^(1/4)), so a sprite drawn at slowly changing
// sizes (a zooming camera, a tween) reuses a few textures and is only ever scaled down a little.
int SizeBucket(int pixels) {
  constexpr int SMALLEST = 8;
  constexpr int LARGEST = 4096;
  for (int step = 0;; ++step) {
    const int bucket = static_cast<int>(std::lround(SMALLEST * std::pow(2.0, step / 4.0)));
    if (bucket >= pixels || bucket >= LARGEST) return std::min(bucket, LARGEST);
  }
}

// Cairo's image surfaces hold premultiplied alpha; SDL blends straight alpha (and tints colours before
// blending), so every pixel is divided back by its alpha. Notes which rows are clear and from which row
// down all is opaque.
void Unpremultiply(const unsigned char* source, int sourceStride, int width, int height,
                   std::vector<uint32_t>& out, int* visibleFrom, int* opaqueFrom) {
  out.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  *visibleFrom = height;
  *opaqueFrom = height;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(source + static_cast<ptrdiff_t>(y) * sourceStride);
    uint32_t anyAlpha = 0, allAlpha = 0xFF;
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = row[x];
      const uint32_t alpha = pixel >> 24;
      anyAlpha |= alpha;
      allAlpha &= alpha;
      uint32_t straight = 0;
      if (alpha == 255) {
        straight = pixel;
      } else if (alpha != 0) {
        auto channel = [&](int shift) {
          const uint32_t value = (pixel >> shift) & 0xFF;
          return std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha) << shift;
        };
        straight = (alpha << 24) | channel(16) | channel(8) | channel(0);
      }
      out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = straight;
    }
    if (anyAlpha != 0 && *visibleFrom == height) *visibleFrom = y;
    if (allAlpha != 0xFF) {
      *opaqueFrom = height;  // an opaque run must reach the bottom
    } else if (*opaqueFrom == height) {
      *opaqueFrom = y;
    }
  }
  if (*visibleFrom == height) *visibleFrom = 0;  // all clear: nothing to skip safely
}

// Cuts a raster's straight-alpha pixels into pieces: a grid of cells, each clear, opaque or mixed; runs
// of like cells along a row of cells join, and a run joins the one above when they match. Clear cells are
// left out. A raster too busy for a few hundred pieces gets none (it is drawn whole).
void CutIntoPieces(const std::vector<uint32_t>& pixels, int width, int height,
                   std::vector<SpriteRegistry::Piece>& pieces) {
  constexpr int CELL_WIDTH = 32, CELL_HEIGHT = 16;
  constexpr size_t MOST_PIECES = 256;
  pieces.clear();
  for (int top = 0; top < height; top += CELL_HEIGHT) {
    const int bottom = std::min(height, top + CELL_HEIGHT);
    int runStart = 0, runKind = -1;  // 0 clear, 1 mixed, 2 opaque
    auto close = [&](int runEnd) {
      if (runKind <= 0) return;
      const bool opaque = runKind == 2;
      for (SpriteRegistry::Piece& above : pieces) {
        if (above.X == runStart && above.W == runEnd - runStart && above.Opaque == opaque &&
            above.Y + above.H == top) {
          above.H = bottom - above.Y;
          return;
        }
      }
      pieces.push_back({runStart, top, runEnd - runStart, bottom - top, opaque});
    };
    for (int left = 0; left < width; left += CELL_WIDTH) {
      const int right = std::min(width, left + CELL_WIDTH);
      uint32_t any = 0, all = 0xFF;
      for (int y = top; y < bottom; ++y) {
        const uint32_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = left; x < right; ++x) {
          const uint32_t alpha = row[x] >> 24;
          any |= alpha;
          all &= alpha;
        }
      }
      const int kind = any == 0 ? 0 : (all == 0xFF ? 2 : 1);
      if (kind != runKind) {
        close(left);
        runStart = left;
        runKind = kind;
      }
    }
    close(width);
    if (pieces.size() > MOST_PIECES) {
      pieces.clear();
      return;
    }
  }
}

constexpr size_t EXACT_PER_SPRITE = 12;  // sizes of one sprite kept exactly; the least recent goes
constexpr size_t RASTERS_RESERVED = 4;
constexpr size_t SPARE_PIECE_LISTS = 512;  // piece lists kept for reuse (half of them made up front)
constexpr size_t PIECES_RESERVED =
    32;  // the room of a list made up front       // size buckets a sprite has room for from the start
constexpr uint64_t EXACT_IDLE_FRAMES = 300;  // an exact raster unused this long is freed
constexpr uint64_t PENDING_IDLE_FRAMES = 2;  // a size asked for once, then not again, is forgotten

}  // namespace

struct SpriteRegistry::Impl {
  using Raster = SpriteRegistry::Raster;
  using Piece = SpriteRegistry::Piece;

  // A size the sprite was asked for exactly: its raster once asked for again on a later frame.
  struct ExactEntry {
    int Width = 0;
    int Height = 0;
    bool Flipped = false;
    uint64_t FirstAsked = 0;
    uint64_t LastUsed = 0;
    Raster Made;  // Texture nullptr while pending (or when it failed: Failed)
    bool Failed = false;
    std::vector<Piece> Pieces;
  };

  struct Sprite {
    std::string Name;
    std::filesystem::path File;      // empty for sprites added as text
    std::string Text;                // the SVG text of a sprite added as text
    SDL_Texture* Picture = nullptr;  // a finished picture instead of SVG art
    bool Loaded = false;
    bool Broken = false;
    RsvgHandle* Handle = nullptr;
    Vec2 NaturalSize;
    std::vector<Raster> Rasters;  // per size bucket
    std::vector<ExactEntry> Exact;

    std::string Origin() const { return File.empty() ? "'" + Name + "'" : File.string(); }

    void Unload() {
      for (Raster& raster : Rasters) {
        if (raster.Texture != nullptr) SDL_DestroyTexture(raster.Texture);
      }
      Rasters.clear();
      for (ExactEntry& entry : Exact) {
        if (entry.Made.Texture != nullptr) SDL_DestroyTexture(entry.Made.Texture);
      }
      Exact.clear();
      if (Handle != nullptr) g_object_unref(Handle);
      Handle = nullptr;
      if (Picture != nullptr) SDL_DestroyTexture(Picture);
      Picture = nullptr;
      Loaded = false;
      Broken = false;
    }
  };

  SDL_Renderer* renderer = nullptr;
  std::vector<Sprite> sprites;
  std::map<std::string, int32_t, std::less<>> byName;
  std::set<std::string, std::less<>> reportedMissing;
  std::vector<uint32_t> scratch;
  uint64_t frame = 1;

  ~Impl() {
    for (Sprite& sprite : sprites)
      sprite.Unload();
  }

  Sprite& Slot(std::string name) {
    if (const auto found = byName.find(name); found != byName.end()) {
      Sprite& sprite = sprites[static_cast<size_t>(found->second)];
      sprite.Unload();
      sprite.File.clear();
      sprite.Text.clear();
      return sprite;
    }
    byName.emplace(name, static_cast<int32_t>(sprites.size()));
    Sprite& sprite = sprites.emplace_back();
    sprite.Name = std::move(name);
    return sprite;
  }

  // Parses the sprite's SVG on first use; a file that is gone or does not parse is logged once.
  void Load(Sprite& sprite) {
    if (sprite.Loaded) return;
    sprite.Loaded = true;
    if (sprite.Picture != nullptr) {
      int width = 0, height = 0;
      SDL_QueryTexture(sprite.Picture, nullptr, nullptr, &width, &height);
      sprite.NaturalSize = {static_cast<float>(width), static_cast<float>(height)};
      return;
    }
    std::string text = sprite.Text;
    if (!sprite.File.empty()) {
      std::ifstream in(sprite.File, std::ios::binary);
      if (!in) {
        spdlog::warn("art: {} cannot be read", sprite.Origin());
        sprite.Broken = true;
        return;
      }
      std::ostringstream content;
      content << in.rdbuf();
      text = content.str();
    }
    GError* error = nullptr;
    sprite.Handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
    if (sprite.Handle == nullptr) {
      spdlog::warn("art: {} is not a valid SVG: {}", sprite.Origin(), error != nullptr ? error->message : "");
      if (error != nullptr) g_error_free(error);
      sprite.Broken = true;
      return;
    }
    gdouble width = 0, height = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(sprite.Handle, &width, &height)) {
      RsvgRectangle ink{}, logical{};
      rsvg_handle_get_geometry_for_element(sprite.Handle, nullptr, &ink, &logical, nullptr);
      width = logical.width;
      height = logical.height;
    }
    if (width <= 0 || height <= 0) {
      spdlog::warn("art: {} has no size (give the SVG a width and height or a viewBox)", sprite.Origin());
      sprite.Broken = true;
      return;
    }
    sprite.NaturalSize = {static_cast<float>(width), static_cast<float>(height)};
    // Room for the sizes a sprite is usually drawn at, so its first draws mid-game grow no list.
    sprite.Rasters.reserve(RASTERS_RESERVED);
    sprite.Exact.reserve(EXACT_PER_SPRITE);
  }

  // `pieces`, when given, gets the raster cut into pieces (see CutIntoPieces).
  Raster Rasterise(Sprite& sprite, int width, int height, bool flipX = false,
                   std::vector<Piece>* pieces = nullptr) {
    Raster made;
    made.Width = width;
    made.Height = height;
    made.Flipped = flipX;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cairo = cairo_create(surface);
    if (flipX) {
      cairo_translate(cairo, width, 0);
      cairo_scale(cairo, -1, 1);
    }
    const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(sprite.Handle, cairo, &viewport, &error);
    cairo_destroy(cairo);
    SDL_Texture* texture = nullptr;
    if (!drawn) {
      // Only this size goes without a texture (remembered by the caller); the art itself may be fine.
      spdlog::warn("art: {} does not render at {}x{}: {}", sprite.Origin(), width, height,
                   error != nullptr ? error->message : "");
      if (error != nullptr) g_error_free(error);
    } else {
      cairo_surface_flush(surface);
      Unpremultiply(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), width,
                    height, scratch, &made.VisibleFrom, &made.OpaqueFrom);
      if (pieces != nullptr) CutIntoPieces(scratch, width, height, *pieces);
      texture =
          SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
      if (texture == nullptr) {
        spdlog::warn("art: no texture for {} at {}x{}: {}", sprite.Origin(), width, height, SDL_GetError());
      } else {
        SDL_UpdateTexture(texture, nullptr, scratch.data(), width * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
      }
    }
    cairo_surface_destroy(surface);
    made.Texture = texture;
    return made;
  }

  Raster BucketRaster(Sprite& sprite, int pixelWidth, int pixelHeight) {
    const int width = SizeBucket(pixelWidth), height = SizeBucket(pixelHeight);
    for (const Raster& raster : sprite.Rasters) {
      if (raster.Width == width && raster.Height == height) return raster;
    }
    // A size that failed is remembered too (as no texture), so it is not retried and logged every frame.
    return sprite.Rasters.emplace_back(Rasterise(sprite, width, height));
  }

  // Piece lists of freed exact rasters, handed to the next ones made (some made up front), so rasters
  // made mid-game grow no list.
  std::vector<std::vector<Piece>> spareLists;

  void Free(ExactEntry& entry) {
    if (entry.Made.Texture != nullptr) SDL_DestroyTexture(entry.Made.Texture);
    entry.Made.Texture = nullptr;
    if (entry.Pieces.capacity() > 0 && spareLists.size() < spareLists.capacity()) {
      entry.Pieces.clear();
      spareLists.push_back(std::move(entry.Pieces));
    }
    entry.Pieces = {};
  }

  void GivePieceList(ExactEntry& entry) {
    if (entry.Pieces.capacity() > 0 || spareLists.empty()) return;
    entry.Pieces = std::move(spareLists.back());
    spareLists.pop_back();
  }
};

SpriteRegistry::SpriteRegistry(SDL_Renderer* renderer) : impl(std::make_unique<Impl>()) {
  impl->renderer = renderer;
  impl->spareLists.resize(SPARE_PIECE_LISTS / 2);
  for (std::vector<Impl::Piece>& list : impl->spareLists)
    list.reserve(PIECES_RESERVED);
  impl->spareLists.reserve(SPARE_PIECE_LISTS);
}

SpriteRegistry::~SpriteRegistry() = default;

int SpriteRegistry::AddFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    spdlog::warn("art: the folder {} does not exist", folder.string());
    return 0;
  }
  // Sorted, so that which file wins between two spellings of one name never depends on the file system.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".svg") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    std::string name = file.lexically_relative(folder).replace_extension().generic_string();
    impl->Slot(std::move(name)).File = file;
  }
  return static_cast<int>(files.size());
}

void SpriteRegistry::AddSvgText(std::string name, std::string svg) {
  impl->Slot(std::move(name)).Text = std::move(svg);
}

SpriteRef SpriteRegistry::AddPicture(std::string name, SDL_Texture* texture) {
  const std::string key = name;
  impl->Slot(std::move(name)).Picture = texture;
  return Find(key);
}

SpriteRef SpriteRegistry::Find(std::string_view name) {
  const auto found = impl->byName.find(name);
  if (found == impl->byName.end()) {
    if (impl->reportedMissing.insert(std::string(name)).second)
      spdlog::warn("art: no sprite named '{}' (no file {}.svg in the art folders)", name, name);
    return {};
  }
  Impl::Sprite& sprite = impl->sprites[static_cast<size_t>(found->second)];
  impl->Load(sprite);
  if (sprite.Broken) return {};
  return {found->second, sprite.NaturalSize};
}

namespace {
// A raster larger than this on a side is never made: no screen shows one, and cairo refuses surfaces past
// 32767 pixels (a sprite asked for at such a size, by a camera far too close, draws nothing that frame).
constexpr int MAX_RASTER_SIDE = 8192;
bool DrawableSize(int pixelWidth, int pixelHeight) {
  return pixelWidth > 0 && pixelHeight > 0 && pixelWidth <= MAX_RASTER_SIDE && pixelHeight <= MAX_RASTER_SIDE;
}
}  // namespace

bool SpriteRegistry::Has(std::string_view name) const {
  return impl->byName.find(name) != impl->byName.end();
}

SDL_Texture* SpriteRegistry::Texture(SpriteRef sprite, int pixelWidth, int pixelHeight) {
  if (!sprite.Valid() || static_cast<size_t>(sprite.Index) >= impl->sprites.size()) return nullptr;
  Impl::Sprite& entry = impl->sprites[static_cast<size_t>(sprite.Index)];
  impl->Load(entry);
  if (entry.Broken || !DrawableSize(pixelWidth, pixelHeight)) return nullptr;
  if (entry.Picture != nullptr) return entry.Picture;
  return impl->BucketRaster(entry, pixelWidth, pixelHeight).Texture;
}

SpriteRegistry::Raster SpriteRegistry::ExactRaster(SpriteRef sprite, int pixelWidth, int pixelHeight,
                                                   bool flipX) {
  if (!sprite.Valid() || static_cast<size_t>(sprite.Index) >= impl->sprites.size()) return {};
  Impl::Sprite& entry = impl->sprites[static_cast<size_t>(sprite.Index)];
  impl->Load(entry);
  if (entry.Broken || !DrawableSize(pixelWidth, pixelHeight) || entry.Picture != nullptr) return {};
  const uint64_t frame = impl->frame;
  Impl::ExactEntry* found = nullptr;
  for (Impl::ExactEntry& exact : entry.Exact) {
    if (exact.Width == pixelWidth && exact.Height == pixelHeight && exact.Flipped == flipX) {
      found = &exact;
      break;
    }
  }
  if (found == nullptr) {
    // Asked for the first time: remembered, and drawn scaled from its bucket for now (a size that
    // changes every frame, a tween or a zoom, never pays for a rasterisation per frame).
    if (entry.Exact.size() >= EXACT_PER_SPRITE) {
      auto oldest = std::min_element(entry.Exact.begin(), entry.Exact.end(),
                                     [](const auto& a, const auto& b) { return a.LastUsed < b.LastUsed; });
      impl->Free(*oldest);
      *oldest = {};
      found = &*oldest;
    } else {
      found = &entry.Exact.emplace_back();
    }
    found->Width = pixelWidth;
    found->Height = pixelHeight;
    found->Flipped = flipX;
    found->FirstAsked = frame;
  }
  found->LastUsed = frame;
  if (found->Made.Texture == nullptr && !found->Failed && found->FirstAsked < frame) {
    impl->GivePieceList(*found);
    found->Made = impl->Rasterise(entry, pixelWidth, pixelHeight, flipX, &found->Pieces);
    found->Made.Exact = true;
    found->Failed = found->Made.Texture == nullptr;
  }
  if (found->Made.Texture != nullptr) {
    found->Made.Pieces = found->Pieces;
    return found->Made;
  }
  return impl->BucketRaster(entry, pixelWidth, pixelHeight);
}

void SpriteRegistry::NextFrame() {
  ++impl->frame;
  if (impl->frame % 30 != 0) return;
  for (Impl::Sprite& sprite : impl->sprites) {
    auto stale = [&](Impl::ExactEntry& exact) {
      const bool pending = exact.Made.Texture == nullptr && !exact.Failed;
      const uint64_t idle = impl->frame - exact.LastUsed;
      if (idle <= (pending ? PENDING_IDLE_FRAMES : EXACT_IDLE_FRAMES)) return false;
      impl->Free(exact);
      return true;
    };
    sprite.Exact.erase(std::remove_if(sprite.Exact.begin(), sprite.Exact.end(), stale), sprite.Exact.end());
  }
}

size_t SpriteRegistry::ExactRasterCount() const {
  size_t count = 0;
  for (const Impl::Sprite& sprite : impl->sprites) {
    for (const Impl::ExactEntry& exact : sprite.Exact)
      count += exact.Made.Texture != nullptr ? 1 : 0;
  }
  return count;
}

}  // namespace lattice::app
