/*
 * Draws shapes, sprites and text through an SDL renderer. Filled shapes other than plain
 * rectangles become triangles built in shared scratch buffers, and text is rendered once into a
 * texture that is reused while it stays in use. Clips and opacity are stacks that affect the
 * drawing calls made between push and pop. BeginFrame has to run once a frame, because its counter
 * decides when unused text textures are released.
 */
#include "client/match/temporary_sdl_painter.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace client {

using lattice::app::Color;
using lattice::app::FontFace;
using lattice::app::Rect;
using lattice::app::SpriteDraw;
using lattice::app::SpriteRef;
using lattice::app::TextStyle;
using lattice::app::Vec2;

namespace {

constexpr float PI = 3.14159265f;
constexpr int64_t TEXT_KEPT_FRAMES = 120;

// Only the rounded face is checked on disk, and it falls back to the body font. If the body font
// is missing too, opening it fails and FontFor returns null.
const char* FontPath(FontFace face) {
  static const char* ROUNDED = "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf";
  static const char* BODY = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (face == FontFace::Rounded && std::filesystem::exists(ROUNDED)) return ROUNDED;
  return BODY;
}

bool SameStyle(const TextStyle& a, const TextStyle& b) {
  return a.PixelSize == b.PixelSize && a.Fill == b.Fill && a.Face == b.Face &&
         a.OutlineWidth == b.OutlineWidth && a.Outline == b.Outline;
}

}  // namespace

// The renderer has to outlive the painter, since the destructor still destroys textures that
// belong to it.
TemporarySdlPainter::TemporarySdlPainter(SDL_Renderer* renderer_, lattice::app::SpriteRegistry& sprites_)
    : renderer(renderer_), sprites(sprites_) {
  if (TTF_WasInit() == 0) TTF_Init();
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

TemporarySdlPainter::~TemporarySdlPainter() {
  for (TextLine& line : lines) {
    if (line.Texture != nullptr) SDL_DestroyTexture(line.Texture);
  }
  for (Font& font : fonts) {
    if (font.Handle != nullptr) TTF_CloseFont(font.Handle);
  }
}

void TemporarySdlPainter::BeginFrame() {
  ++frame;
  for (TextLine& line : lines) {
    // A line last used in frame 10 survives frame 130, where the difference is 120, and is
    // released in frame 131. The entry itself stays in the list with a null texture, which marks
    // it as a free slot for CachedLine.
    if (line.Texture != nullptr && frame - line.LastUsed > TEXT_KEPT_FRAMES) {
      SDL_DestroyTexture(line.Texture);
      line.Texture = nullptr;
    }
  }
}

Vec2 TemporarySdlPainter::ScreenSize() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

void TemporarySdlPainter::PushClip(const Rect& rect) {
  SDL_Rect clip{static_cast<int>(std::floor(rect.X)), static_cast<int>(std::floor(rect.Y)),
                static_cast<int>(std::ceil(rect.W)), static_cast<int>(std::ceil(rect.H))};
  if (!clips.empty()) {
    SDL_Rect both{};
    // Clips that do not overlap give an empty rectangle, so nothing is drawn until the matching
    // PopClip. Otherwise a nested clip can only shrink the area: {0, 0, 100, 100} followed by {50,
    // 50, 100, 100} leaves {50, 50, 50, 50}.
    if (!SDL_IntersectRect(&clips.back(), &clip, &both)) both = {clip.x, clip.y, 0, 0};
    clip = both;
  }
  clips.push_back(clip);
  SDL_RenderSetClipRect(renderer, &clips.back());
}

void TemporarySdlPainter::PopClip() {
  if (!clips.empty()) clips.pop_back();
  // A null rectangle turns clipping off once the last clip is gone.
  SDL_RenderSetClipRect(renderer, clips.empty() ? nullptr : &clips.back());
}

void TemporarySdlPainter::PushOpacity(float value) {
  // The old value is saved rather than divided out later, because an opacity of 0 could not be
  // undone by division. Nested values multiply: 0.5 inside 0.5 draws at 0.25.
  opacities.push_back(opacity);
  opacity *= std::clamp(value, 0.0f, 1.0f);
}

void TemporarySdlPainter::PopOpacity() {
  if (opacities.empty()) return;
  opacity = opacities.back();
  opacities.pop_back();
}

// Only alpha is scaled: a colour with alpha 200 at opacity 0.5 comes out with alpha 100.
SDL_Color TemporarySdlPainter::Shaded(Color color) const {
  return {color.R, color.G, color.B,
          static_cast<uint8_t>(std::lround(static_cast<float>(color.A) * opacity))};
}

void TemporarySdlPainter::FillRect(const Rect& rect, Color color) {
  const SDL_Color c = Shaded(color);
  SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
  const SDL_FRect target{rect.X, rect.Y, rect.W, rect.H};
  SDL_RenderFillRectF(renderer, &target);
}

// Lists the points clockwise on screen, from the top of the top right corner round to the top left
// one. The radius is limited to half the shorter side, so a 100 by 10 rectangle with radius 20
// gets radius 5. That gives 2 steps, hence 3 points per corner and 12 in all.
void TemporarySdlPainter::RoundedOutline(const Rect& rect, float radius, std::vector<Vec2>& out) const {
  out.clear();
  const float r = std::clamp(radius, 0.0f, std::min(rect.W, rect.H) / 2);
  const int steps = std::clamp(static_cast<int>(r / 2), 2, 10);
  const Vec2 centres[4] = {{rect.X + rect.W - r, rect.Y + r},
                           {rect.X + rect.W - r, rect.Y + rect.H - r},
                           {rect.X + r, rect.Y + rect.H - r},
                           {rect.X + r, rect.Y + r}};
  for (int corner = 0; corner < 4; ++corner) {
    const float start = -PI / 2 + static_cast<float>(corner) * PI / 2;
    for (int i = 0; i <= steps; ++i) {
      const float a = start + static_cast<float>(i) * (PI / 2) / static_cast<float>(steps);
      out.push_back({centres[corner].X + r * std::cos(a), centres[corner].Y + r * std::sin(a)});
    }
  }
}

// Every triangle starts at the first point, so the shape must be convex, or at least fully visible
// from that point. Five points give three triangles, or nine vertices; fewer than three points
// draw nothing.
void TemporarySdlPainter::FillFan(std::span<const Vec2> points, Color color) {
  if (points.size() < 3) return;
  const SDL_Color c = Shaded(color);
  vertices.clear();
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    for (const Vec2& p : {points[0], points[i], points[i + 1]})
      vertices.push_back({{p.X, p.Y}, c, {0, 0}});
  }
  SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
}

