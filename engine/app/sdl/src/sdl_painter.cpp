// Sections: fonts and the text cache; clipping and opacity; shapes (polygons drawn as triangle fans with
// a one-pixel fading fringe, round shapes from cached discs); sprites and the placeholder; screenshots.
#include "engine/app/sdl/sdl_painter.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/app/sdl/sprite_registry.h"

namespace lattice::app {

// The environment variable wins over the built-in path. The path is not checked here: one that
// cannot be opened is reported by OpenFont, and Font then turns to FALLBACK_FONT.
std::string RoundedFontPath() {
  if (const char* custom = std::getenv("LATTICE_FONT_ROUNDED")) return custom;
  return "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf";
}

std::string BodyFontPath() {
  if (const char* custom = std::getenv("LATTICE_FONT_BODY")) return custom;
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

namespace {

constexpr const char* FALLBACK_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Discs share this limit. BeginFrame sweeps on frames divisible by 60, so an entry last used in
// frame 100 survives the sweep at 240 (140 idle) and goes at 300 (200 idle).
constexpr uint64_t TEXT_CACHE_IDLE_FRAMES = 180;  // an entry unused this long is evicted

// Adding 0.5 before the cast rounds to the nearest step: 255 at opacity 0.5 gives 128. A faint
// colour can round to 0, which the callers take as nothing to draw.
uint8_t ScaleAlpha(uint8_t alpha, float opacity) {
  return static_cast<uint8_t>(std::clamp(static_cast<float>(alpha) * opacity + 0.5f, 0.0f, 255.0f));
}

// Folds one more value into a hash, and the order of the calls matters. Collisions cost time but
// not correctness, because the lookups compare the real fields afterwards.
uint64_t Mix(uint64_t seed, uint64_t value) {
  return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

// Alpha is left out on purpose: text gets it at draw time, so a fading text keeps one cached
// texture, and DiscKey adds it separately.
uint32_t Rgb(Color c) {
  return (uint32_t{c.R} << 16) | (uint32_t{c.G} << 8) | c.B;
}

// A cache in an unordered multimap by hash whose entries live in nodes made up front (a few dozen) and
// kept when evicted for the next new entry, so texts that come and go mid-game (ranks, name tags)
// allocate no node.
template <typename Value>
class RecyclingCache {
 public:
  using Map = std::unordered_multimap<uint64_t, Value>;

  // A node handle can only come out of a container, so each spare is put into the map and
  // extracted at once. The map ends up empty, with buckets for 512 entries and 64 nodes waiting.
  RecyclingCache() {
    map.reserve(BUCKETS);
    spare.reserve(SPARE_NODES);
    for (uint64_t i = 0; i < SPARE_NODES; ++i)
      spare.push_back(map.extract(map.emplace(i, Value{})));
  }
  Map& Entries() { return map; }
  const Map& Entries() const { return map; }

  // A new entry under `key`: a recycled one (as its last owner left it: strings keep their room) or a
  // fresh one. The caller sets every field.
  Value& Add(uint64_t key) {
    // With the spares used up, a plain insertion allocates. References to entries survive a
    // rehash, so what Add returns stays good until that entry is evicted.
    if (spare.empty()) return map.emplace(key, Value{})->second;
    typename Map::node_type node = std::move(spare.back());
    spare.pop_back();
    node.key() = key;
    return map.insert(std::move(node))->second;
  }

  // Drops the entries for which `evicted(value)` holds (it releases what they own).
  template <typename Evicted>
  void Evict(Evicted evicted) {
    for (auto it = map.begin(); it != map.end();) {
      if (!evicted(it->second)) {
        ++it;
        continue;
      }
      // The successor is taken first, because extracting or erasing the entry invalidates its
      // iterator.
      const auto next = std::next(it);
      // The spares stop at 64, the room reserved for them, and further evicted nodes are freed. A
      // kept node still holds its old values, which is why the callback has to release the
      // resources.
      if (spare.size() < SPARE_NODES) {
        spare.push_back(map.extract(it));
      } else {
        map.erase(it);
      }
      it = next;
    }
  }

 private:
  static constexpr size_t BUCKETS = 512;
  static constexpr size_t SPARE_NODES = 64;
  Map map;
  std::vector<typename Map::node_type> spare;
};

}  // namespace

// The painter's state. The renderer and the sprite registry are borrowed, and sprites may be null.
// Between drawing calls the renderer's draw blend mode rests at BLEND: code that switches to NONE
// for an opaque fill must switch back, since the other draws rely on it.
struct SdlPainter::Impl {
  SDL_Renderer* renderer;
  SpriteRegistry* sprites;
  Vec2 screen{0, 0};
  // Counts BeginFrame calls and stamps cache entries. A stamp cannot be ahead of it, so the
  // unsigned differences in the evictions do not wrap.
  uint64_t frame = 0;

  // --- Fonts ---
  struct FontKey {
    FontFace Face;
    bool Bold;
    int Size;
    // The outline width is a setting of the open font itself, so each width has its own handle
    // instead of changing a shared one back and forth.
    int Outline;
    friend bool operator<(const FontKey& a, const FontKey& b) {
      return std::tie(a.Face, a.Bold, a.Size, a.Outline) < std::tie(b.Face, b.Bold, b.Size, b.Outline);
    }
  };
  // Null is stored as well: a font that failed to open is not tried again for the same key.
  std::map<FontKey, TTF_Font*> fonts;
  std::map<std::string, bool> reportedFonts;  // paths that failed, logged once

  TTF_Font* OpenFont(const std::string& path, int size) {
    TTF_Font* font = TTF_OpenFont(path.c_str(), size);
    // The lookup inserts false for a new path, and runs only after a failure, so fonts that open
    // leave no entry.
    if (font == nullptr && !reportedFonts[path]) {
      reportedFonts[path] = true;
      spdlog::warn("font {} cannot be loaded ({}); using the default font", path, TTF_GetError());
    }
    return font;
  }

  TTF_Font* Font(FontFace face, bool bold, int size, int outline) {
    const FontKey key{face, bold, size, outline};
    if (auto it = fonts.find(key); it != fonts.end()) return it->second;
    std::string path = face == FontFace::Rounded ? RoundedFontPath() : BodyFontPath();
    // Bold body text has a font file of its own, while bold rounded text gets its weight from
    // SDL_ttf's style below.
    if (face == FontFace::Body && bold) path = FALLBACK_FONT;  // DejaVu Sans Bold
    TTF_Font* font = OpenFont(path, size);
    // If this fails too, the null goes to the callers: text then measures as zero and is not
    // drawn.
    if (font == nullptr) font = OpenFont(FALLBACK_FONT, size);
    if (font != nullptr) {
      TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
      if (face == FontFace::Rounded && bold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
      if (outline > 0) TTF_SetFontOutline(font, outline);
    }
    fonts.emplace(key, font);
    return font;
  }

  // Fonts open at whole sizes of at least 1, so 0.3 becomes 1 and 15.4 becomes 15. MeasureText and
  // DrawText make up the difference with a ratio.
  static int PixelSize(const TextStyle& style) {
    return std::max(1, static_cast<int>(std::lround(style.PixelSize)));
  }
  // A thin outline does not vanish by rounding: a width of 0.2 still gives one pixel, and 0 or
  // less gives none.
  static int OutlinePixels(const TextStyle& style) {
    return style.OutlineWidth > 0 ? std::max(1, static_cast<int>(std::lround(style.OutlineWidth))) : 0;
  }

  // TTF wants NUL-terminated text: a reused buffer, so steady frames do not allocate.
  std::string scratch;
  // The pointer lasts until the next call. RenderText uses it for both of its passes, so no other
  // text may be terminated in between.
  const char* Terminated(std::string_view text) {
    scratch.assign(text);
    return scratch.c_str();
  }

  // --- Text cache ---
  struct TextEntry {
    std::string Text;
    FontFace Face;
    bool Bold;
    int Size;
    int Outline;
    uint32_t Fill;
    uint32_t OutlineColor;
    SDL_Texture* Texture = nullptr;
    int Width = 0, Height = 0;
    uint64_t LastUsed = 0;
  };
  RecyclingCache<TextEntry> textCache;

  static uint64_t TextKey(std::string_view text, FontFace face, bool bold, int size, int outline,
                          uint32_t fill, uint32_t outlineColor) {
    // The fields are packed side by side before mixing: bold above the face's eight bits, outline
    // above sixteen bits of size, and the two colours in one half each.
    uint64_t key = std::hash<std::string_view>{}(text);
    key = Mix(key, static_cast<uint64_t>(face) | (uint64_t{bold} << 8));
    key = Mix(key, static_cast<uint64_t>(size) | (static_cast<uint64_t>(outline) << 16));
    key = Mix(key, fill | (uint64_t{outlineColor} << 32));
    return key;
  }

  // Finds the texture for a text and style, or renders and stores it. Null means that it could not
  // be rendered; this is not cached, so the next draw tries again. The pointer is good until the
  // entry is evicted.
  TextEntry* CachedText(std::string_view text, const TextStyle& style) {
    const int size = PixelSize(style);
    const int outline = OutlinePixels(style);
    const uint32_t fill = Rgb(style.Fill);
    // Without an outline its colour counts as 0, so styles that differ only in that unused colour
    // share one texture.
    const uint32_t outlineColor = outline > 0 ? Rgb(style.Outline) : 0;
    const uint64_t key = TextKey(text, style.Face, style.Bold, size, outline, fill, outlineColor);
    auto [begin, end] = textCache.Entries().equal_range(key);
    for (auto it = begin; it != end; ++it) {
      TextEntry& entry = it->second;
      // Different texts can have the same hash, so a match needs each field to agree.
      if (entry.Text == text && entry.Face == style.Face && entry.Bold == style.Bold && entry.Size == size &&
          entry.Outline == outline && entry.Fill == fill && entry.OutlineColor == outlineColor) {
        entry.LastUsed = frame;
        return &entry;
      }
    }
    int width = 0, height = 0;
    SDL_Texture* texture = RenderText(text, style, size, outline, &width, &height);
    if (texture == nullptr) return nullptr;
    TextEntry& entry = textCache.Add(key);
    // A recycled entry still carries its last owner's values, so each field is written. Assigning
    // the text reuses the room of the old string.
    entry.Text.assign(text);
    entry.Face = style.Face;
    entry.Bold = style.Bold;
    entry.Size = size;
    entry.Outline = outline;
    entry.Fill = fill;
    entry.OutlineColor = outlineColor;
    entry.Texture = texture;
    entry.Width = width;
    entry.Height = height;
    entry.LastUsed = frame;
    return &entry;
  }

  SDL_Texture* RenderText(std::string_view text, const TextStyle& style, int size, int outline, int* width,
                          int* height) {
    TTF_Font* font = Font(style.Face, style.Bold, size, 0);
    if (font == nullptr) return nullptr;
    const char* utf8 = Terminated(text);
    // Text is rendered fully opaque. Its alpha and the painter's opacity are applied at the copy
    // in DrawText.
    const SDL_Color fill{style.Fill.R, style.Fill.G, style.Fill.B, 255};
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, utf8, fill);
    if (surface == nullptr) return nullptr;
    if (outline > 0) {
      TTF_Font* outlined = Font(style.Face, style.Bold, size, outline);
      const SDL_Color edge{style.Outline.R, style.Outline.G, style.Outline.B, 255};
      SDL_Surface* back = outlined != nullptr ? TTF_RenderUTF8_Blended(outlined, utf8, edge) : nullptr;
      // The outlined rendering is larger by the outline on each side, so the fill goes in at that
      // offset: with an outline of 2, a 100 by 20 fill lies at (2, 2) in a 104 by 24 surface. If
      // the outlined one cannot be made, the plain fill is used alone.
      if (back != nullptr) {
        SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_BLEND);
        SDL_Rect at{outline, outline, surface->w, surface->h};
        SDL_BlitSurface(surface, nullptr, back, &at);
        SDL_FreeSurface(surface);
        surface = back;
      }
    }
    // The texture is a copy, so the surface can be freed once its size has been read.
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    *width = surface->w;
    *height = surface->h;
    SDL_FreeSurface(surface);
    if (texture != nullptr) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return texture;
  }

  // Measured widths by (text, face, bold, size): layout and name tags measure the same texts every frame,
  // and shaping a text allocates.
  struct MeasuredText {
    std::string Text;
    FontFace Face;
    bool Bold;
    int Size;
    int Width = 0;
    uint64_t LastUsed = 0;
  };
  RecyclingCache<MeasuredText> measured;

  // The width is that of the plain fill at the whole size; MeasureText adds outline and ratio.
  // Outline and colours enter the key as 0, so styles that differ only in those share one
  // measurement.
  int TextWidth(TTF_Font* font, std::string_view text, const TextStyle& style, int size) {
    const uint64_t key = TextKey(text, style.Face, style.Bold, size, 0, 0, 0);
    auto [begin, end] = measured.Entries().equal_range(key);
    for (auto it = begin; it != end; ++it) {
      MeasuredText& entry = it->second;
      if (entry.Text == text && entry.Face == style.Face && entry.Bold == style.Bold && entry.Size == size) {
        entry.LastUsed = frame;
        return entry.Width;
      }
    }
    int width = 0;
    TTF_SizeUTF8(font, Terminated(text), &width, nullptr);
    MeasuredText& entry = measured.Add(key);
    entry.Text.assign(text);
    entry.Face = style.Face;
    entry.Bold = style.Bold;
    entry.Size = size;
    entry.Width = width;
    entry.LastUsed = frame;
    return width;
  }

  void EvictIdleText() {
    // Measurements own nothing from SDL, so here the test alone is enough.
    measured.Evict(
        [&](const MeasuredText& entry) { return frame - entry.LastUsed > TEXT_CACHE_IDLE_FRAMES; });
    textCache.Evict([&](TextEntry& entry) {
      if (frame - entry.LastUsed <= TEXT_CACHE_IDLE_FRAMES) return false;
      if (entry.Texture != nullptr) SDL_DestroyTexture(entry.Texture);
      // The node may wait among the spares, where it must not keep a pointer to a destroyed
      // texture.
      entry.Texture = nullptr;
      return true;
    });
  }

  // --- Clip and opacity ---
  std::vector<Rect> clips;
  // Holds the opacity in force before each push, not the factor pushed, so a pop restores the
  // exact value, even after a push of 0.
  std::vector<float> opacities;
  float opacity = 1;
  bool clippedAway = false;  // the innermost clip is empty: draw nothing

  // Passes the innermost clip to SDL, widened to whole pixels so that partly covered ones stay: X
  // 10.4 with W 5.2 becomes 10 to 16. For an empty clip SDL keeps its former rectangle, so drawing
  // methods have to test clippedAway themselves.
  void ApplyClip() {
    clippedAway = false;
    if (clips.empty()) {
      SDL_RenderSetClipRect(renderer, nullptr);
      return;
    }
    const Rect& r = clips.back();
    const int x0 = static_cast<int>(std::floor(r.X)), y0 = static_cast<int>(std::floor(r.Y));
    const int x1 = static_cast<int>(std::ceil(r.X + r.W)), y1 = static_cast<int>(std::ceil(r.Y + r.H));
    if (x1 <= x0 || y1 <= y0) {
      clippedAway = true;  // SDL would take an empty rectangle as "no clipping"
      return;
    }
    const SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
    SDL_RenderSetClipRect(renderer, &rect);
  }

  // --- Geometry ---
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  std::vector<Vec2> contour;

  SDL_Color Faded(Color c) const { return {c.R, c.G, c.B, ScaleAlpha(c.A, opacity)}; }

  // A filled convex contour with an anti-aliased edge: a fan, and a fringe that fades over one pixel.
  void FillContour(const std::vector<Vec2>& points, Color color) {
    const size_t n = points.size();
    if (n < 3 || clippedAway) return;
    const SDL_Color solid = Faded(color);
    if (solid.a == 0) return;
    const SDL_Color clear{solid.r, solid.g, solid.b, 0};
    // The sum is twice the signed area, and just its sign is used, so points may come in either
    // direction. The centre is the mean of the corners, which lies inside a convex contour; the
    // fan would not cover a concave one correctly.
    float area = 0;
    Vec2 centre{0, 0};
    for (size_t i = 0; i < n; ++i) {
      const Vec2 a = points[i], b = points[(i + 1) % n];
      area += a.X * b.Y - b.X * a.Y;
      centre = centre + a;
    }
    centre = centre * (1.0f / static_cast<float>(n));
    const float outward = area > 0 ? 1.0f : -1.0f;  // y down: positive area is clockwise on screen
    vertices.clear();
    indices.clear();
    vertices.push_back({{centre.X, centre.Y}, solid, {0, 0}});
    for (size_t i = 0; i < n; ++i) {
      const Vec2 prev = points[(i + n - 1) % n], here = points[i], next = points[(i + 1) % n];
      // The unit normal pointing out of the shape. For a square going (0,0), (10,0), (10,10),
      // (0,10) the area sum is 200, so outward is 1 and the top edge gets (0, -1), which is up.
      auto normal = [outward](Vec2 from, Vec2 to) {
        const Vec2 d = to - from;
        const float length = std::hypot(d.X, d.Y);
        // Repeated points make an edge without length: it adds no direction, and the division by
        // zero is avoided.
        if (length < 1e-4f) return Vec2{0, 0};
        return Vec2{d.Y / length * outward, -d.X / length * outward};
      };
      // A corner moves along the mean direction of its two edges, half a pixel each way, so the
      // true edge runs through the middle of the fringe. At (0,0) of that square the inner point
      // is about (0.35, 0.35) and the outer one (-0.35, -0.35).
      Vec2 nrm = normal(prev, here) + normal(here, next);
      const float length = std::hypot(nrm.X, nrm.Y);
      nrm = length > 1e-4f ? nrm * (1.0f / length) : Vec2{0, 0};
      const Vec2 inner = here - nrm * 0.5f;
      const Vec2 outer = here + nrm * 0.5f;
      vertices.push_back({{inner.X, inner.Y}, solid, {0, 0}});
      vertices.push_back({{outer.X, outer.Y}, clear, {0, 0}});
    }
    // The software renderer blends a triangle through a temporary surface of its bounds: an opaque fan
    // is written straight (it covers each pixel once), only the fringe blends.
    const bool opaque = solid.a == 255;
    for (size_t i = 0; i < n; ++i) {
      // Vertex 0 is the centre, and point i has its inner vertex at 1 + 2i and its outer one right
      // after. The remainder closes the loop: with 4 points, i = 3 joins vertex 7 to vertex 1.
      const int inner = static_cast<int>(1 + 2 * i);
      const int nextInner = static_cast<int>(1 + 2 * ((i + 1) % n));
      indices.insert(indices.end(), {0, inner, nextInner});
    }
    // Marks where the fringe's indices begin, so one buffer serves two calls. Four points give 12
    // fan indices followed by 24 for the fringe.
    const size_t fan = indices.size();
    for (size_t i = 0; i < n; ++i) {
      const int inner = static_cast<int>(1 + 2 * i), outer = inner + 1;
      const int nextInner = static_cast<int>(1 + 2 * ((i + 1) % n)), nextOuter = nextInner + 1;
      indices.insert(indices.end(), {inner, outer, nextOuter, inner, nextOuter, nextInner});
    }
    const int count = static_cast<int>(vertices.size());
    if (opaque) {
      SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
      SDL_RenderGeometry(renderer, nullptr, vertices.data(), count, indices.data(), static_cast<int>(fan));
      // The fringe needs blending even for an opaque colour: its outer vertices have alpha 0, and
      // without blending they would overwrite the background.
      SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
      SDL_RenderGeometry(renderer, nullptr, vertices.data(), count, indices.data() + fan,
                         static_cast<int>(indices.size() - fan));
    } else {
      SDL_RenderGeometry(renderer, nullptr, vertices.data(), count, indices.data(),
                         static_cast<int>(indices.size()));
    }
  }

  // --- Discs and rings ---
  // Round shapes are copies of rasterised discs (or rings), made once per diameter, ring width and
  // colour and kept while in use: a rounded rectangle is its four corners cut from the disc of twice its
  // radius and plain fills between them, none overlapping, so a translucent one blends each pixel once.
  // Copying a disc of its own colour takes the software renderer's plain per-pixel alpha path (a
  // blended triangle goes through a temporary surface of its bounds instead).
  struct Disc {
    SDL_Texture* Texture = nullptr;
    uint64_t LastUsed = 0;
  };
  std::unordered_map<uint64_t, Disc> discs;

  // Colour and alpha take the low 32 bits, the ring width the next 12, and the diameter the rest.
  // A ring width below 4096 therefore cannot run into the diameter.
  static uint64_t DiscKey(int diameter, int ringWidth, Color color) {
    return (static_cast<uint64_t>(diameter) << 44) | (static_cast<uint64_t>(ringWidth) << 32) |
           (uint64_t{color.A} << 24) | Rgb(color);
  }

  // The disc of `diameter` pixels in `color` (straight alpha, the edge anti-aliased); a ring of
  // `ringWidth` pixels when that is above 0.
  SDL_Texture* DiscTexture(int diameter, int ringWidth, Color color) {
    const uint64_t key = DiscKey(diameter, ringWidth, color);
    if (auto it = discs.find(key); it != discs.end()) {
      it->second.LastUsed = frame;
      return it->second.Texture;
    }
    const size_t side = static_cast<size_t>(diameter);
    discPixels.resize(side * side);
    const float outer = static_cast<float>(diameter) / 2;
    // A value of -1 marks a full disc. A ring as wide as the radius gives 0, which leaves no hole.
    const float inner = ringWidth > 0 ? outer - static_cast<float>(ringWidth) : -1;
    for (size_t y = 0; y < side; ++y) {
      for (size_t x = 0; x < side; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - outer, dy = static_cast<float>(y) + 0.5f - outer;
        const float distance = std::sqrt(dx * dx + dy * dy);
        // Coverage falls from 1 to 0 over the pixel around the edge, measured from pixel centres.
        // For diameter 4 the corner pixel is 2.12 from the middle, so it gets 2 - 2.12 + 0.5,
        // about 0.38, and an alpha of 97 for an opaque colour.
        float coverage = std::clamp(outer - distance + 0.5f, 0.0f, 1.0f);
        // Taking away a smaller disc by the same rule leaves a ring that is smooth on both edges.
        if (inner >= 0) coverage -= std::clamp(inner - distance + 0.5f, 0.0f, 1.0f);
        // The colour's own alpha is part of the texture, while the painter's opacity is not, so a
        // fade does not make a new disc in each frame.
        const auto alpha = static_cast<uint32_t>(std::lround(std::max(coverage, 0.0f) * color.A));
        discPixels[y * side + x] = (alpha << 24) | Rgb(color);
      }
    }
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, diameter, diameter);
    if (texture != nullptr) {
      SDL_UpdateTexture(texture, nullptr, discPixels.data(), diameter * 4);
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
    // A failed texture is stored as null, and the shape goes without its disc. It is tried again
    // after the entry has been idle long enough for EvictIdleDiscs to drop it.
    discs.emplace(key, Disc{texture, frame});
    return texture;
  }
  std::vector<uint32_t> discPixels;

  void EvictIdleDiscs() {
    for (auto it = discs.begin(); it != discs.end();) {
      if (frame - it->second.LastUsed > TEXT_CACHE_IDLE_FRAMES) {
        if (it->second.Texture != nullptr) SDL_DestroyTexture(it->second.Texture);
        it = discs.erase(it);
      } else {
        ++it;
      }
    }
  }

  void Fill(int x, int y, int w, int h) {
    // Empty strips are normal here: a box exactly two radii wide has no middle part in its top and
    // bottom rows.
    if (w <= 0 || h <= 0) return;
    const SDL_Rect rect{x, y, w, h};
    SDL_RenderFillRect(renderer, &rect);
  }

  // Whole pixels: edges are rounded, and a shape wider than nothing keeps at least one pixel.
  struct PixelBox {
    int Left, Top, Right, Bottom;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
  };
  static PixelBox Snap(const Rect& rect) {
    static constexpr float FAR_AWAY = 1e7f;  // far beyond any screen, and within int
    auto at = [](float v) { return static_cast<int>(std::lround(std::clamp(v, -FAR_AWAY, FAR_AWAY))); };
    // Both edges are rounded, not the size, so neighbours that share an edge meet without a gap: X
    // 0.4 with W 10.2 ends at 11, where a box starting at 10.6 begins.
    PixelBox box{at(rect.X), at(rect.Y), at(rect.X + rect.W), at(rect.Y + rect.H)};
    box.Right = std::max(box.Right, box.Left + 1);
    box.Bottom = std::max(box.Bottom, box.Top + 1);
    return box;
  }

  // The four corners of `box` cut from a disc (or ring) texture of diameter 2 * radius.
  void CopyCorners(SDL_Texture* texture, const PixelBox& box, int radius) {
    const int r = radius;
    // Sources and targets list the corners in the same order and have equal sizes, so nothing is
    // scaled. The box must be at least two radii wide and high, or the corners would overlap.
    const SDL_Rect sources[4] = {{0, 0, r, r}, {r, 0, r, r}, {0, r, r, r}, {r, r, r, r}};
    const SDL_Rect targets[4] = {{box.Left, box.Top, r, r},
                                 {box.Right - r, box.Top, r, r},
                                 {box.Left, box.Bottom - r, r, r},
                                 {box.Right - r, box.Bottom - r, r, r}};
    for (int i = 0; i < 4; ++i)
      SDL_RenderCopy(renderer, texture, &sources[i], &targets[i]);
  }

  // Keeps the discs asked for by FillRounded and FillDisc to a side of at most 2048 pixels.
  static constexpr int LARGEST_RADIUS = 1024;

  static int CornerRadius(const PixelBox& box, float radius) {
    // Half of the shorter side is the limit, rounded down so that two corners fit: a box of 9 by
    // 20 with radius 10 gets 4. A negative radius becomes 0.
    const int most = std::min({box.Width() / 2, box.Height() / 2, LARGEST_RADIUS});
    return std::clamp(static_cast<int>(std::lround(radius)), 0, most);
  }

  // Sets the draw colour and blend mode for plain fills of `solid`; true when it is opaque.
  bool PrepareFill(SDL_Color solid) {
    SDL_SetRenderDrawColor(renderer, solid.r, solid.g, solid.b, solid.a);
    const bool opaque = solid.a == 255;
    if (opaque) SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    return opaque;
  }

  // Must follow each PrepareFill, on early returns too, to bring the resting blend mode back.
  void FinishFill(bool opaque) {
    if (opaque) SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  }

  // The disc of the colour, with the painter's opacity as the copy's alpha.
  SDL_Texture* Tinted(int diameter, int ringWidth, Color color) {
    SDL_Texture* texture = DiscTexture(diameter, ringWidth, color);
    // The alpha belongs to the cached texture, which other shapes share, so it is set again for
    // each use.
    if (texture != nullptr) SDL_SetTextureAlphaMod(texture, ScaleAlpha(255, opacity));
    return texture;
  }

  void FillRounded(const Rect& rect, float radius, Color color) {
    if (clippedAway || rect.W <= 0 || rect.H <= 0) return;
    const SDL_Color solid = Faded(color);
    if (solid.a == 0) return;
    const PixelBox box = Snap(rect);
    const int r = CornerRadius(box, radius);
    const bool opaque = PrepareFill(solid);
    const int w = box.Width(), h = box.Height();
    if (r == 0) {
      Fill(box.Left, box.Top, w, h);
      FinishFill(opaque);
      return;
    }
    // A box of 100 by 40 with radius 10 becomes strips of 80 by 10, 100 by 20 and 80 by 10, and
    // the four corners of 10 by 10 fill the rest.
    Fill(box.Left + r, box.Top, w - 2 * r, r);
    Fill(box.Left, box.Top + r, w, h - 2 * r);
    Fill(box.Left + r, box.Bottom - r, w - 2 * r, r);
    FinishFill(opaque);
    // The original colour is passed, not the faded one: Tinted applies the opacity, which would
    // otherwise count twice.
    if (SDL_Texture* corners = Tinted(2 * r, 0, color)) CopyCorners(corners, box, r);
  }

  void StrokeRounded(const Rect& rect, float radius, float width, Color color) {
    if (clippedAway || rect.W <= 0 || rect.H <= 0 || width <= 0) return;
    const SDL_Color solid = Faded(color);
    if (solid.a == 0) return;
    const PixelBox box = Snap(rect);
    const int line = std::max(1, static_cast<int>(std::lround(width)));
    const int w = box.Width(), h = box.Height();
    // Lines that would meet in the middle leave no hole, so the shape is filled: in a box 10 high,
    // a line of 5 is enough.
    if (2 * line >= std::min(w, h)) {
      FillRounded(rect, radius, color);
      return;
    }
    // The radius is at least the line width, so the corner pieces can join the straight strips.
    // Even radius 0 with a line of 3 gives r = 3, and its corners are filled quarter discs.
    const int r = std::max(CornerRadius(box, radius), std::min({line, w / 2, h / 2}));
    const bool opaque = PrepareFill(solid);
    Fill(box.Left + r, box.Top, w - 2 * r, line);
    Fill(box.Left + r, box.Bottom - line, w - 2 * r, line);
    Fill(box.Left, box.Top + r, line, h - 2 * r);
    Fill(box.Right - line, box.Top + r, line, h - 2 * r);
    FinishFill(opaque);
    if (SDL_Texture* corners = Tinted(2 * r, std::min(line, r), color)) CopyCorners(corners, box, r);
  }

  void FillDisc(Vec2 centre, float radius, Color color) {
    if (clippedAway || radius <= 0) return;
    if (ScaleAlpha(color.A, opacity) == 0) return;
    // The diameter is rounded instead of the radius, which allows odd sizes: radius 2.3 gives 5
    // pixels. A tiny circle keeps one pixel.
    const int diameter = std::clamp(static_cast<int>(std::lround(2 * radius)), 1, 2 * LARGEST_RADIUS);
    const float half = static_cast<float>(diameter) / 2;
    // Just the snapped top left corner is used, so the size can be left at zero.
    const PixelBox box = Snap({centre.X - half, centre.Y - half, 0, 0});
    SDL_Texture* texture = Tinted(diameter, 0, color);
    if (texture == nullptr) return;
    const SDL_Rect target{box.Left, box.Top, diameter, diameter};
    SDL_RenderCopy(renderer, texture, nullptr, &target);
  }

  // An exact raster copied unscaled at whole pixels. Untinted, it is copied by its pieces (clear parts
  // skipped, opaque ones without blending: the software renderer's cheapest paths); else, or without
  // pieces, clear rows at the top are skipped and the fully opaque rows below are copied straight.
  void CopyExact(const SpriteRegistry::Raster& raster, int x, int y, float fill, Color tint) {
    SDL_Texture* texture = raster.Texture;
    const uint8_t alpha = ScaleAlpha(tint.A, opacity);
    if (alpha == 0) return;
    // A partial fill keeps the left part: 0.25 of a raster 40 wide copies 10 columns. Very small
    // fills still show one.
    const int width = std::max(1, static_cast<int>(std::lround(static_cast<float>(raster.Width) * fill)));
    SDL_SetTextureColorMod(texture, tint.R, tint.G, tint.B);
    SDL_SetTextureAlphaMod(texture, alpha);
    // Copying without blending is correct only when nothing tints or fades the pixels.
    const bool plain = alpha == 255 && tint.R == 255 && tint.G == 255 && tint.B == 255;
    if (plain && !raster.Pieces.empty()) {
      // Its pieces: clear parts skipped, opaque ones copied straight, only the rest blended.
      for (const SpriteRegistry::Piece& piece : raster.Pieces) {
        // Pieces are cut at the fill's edge. With a width of 12, a piece at X 8 that is 10 wide
        // keeps 4 columns, and one starting at 12 is skipped.
        const int pieceWidth = std::min(piece.W, width - piece.X);
        if (pieceWidth <= 0) continue;
        SDL_SetTextureBlendMode(texture, piece.Opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        const SDL_Rect source{piece.X, piece.Y, pieceWidth, piece.H};
        const SDL_Rect target{x + piece.X, y + piece.Y, pieceWidth, piece.H};
        SDL_RenderCopy(renderer, texture, &source, &target);
      }
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      return;
    }
    const int top = plain ? raster.VisibleFrom : 0;
    // Rows from top up to here are blended, the rest copied straight. With a height of 40,
    // VisibleFrom 5 and OpaqueFrom 12, rows 5 to 11 blend and 12 to 39 do not. A tinted or faded
    // raster blends as a whole.
    const int opaqueFrom = plain ? std::max(top, raster.OpaqueFrom) : raster.Height;
    if (opaqueFrom > top) {
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      const SDL_Rect source{0, top, width, opaqueFrom - top};
      const SDL_Rect target{x, y + top, width, opaqueFrom - top};
      SDL_RenderCopy(renderer, texture, &source, &target);
    }
    if (opaqueFrom < raster.Height) {
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
      const SDL_Rect source{0, opaqueFrom, width, raster.Height - opaqueFrom};
      const SDL_Rect target{x, y + opaqueFrom, width, raster.Height - opaqueFrom};
      SDL_RenderCopy(renderer, texture, &source, &target);
    }
  }

  void Placeholder(const Rect& rect) {
    if (clippedAway) return;
    // A quarter of the shorter side, but at least 4 pixels, which also keeps the loops below
    // moving forward.
    const float cell = std::max(4.0f, std::min(rect.W, rect.H) / 4);
    SDL_Color magenta = Faded(Color::Hex(0xFF00FF)), white = Faded(Color::Hex(0xFFFFFF));
    int row = 0;
    for (float y = rect.Y; y < rect.Y + rect.H; y += cell, ++row) {
      int column = 0;
      for (float x = rect.X; x < rect.X + rect.W; x += cell, ++column) {
        const SDL_Color c = ((row + column) % 2 == 0) ? magenta : white;
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        // The last column and row are cut to the rectangle: 100 by 60 has cells of 15, and the
        // seventh column is 10 wide.
        const SDL_FRect r{x, y, std::min(cell, rect.X + rect.W - x), std::min(cell, rect.Y + rect.H - y)};
        SDL_RenderFillRectF(renderer, &r);
      }
    }
    const SDL_Color edge = Faded(Color::Hex(0x3A2340));
    SDL_SetRenderDrawColor(renderer, edge.r, edge.g, edge.b, edge.a);
    const float w = std::max(2.0f, std::min(rect.W, rect.H) / 24);
    const SDL_FRect sides[4] = {{rect.X, rect.Y, rect.W, w},
                                {rect.X, rect.Y + rect.H - w, rect.W, w},
                                {rect.X, rect.Y, w, rect.H},
                                {rect.X + rect.W - w, rect.Y, w, rect.H}};
    SDL_RenderFillRectsF(renderer, sides, 4);
  }
};

SdlPainter::SdlPainter(SDL_Renderer* renderer, SpriteRegistry* sprites) : impl(std::make_unique<Impl>()) {
  impl->renderer = renderer;
  impl->sprites = sprites;
  // SDL_ttf may be running already, in which case it is left alone. A failed start is not fatal:
  // fonts then fail to open, and text is left out.
  if (TTF_WasInit() == 0 && TTF_Init() != 0) spdlog::warn("SDL_ttf cannot start: {}", TTF_GetError());
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  impl->vertices.reserve(512);
  impl->indices.reserve(1536);
  impl->contour.reserve(128);
  impl->clips.reserve(16);
  impl->opacities.reserve(16);
  impl->scratch.reserve(256);
  // Reads the screen size and sets the clip, so the painter can draw at once.
  BeginFrame();
}

// Has to run while the renderer and SDL_ttf are still up, since textures and fonts depend on them.
// Spare text nodes need no visit, as eviction has already cleared their textures.
SdlPainter::~SdlPainter() {
  for (auto& [key, entry] : impl->textCache.Entries())
    if (entry.Texture != nullptr) SDL_DestroyTexture(entry.Texture);
  for (auto& [key, disc] : impl->discs)
    if (disc.Texture != nullptr) SDL_DestroyTexture(disc.Texture);
  for (auto& [key, font] : impl->fonts)
    if (font != nullptr) TTF_CloseFont(font);
}

// Must come before a frame's drawing: it advances the clock of the caches, takes over a changed
// output size and drops clips and opacities left from the frame before.
void SdlPainter::BeginFrame() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(impl->renderer, &w, &h);
  impl->screen = {static_cast<float>(w), static_cast<float>(h)};
  ++impl->frame;
  if (impl->frame % 60 == 0) {
    impl->EvictIdleText();
    impl->EvictIdleDiscs();
  }
  if (impl->sprites != nullptr) impl->sprites->NextFrame();
  impl->clips.clear();
  impl->opacities.clear();
  impl->opacity = 1;
  impl->ApplyClip();
}

// Nodes waiting for reuse are not counted.
size_t SdlPainter::CachedTextCount() const {
  return impl->textCache.Entries().size();
}

Vec2 SdlPainter::ScreenSize() const {
  return impl->screen;
}

// Stores the overlap with the clip around it, so the innermost entry alone describes the visible
// area and a pop needs no new calculation. An outer clip of 0 to 100 and an inner one of 80 to 130
// give 80 to 100; without overlap the size is 0 and nothing is drawn.
void SdlPainter::PushClip(const Rect& rect) {
  Rect clipped = rect;
  if (!impl->clips.empty()) {
    const Rect& outer = impl->clips.back();
    const float x0 = std::max(rect.X, outer.X), y0 = std::max(rect.Y, outer.Y);
    const float x1 = std::min(rect.X + rect.W, outer.X + outer.W),
                y1 = std::min(rect.Y + rect.H, outer.Y + outer.H);
    clipped = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  impl->clips.push_back(clipped);
  impl->ApplyClip();
}

void SdlPainter::PopClip() {
  // A pop without a push is ignored.
  if (!impl->clips.empty()) impl->clips.pop_back();
  impl->ApplyClip();
}

// Nested opacities multiply: 0.5 inside 0.5 draws at 0.25, and the pop goes back to 0.5.
void SdlPainter::PushOpacity(float value) {
  impl->opacities.push_back(impl->opacity);
  impl->opacity *= std::clamp(value, 0.0f, 1.0f);
}

void SdlPainter::PopOpacity() {
  if (impl->opacities.empty()) return;
  impl->opacity = impl->opacities.back();
  impl->opacities.pop_back();
}

void SdlPainter::FillRect(const Rect& rect, Color color) {
  if (impl->clippedAway) return;
  const SDL_Color c = impl->Faded(color);
  if (c.a == 0) return;
  SDL_SetRenderDrawColor(impl->renderer, c.r, c.g, c.b, c.a);
  // Fractional edges go to SDL as they are, unlike in the rounded shapes, which snap to whole
  // pixels.
  const SDL_FRect r{rect.X, rect.Y, rect.W, rect.H};
  if (c.a == 255) SDL_SetRenderDrawBlendMode(impl->renderer, SDL_BLENDMODE_NONE);  // a plain fill
  SDL_RenderFillRectF(impl->renderer, &r);
  if (c.a == 255) SDL_SetRenderDrawBlendMode(impl->renderer, SDL_BLENDMODE_BLEND);
}

void SdlPainter::FillRoundedRect(const Rect& rect, float radius, Color color) {
  impl->FillRounded(rect, radius, color);
}

void SdlPainter::StrokeRoundedRect(const Rect& rect, float radius, float width, Color color) {
  impl->StrokeRounded(rect, radius, width, color);
}

void SdlPainter::FillCircle(Vec2 center, float radius, Color color) {
  impl->FillDisc(center, radius, color);
}

void SdlPainter::FillPolygon(std::span<const Vec2> points, Color color) {
  // The copy goes into a buffer that keeps its room, so repeated polygons need no allocation. The
  // points must form a convex shape.
  impl->contour.assign(points.begin(), points.end());
  impl->FillContour(impl->contour, color);
}

void SdlPainter::Line(Vec2 from, Vec2 to, float width, Color color) {
  const Vec2 d = to - from;
  const float length = std::hypot(d.X, d.Y);
  if (length < 1e-4f) return;
  // Half the width at right angles to the line. From (0,0) to (10,0) with width 4 it is (0, 2),
  // and the corners are (0,2), (10,2), (10,-2) and (0,-2), so the ends are flat and stop at the
  // given points.
  const Vec2 side{-d.Y / length * width / 2, d.X / length * width / 2};
  impl->contour.clear();
  impl->contour.push_back(from + side);
  impl->contour.push_back(to + side);
  impl->contour.push_back(to - side);
  impl->contour.push_back(from - side);
  impl->FillContour(impl->contour, color);
}

SpriteRef SdlPainter::FindSprite(std::string_view name) {
  if (impl->sprites == nullptr) return {};
  return impl->sprites->Find(name);
}

void SdlPainter::DrawSprite(SpriteRef sprite, const Rect& destination, const SpriteDraw& how) {
  if (impl->clippedAway || destination.W <= 0 || destination.H <= 0) return;
  const float fill = std::clamp(how.FillAmount, 0.0f, 1.0f);
  if (fill <= 0) return;
  // A rotated sprite does not land on whole pixels, so it goes straight to the scaled texture
  // further down.
  if (impl->sprites != nullptr && sprite.Valid() && how.RotationDegrees == 0) {
    // Cut to whole pixels, so a sprite drawn at a steady size gets its exact raster and copies unscaled.
    // The size is rounded on its own: a sprite moving at a fractional size keeps one raster size.
    const int x0 = static_cast<int>(std::lround(destination.X));
    const int y0 = static_cast<int>(std::lround(destination.Y));
    const int width = static_cast<int>(std::lround(destination.W));
    const int height = static_cast<int>(std::lround(destination.H));
    if (width > 0 && height > 0) {
      const SpriteRegistry::Raster raster = impl->sprites->ExactRaster(sprite, width, height, how.FlipX);
      // Without an exact raster, drawing goes on with a texture that SDL scales.
      if (raster.Exact) {
        impl->CopyExact(raster, x0, y0, fill, how.Tint);
        return;
      }
    }
  }
  SDL_Texture* texture = nullptr;
  if (impl->sprites != nullptr && sprite.Valid())
    texture = impl->sprites->Texture(sprite, static_cast<int>(std::ceil(destination.W)),
                                     static_cast<int>(std::ceil(destination.H)));
  // Reached with no registry, an invalid sprite or no texture for it. The placeholder is cut to
  // the fill as the sprite would be.
  if (texture == nullptr) {
    impl->Placeholder({destination.X, destination.Y, destination.W * fill, destination.H});
    return;
  }
  int tw = 0, th = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
  SDL_SetTextureColorMod(texture, how.Tint.R, how.Tint.G, how.Tint.B);
  SDL_SetTextureAlphaMod(texture, ScaleAlpha(how.Tint.A, impl->opacity));
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  const int sourceWidth = std::max(1, static_cast<int>(std::lround(static_cast<float>(tw) * fill)));
  // The filled part is the left of what is seen. When mirrored, that is the right end of the
  // source: half of a texture 64 wide is taken from column 32 on.
  const SDL_Rect source{how.FlipX ? tw - sourceWidth : 0, 0, sourceWidth, th};
  const SDL_FRect target{destination.X, destination.Y, destination.W * fill, destination.H};
  // The software renderer's rotated copy goes through temporary surfaces: plain copies take the fast path.
  if (how.RotationDegrees == 0 && !how.FlipX) {
    SDL_RenderCopyF(impl->renderer, texture, &source, &target);
  } else {
    // With no centre given, SDL turns the copy about the middle of the target, which is the filled
    // part.
    SDL_RenderCopyExF(impl->renderer, texture, &source, &target, how.RotationDegrees, nullptr,
                      how.FlipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
  }
}

SpriteRef SdlPainter::Picture(std::string_view name, Vec2 pixelSize,
                              const std::function<void(Painter&)>& paint) {
  if (impl->sprites == nullptr) return {};
  // A name is painted once: later calls return the stored picture, whatever size or paint function
  // they pass.
  if (impl->sprites->Has(name)) return impl->sprites->Find(name);
  const int width = std::max(1, static_cast<int>(std::lround(pixelSize.X)));
  const int height = std::max(1, static_cast<int>(std::lround(pixelSize.Y)));
  SDL_Texture* texture =
      SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (texture == nullptr) {
    spdlog::warn("art: no picture '{}' at {}x{}: {}", name, width, height, SDL_GetError());
    return {};
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  // The picture is drawn in the middle of a frame: the frame's target, size, clips and opacity come back.
  SDL_Texture* frameTarget = SDL_GetRenderTarget(impl->renderer);
  const Vec2 frameScreen = impl->screen;
  std::vector<Rect> frameClips = std::move(impl->clips);
  std::vector<float> frameOpacities = std::move(impl->opacities);
  const float frameOpacity = impl->opacity;
  // A vector that was moved from has no promised content, so both are emptied before the picture
  // uses them.
  impl->clips.clear();
  impl->opacities.clear();
  impl->opacity = 1;
  impl->screen = {static_cast<float>(width), static_cast<float>(height)};
  SDL_SetRenderTarget(impl->renderer, texture);
  // A new target's pixels are undefined, so it starts out fully transparent.
  SDL_SetRenderDrawColor(impl->renderer, 0, 0, 0, 0);
  SDL_RenderClear(impl->renderer);
  // Comes after the change of target, because SDL keeps a clip for each target.
  impl->ApplyClip();
  paint(*this);
  SDL_SetRenderTarget(impl->renderer, frameTarget);
  impl->screen = frameScreen;
  impl->clips = std::move(frameClips);
  impl->opacities = std::move(frameOpacities);
  impl->opacity = frameOpacity;
  // clippedAway was not saved: it is worked out again from the frame's clips, now that the frame's
  // target is back.
  impl->ApplyClip();
  // The registry takes the texture from here; the painter's destructor does not know of it.
  return impl->sprites->AddPicture(std::string(name), texture);
}

Vec2 SdlPainter::MeasureText(std::string_view text, const TextStyle& style) {
  const int size = Impl::PixelSize(style);
  TTF_Font* font = impl->Font(style.Face, style.Bold, size, 0);
  if (font == nullptr) return {0, 0};
  // An empty text has no width of its own but keeps the line height, so an empty line still takes
  // up space.
  const int w = text.empty() ? 0 : impl->TextWidth(font, text, style, size);
  const int outline = Impl::OutlinePixels(style);
  // Fractional sizes measure in proportion, so layout does not jump between whole pixel sizes.
  const float ratio = style.PixelSize / static_cast<float>(size);
  // At PixelSize 15.4 the font is 15 and the ratio about 1.027, so a text 100 wide with an outline
  // of 2 measures 104 times that, about 106.8.
  return {static_cast<float>(w + 2 * outline) * ratio,
          static_cast<float>(TTF_FontHeight(font) + 2 * outline) * ratio};
}

void SdlPainter::DrawText(std::string_view text, Vec2 topLeft, const TextStyle& style) {
  if (text.empty() || impl->clippedAway) return;
  const uint8_t alpha = ScaleAlpha(style.Fill.A, impl->opacity);
  if (alpha == 0) return;
  Impl::TextEntry* entry = impl->CachedText(text, style);
  if (entry == nullptr) return;
  // One texture serves a text at different alphas, so this is set before each copy. The outline
  // fades together with the fill.
  SDL_SetTextureAlphaMod(entry->Texture, alpha);
  // At whole pixels: text whose size rounds to its texture's copies unscaled.
  const float ratio = style.PixelSize / static_cast<float>(entry->Size);
  // The same ratio as in MeasureText keeps drawing and layout in step: at 15.4 a texture 100 wide
  // is drawn 103 wide, and at 15 it is copied unscaled.
  const SDL_Rect target{static_cast<int>(std::lround(topLeft.X)), static_cast<int>(std::lround(topLeft.Y)),
                        static_cast<int>(std::lround(static_cast<float>(entry->Width) * ratio)),
                        static_cast<int>(std::lround(static_cast<float>(entry->Height) * ratio))};
  SDL_RenderCopy(impl->renderer, entry->Texture, nullptr, &target);
}

// Reads back what the renderer has drawn to its current target, so it belongs before the frame is
// presented. The error text is optional.
bool SaveRendererScreenshot(SDL_Renderer* renderer, const std::string& path, std::string* error) {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer, &width, &height);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) {
    if (error != nullptr) *error = SDL_GetError();
    return false;
  }
  const bool read =
      SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) == 0;
  // Nothing is written when the read failed, and the message below names the step that went wrong.
  const bool saved = read && IMG_SavePNG(surface, path.c_str()) == 0;
  if (!saved && error != nullptr)
    *error = read ? std::string("cannot write ") + path + ": " + IMG_GetError() : SDL_GetError();
  SDL_FreeSurface(surface);
  return saved;
}

}  // namespace lattice::app