void TemporarySdlPainter::FillRoundedRect(const Rect& rect, float radius, Color color) {
  RoundedOutline(rect, radius, outline);
  FillFan(outline, color);
}

void TemporarySdlPainter::StrokeRoundedRect(const Rect& rect, float radius, float width, Color color) {
  RoundedOutline(rect, radius, outline);
  RoundedOutline({rect.X + width, rect.Y + width, rect.W - 2 * width, rect.H - 2 * width},
                 std::max(0.0f, radius - width), inner);
  if (outline.size() != inner.size()) return;
  const SDL_Color c = Shaded(color);
  vertices.clear();
  for (size_t i = 0; i < outline.size(); ++i) {
    // The modulo joins the last point back to the first. Each step adds two triangles that fill
    // the gap between the outer and inner edge.
    const size_t j = (i + 1) % outline.size();
    for (const Vec2& p : {outline[i], outline[j], inner[i], inner[i], outline[j], inner[j]})
      vertices.push_back({{p.X, p.Y}, c, {0, 0}});
  }
  SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
}

void TemporarySdlPainter::FillCircle(Vec2 center, float radius, Color color) {
  outline.clear();
  // The side count follows the radius within limits: radius 5 still gets 12 sides, and radius 100
  // stops at 48.
  const int steps = std::clamp(static_cast<int>(radius), 12, 48);
  for (int i = 0; i < steps; ++i) {
    const float a = static_cast<float>(i) * 2 * PI / static_cast<float>(steps);
    outline.push_back({center.X + radius * std::cos(a), center.Y + radius * std::sin(a)});
  }
  FillFan(outline, color);
}

void TemporarySdlPainter::FillPolygon(std::span<const Vec2> points, Color color) {
  FillFan(points, color);
}

void TemporarySdlPainter::Line(Vec2 from, Vec2 to, float width, Color color) {
  const float dx = to.X - from.X, dy = to.Y - from.Y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // Also prevents a division by zero below, so a line with equal ends draws nothing, not even a
  // dot.
  if (length <= 0) return;
  // This is the line's normal, scaled to half the width. From (0, 0) to (10, 0) with width 4 it is
  // (0, 2), so the quad covers y from -2 to 2.
  const float nx = -dy / length * width / 2, ny = dx / length * width / 2;
  const Vec2 quad[4] = {
      {from.X + nx, from.Y + ny}, {to.X + nx, to.Y + ny}, {to.X - nx, to.Y - ny}, {from.X - nx, from.Y - ny}};
  FillFan(quad, color);
  if (width >= 4) {  // round ends
    FillCircle(from, width / 2, color);
    FillCircle(to, width / 2, color);
  }
}

SpriteRef TemporarySdlPainter::FindSprite(std::string_view name) {
  return sprites.Find(name);
}

void TemporarySdlPainter::DrawSprite(SpriteRef sprite, const Rect& destination, const SpriteDraw& how) {
  if (destination.W <= 0 || destination.H <= 0) return;
  // The size is rounded up to whole pixels for the registry request only; the sprite is still
  // drawn at its fractional size.
  const int pixelWidth = static_cast<int>(std::ceil(destination.W));
  const int pixelHeight = static_cast<int>(std::ceil(destination.H));
  SDL_Texture* texture = sprites.Texture(sprite, pixelWidth, pixelHeight);
  if (texture == nullptr) {
    // The placeholder: loud magenta with a cross, so missing art is seen at once.
    FillRect(destination, Color::Hex(0xFF00FF, 200));
    Line({destination.X, destination.Y}, {destination.X + destination.W, destination.Y + destination.H}, 2,
         Color::Hex(0xFFFFFF));
    Line({destination.X + destination.W, destination.Y}, {destination.X, destination.Y + destination.H}, 2,
         Color::Hex(0xFFFFFF));
    return;
  }
  const SDL_Color tint = Shaded(how.Tint);
  // Colour and alpha modulation stay on the texture after the draw, so they are set each time
  // rather than only for tinted sprites.
  SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(texture, tint.a);
  int textureWidth = 0, textureHeight = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &textureWidth, &textureHeight);
  const float fill = std::clamp(how.FillAmount, 0.0f, 1.0f);
  SDL_Rect source{0, 0, textureWidth, textureHeight};
  SDL_FRect target{destination.X, destination.Y, destination.W, destination.H};
  // Source and target are cut by the same share, so the sprite is cropped from the right instead
  // of squeezed. With a fill of 0.25, a 64 pixel texture drawn 100 wide shows its first 16 columns
  // over 25 units.
  if (fill < 1) {
    source.w = static_cast<int>(std::lround(static_cast<float>(textureWidth) * fill));
    target.w = destination.W * fill;
    if (source.w <= 0) return;
  }
  const SDL_RendererFlip flip = how.FlipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
  if (how.RotationDegrees == 0 && !how.FlipX) {
    SDL_RenderCopyF(renderer, texture, &source, &target);
  } else {
    SDL_RenderCopyExF(renderer, texture, &source, &target, how.RotationDegrees, nullptr, flip);
  }
}

// The outline width is a setting of the font handle itself, so each width gets its own entry
// instead of changing a shared handle. A failed open is stored as null as well, so it is not tried
// again for every text.
_TTF_Font* TemporarySdlPainter::FontFor(FontFace face, int pixelSize, int outlineWidth) {
  for (const Font& font : fonts) {
    if (font.Face == face && font.PixelSize == pixelSize && font.Outline == outlineWidth) return font.Handle;
  }
  _TTF_Font* handle = TTF_OpenFont(FontPath(face), pixelSize);
  if (handle != nullptr && outlineWidth > 0) TTF_SetFontOutline(handle, outlineWidth);
  fonts.push_back({face, pixelSize, outlineWidth, handle});
  return handle;
}

// Returns the texture for this text and style, rendering it on a miss, or null for empty text or a
// failed step. A hit refreshes LastUsed, so measuring alone also keeps a line alive. The search
// remembers the first released slot for reuse before the list grows.
const TemporarySdlPainter::TextLine* TemporarySdlPainter::CachedLine(std::string_view text,
                                                                     const TextStyle& style) {
  TextLine* free = nullptr;
  for (TextLine& line : lines) {
    if (line.Texture != nullptr && line.Text == text && SameStyle(line.Style, style)) {
      line.LastUsed = frame;
      return &line;
    }
    if (line.Texture == nullptr && free == nullptr) free = &line;
  }
  const int size = std::max(1, static_cast<int>(std::lround(style.PixelSize)));
  const int outlineWidth = static_cast<int>(std::lround(style.OutlineWidth));
  _TTF_Font* font = FontFor(style.Face, size, 0);
  if (font == nullptr || text.empty()) return nullptr;
  // SDL_ttf needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  // The fill is rendered opaque; DrawText applies its alpha together with the current opacity.
  SDL_Surface* fill =
      TTF_RenderUTF8_Blended(font, copy.c_str(), {style.Fill.R, style.Fill.G, style.Fill.B, 255});
  if (fill == nullptr) return nullptr;
  SDL_Surface* surface = fill;
  if (outlineWidth > 0) {
    if (_TTF_Font* outlined = FontFor(style.Face, size, outlineWidth)) {
      SDL_Surface* back = TTF_RenderUTF8_Blended(
          outlined, copy.c_str(), {style.Outline.R, style.Outline.G, style.Outline.B, style.Outline.A});
      if (back != nullptr) {
        // The outlined rendering is larger by the outline width on every side, so the fill is
        // shifted by that much to sit in its middle. If the outlined font or surface is
        // unavailable, the plain fill is used.
        SDL_Rect at{outlineWidth, outlineWidth, fill->w, fill->h};
        SDL_SetSurfaceBlendMode(fill, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(fill, nullptr, back, &at);
        SDL_FreeSurface(fill);
        surface = back;
      }
    }
  }
  if (free == nullptr) free = &lines.emplace_back();
  free->Text = copy;
  free->Style = style;
  free->Texture = SDL_CreateTextureFromSurface(renderer, surface);
  free->Width = surface->w;
  free->Height = surface->h;
  // Only the addresses are compared here, as the fill surface has already been freed when an
  // outline was added.
  free->Padding = surface == fill ? 0 : outlineWidth;
  free->LastUsed = frame;
  SDL_FreeSurface(surface);
  // If the texture could not be created, the slot keeps a null texture and so counts as free next
  // time.
  return free->Texture != nullptr ? free : nullptr;
}

Vec2 TemporarySdlPainter::MeasureText(std::string_view text, const TextStyle& style) {
  const TextLine* line = CachedLine(text, style);
  if (line == nullptr) return {};
  // The outline is left out of the size: a texture 104 wide with padding 2 measures 100, so adding
  // an outline does not move a layout.
  return {static_cast<float>(line->Width - 2 * line->Padding),
          static_cast<float>(line->Height - 2 * line->Padding)};
}

void TemporarySdlPainter::DrawText(std::string_view text, Vec2 topLeft, const TextStyle& style) {
  const TextLine* line = CachedLine(text, style);
  if (line == nullptr) return;
  SDL_SetTextureAlphaMod(line->Texture,
                         static_cast<uint8_t>(std::lround(255 * opacity * style.Fill.A / 255.0f)));
  // Moves the texture back by its padding, so the letters rather than the outline start at
  // topLeft. Rounding puts the text on whole pixels, which avoids blur from resampling.
  const SDL_FRect target{std::round(topLeft.X) - static_cast<float>(line->Padding),
                         std::round(topLeft.Y) - static_cast<float>(line->Padding),
                         static_cast<float>(line->Width), static_cast<float>(line->Height)};
  SDL_RenderCopyF(renderer, line->Texture, nullptr, &target);
}

}  // namespace client
