// ui-gallery: every widget of the UI tree on one screen, for people who build screens: buttons in their
// states, toggles, a drop-down with a disabled option, text fields, rich text, a scrolled grid, a
// dialog-like and an error-pop-up-like panel, a fade stopped halfway and the on-screen controls.
//   ui-gallery [--screenshot FILE.png] [--width W --height H] [--safe-area L,T,R,B] [--open-dropdown]
//              [--screen searching|searching-tutorial]
// With --screenshot it draws a few frames, writes the picture and exits (0 on success). --screen shows one
// of the game's screens instead of the gallery, live (the quick-match screen searches on a local relay).
#include <SDL.h>
#include <SDL_ttf.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/app/frame_clock.h"
#include "engine/app/input_state.h"
#include "engine/app/sdl/sdl_painter.h"
#include "engine/app/sdl/sprite_registry.h"
#include "engine/app/tween.h"
#include "engine/app/ui/canvas.h"
#include "engine/app/ui/layout.h"
#include "engine/app/ui/theme.h"
#include "engine/app/ui/tweens.h"
#include "engine/app/ui/widgets.h"
#include "searching_screen.h"

namespace {

using namespace lattice::app;
using namespace lattice::app::ui;

// The sky: a vertical gradient with soft clouds and rolling hills, as on the menus.
class Backdrop final : public Node {
 public:
  Backdrop() : Node("Backdrop") {}
  void Paint(Painter& painter) override {
    // The backdrop follows its own rectangle, so positions below are fractions of its width and
    // height.
    const Rect r = ScreenRect();
    const Color top = Color::Hex(0x7FD3FF), bottom = Color::Hex(0xC9F0FF);
    constexpr int BANDS = 48;
    for (int i = 0; i < BANDS; ++i) {
      // Dividing by BANDS - 1 makes t run from exactly 0 to exactly 1, so the first and last bands
      // have the pure end colours.
      const float t = static_cast<float>(i) / (BANDS - 1);
      // Blends one channel in float and cuts off the fraction: red goes from 127 to 201, so band
      // 24 (t = 0.51) gets 164.
      auto mix = [t](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(static_cast<float>(a) +
                                    (static_cast<float>(b) - static_cast<float>(a)) * t);
      };
      const float y0 = r.Y + r.H * static_cast<float>(i) / BANDS;
      // One extra pixel of height overlaps the next band, so rounding leaves no gaps between them.
      painter.FillRect({r.X, y0, r.W, r.H / BANDS + 1},
                       {mix(top.R, bottom.R), mix(top.G, bottom.G), mix(top.B, bottom.B), 255});
    }
    // Shape sizes are multiplied by this scale, so clouds and hills grow with the canvas.
    const float s = ScreenScale().Y;
    const Color cloud = Color::Hex(0xFFFFFF, 230);
    const std::array<Vec2, 4> clouds{Vec2{0.12f, 0.16f}, Vec2{0.47f, 0.09f}, Vec2{0.83f, 0.2f},
                                     Vec2{0.66f, 0.36f}};
    for (const Vec2 c : clouds) {
      const Vec2 at{r.X + r.W * c.X, r.Y + r.H * c.Y};
      painter.FillCircle(at, 56 * s, cloud);
      painter.FillCircle(at + Vec2{60 * s, 14 * s}, 44 * s, cloud);
      painter.FillCircle(at + Vec2{-58 * s, 18 * s}, 38 * s, cloud);
      painter.FillRoundedRect({at.X - 96 * s, at.Y + 8 * s, 196 * s, 48 * s}, 24 * s, cloud);
    }
    const Color farHill = Color::Hex(0x9AD77E), nearHill = Color::Hex(0x7CC46A);
    // The centres lie below the bottom edge, so just the caps show: 380 - 120 = 260 units for the
    // far hills and 400 - 260 = 140 for the near ones, which are painted later and so lie in
    // front.
    for (int i = 0; i < 5; ++i) {
      const float x = r.X + r.W * (static_cast<float>(i) * 0.25f - 0.05f);
      painter.FillCircle({x, r.Y + r.H + 120 * s}, 380 * s, farHill);
    }
    for (int i = 0; i < 4; ++i) {
      const float x = r.X + r.W * (static_cast<float>(i) * 0.33f + 0.1f);
      painter.FillCircle({x, r.Y + r.H + 260 * s}, 400 * s, nearHill);
    }
  }
};

// A jelly-bean character: body, darker outline, a highlight and two big eyes.
class Blob final : public Node {
 public:
  Blob(std::string name, Color body) : Node(std::move(name)), color(body) {}
  void Paint(Painter& painter) override {
    const Rect r = ScreenRect();
    // The largest width whose 1.3 times taller body still fits: a 200 by 130 rectangle gives w =
    // 100 and a body of 100 by 130, centred with 50 free on either side.
    const float w = std::min(r.W, r.H / 1.3f);
    const Rect bodyRect{r.X + (r.W - w) / 2, r.Y + (r.H - w * 1.3f) / 2, w, w * 1.3f};
    // The shadow goes first, so the body hides its upper part. It starts 0.06 w above the body's
    // bottom and is 0.16 w high, so 0.1 w shows below.
    painter.FillRoundedRect(
        {bodyRect.X + w * 0.08f, bodyRect.Y + bodyRect.H - w * 0.06f, w * 0.84f, w * 0.16f}, w * 0.08f,
        Color::Hex(0x2B2D42, 40));
    // The outline is a full-size darker shape; the smaller body painted over it leaves a rim.
    painter.FillRoundedRect(bodyRect, w * 0.48f, Theme::Darker(color, 0.35f));
    // Below a width of 40 pixels the 5 percent rim would be thinner than 2 pixels, so the minimum
    // takes over.
    const float edge = std::max(2.0f, w * 0.05f);
    const Rect inner{bodyRect.X + edge, bodyRect.Y + edge, bodyRect.W - 2 * edge, bodyRect.H - 2 * edge};
    painter.FillRoundedRect(inner, w * 0.44f, color);
    painter.FillRoundedRect(
        {inner.X + inner.W * 0.1f, inner.Y + inner.H * 0.62f, inner.W * 0.8f, inner.H * 0.34f},
        inner.W * 0.38f, Theme::Darker(color, 0.08f));
    painter.FillCircle({inner.X + inner.W * 0.28f, inner.Y + inner.H * 0.18f}, w * 0.1f,
                       Color::Hex(0xFFFFFF, 110));
    // White, pupil and glint are painted in that order. Both pupils shift the same way, right and
    // slightly down, so the eyes share one direction of gaze.
    for (const float side : {0.36f, 0.66f}) {
      const Vec2 eye{inner.X + inner.W * side, inner.Y + inner.H * 0.36f};
      painter.FillCircle(eye, w * 0.13f, Color::Hex(0xFFFFFF));
      painter.FillCircle(eye + Vec2{w * 0.03f, w * 0.02f}, w * 0.065f, Color::Hex(0x2B2D42));
      painter.FillCircle(eye + Vec2{w * 0.01f, -w * 0.02f}, w * 0.022f, Color::Hex(0xFFFFFF));
    }
  }

 private:
  // The base colour; outline and lower shade are derived from it when painting.
  Color color;
};

// A placeholder of the on-screen controls: the joystick's ring and knob, the jump button.
class Joystick final : public Node {
 public:
  Joystick() : Node("Joystick") {}
  void Paint(Painter& painter) override {
    const Rect r = ScreenRect();
    // Half the shorter side, so the ring stays round and inside a rectangle that is not square.
    const float radius = std::min(r.W, r.H) / 2;
    painter.FillCircle(r.Center(), radius, Color::Hex(0xFFFFFF, 70));
    painter.FillCircle(r.Center(), radius * 0.94f, Color::Hex(0x2B2D42, 40));
    // Up is negative Y, so the knob sits up and to the right as if pushed. Its centre is about
    // 0.33 radius away, and with its own 0.42 it reaches 0.75, still inside the ring.
    const Vec2 knob = r.Center() + Vec2{radius * 0.28f, -radius * 0.18f};
    painter.FillCircle(knob + Vec2{0, radius * 0.05f}, radius * 0.42f, Color::Hex(0x2B2D42, 60));
    painter.FillCircle(knob, radius * 0.42f, Color::Hex(0xFFFFFF, 235));
    painter.FillCircle(knob, radius * 0.3f, Color::Hex(0xE9EEF5));
  }
};

class JumpButton final : public Node {
 public:
  JumpButton() : Node("Jump") {}
  void Paint(Painter& painter) override {
    const Rect r = ScreenRect();
    const float radius = std::min(r.W, r.H) / 2;
    const Theme& theme = CurrentTheme();
    // A darker disc slightly lower; the main disc covers all but a crescent at the bottom, which
    // makes the button look raised.
    painter.FillCircle(r.Center() + Vec2{0, radius * 0.08f}, radius, Theme::Darker(theme.Primary, 0.25f));
    painter.FillCircle(r.Center(), radius, theme.Primary);
    painter.FillCircle(r.Center() + Vec2{-radius * 0.35f, -radius * 0.4f}, radius * 0.18f,
                       Color::Hex(0xFFFFFF, 80));
    const Vec2 c = r.Center();
    // The tip is 0.45 radius above the centre and the base 0.05 below it. The stem starts at the
    // centre, so it overlaps the head and no seam shows.
    const std::array<Vec2, 3> arrow{Vec2{c.X, c.Y - radius * 0.45f},
                                    Vec2{c.X + radius * 0.4f, c.Y + radius * 0.05f},
                                    Vec2{c.X - radius * 0.4f, c.Y + radius * 0.05f}};
    painter.FillPolygon(arrow, theme.TextOnColor);
    painter.FillRoundedRect({c.X - radius * 0.15f, c.Y, radius * 0.3f, radius * 0.42f}, radius * 0.06f,
                            theme.TextOnColor);
  }
};

Label& AddLabel(Node& parent, std::string name, std::string_view text, const TextStyle& style,
                Alignment alignment = Alignment::Left) {
  // The parent owns the label and the caller gets a reference. Shrinking to fit is the default
  // here; callers with longer text switch to wrapping afterwards.
  Label& label = parent.Emplace<Label>(std::move(name), text);
  label.SetStyle(style);
  label.SetAlignment(alignment);
  label.SetOverflow(TextOverflow::ShrinkToFit);
  return label;
}

// A white panel with a heading, laid out as a column.
Image& AddCard(Node& parent, std::string name, std::string_view heading) {
  const Theme& theme = CurrentTheme();
  Image& card = parent.Emplace<Image>(std::move(name), ImageKind::Panel);
  // Widgets added to the card are stacked below the title in the order they are added.
  auto& column = card.SetLayoutGroup<VerticalLayoutGroup>();
  column.Pad = {30, 22, 30, 30};
  column.Spacing = 16;
  column.ChildForceExpandWidth = true;
  Label& title = AddLabel(card, "Title", heading, theme.TitleStyle());
  title.SetFontSize(theme.HeadingText);
  // Here and in the helpers below, -1 goes on the axis that the layout group stretches, so just
  // the height is requested.
  title.Layout().PreferredSize = {-1, 66};
  return card;
}

// Returns the button so that callers can change what was set here, as the locked button and the
// dialog's lower OK button do.
Button& AddButton(Node& parent, std::string name, std::string_view caption, const ColorStates& colors) {
  Button& button = parent.Emplace<Button>(std::move(name), caption);
  button.SetColors(colors);
  button.Layout().PreferredSize = {-1, 104};
  return button;
}

Node& AddToggleRow(Node& parent, std::string name, std::string_view caption, bool on) {
  const Theme& theme = CurrentTheme();
  Toggle& toggle = parent.Emplace<Toggle>(std::move(name), on);
  toggle.Layout().PreferredSize = {-1, 72};
  Label& label = AddLabel(toggle, "Text", caption, theme.ButtonStyle());
  label.SetColor(theme.Text);
  label.SetFontSize(theme.BodyText + 4);
  // The caption is a child of the toggle and keeps clear of its right-hand 150 units.
  label.Stretch(0, 0, 150, 0);
  return toggle;
}

// Pointers into the canvas tree, which owns the nodes, so they must not outlive the canvas. They
// stay null when a game screen is shown, and main tests for that before opening the drop-down.
struct Gallery {
  Node* safeArea = nullptr;
  Node* columns = nullptr;
  Dropdown* dropdown = nullptr;
  Node* fading = nullptr;
};

// Builds the tree once. Sizes that depend on orientation or safe area are left to Arrange, which
// must run after this and again after a resize.
Gallery BuildGallery(Canvas& canvas) {
  const Theme& theme = CurrentTheme();
  Gallery gallery;
  // Placed on the canvas itself, not in the safe area, so the sky also fills the inset margins.
  canvas.Emplace<Backdrop>().Stretch();
  Node& safe = canvas.Emplace<Node>("GalleryView");
  gallery.safeArea = &safe;

  // Top bar: the title and a trophy counter pill.
  Label& title = AddLabel(safe, "Title", "UI Gallery", theme.TitleStyle());
  title.Place({0, 0}, {56, 28}, {900, 110}, {0, 0});
  title.SetColor(theme.TextOnColor);
  title.SetOutline(5, Color::Hex(0x2B6CB0));
  Image& pill = safe.Emplace<Image>("Trophies", ImageKind::Panel);
  // Anchor and pivot are both the top right corner, so -56 moves the pill in from the right edge,
  // whatever the screen's width.
  pill.Place({1, 0}, {-56, 36}, {300, 96}, {1, 0});
  // Half of the height of 96, which makes the ends full half circles.
  pill.Look().Radius = 48;
  Image& cup = pill.Emplace<Image>("Icon", ImageKind::Circle);
  cup.Place({0, 0.5f}, {16, 0}, {68, 68}, {0, 0.5f});
  cup.SetColor(theme.Warning);
  Label& star = AddLabel(cup, "Star", "\u2605", theme.BodyStyle(), Alignment::Center);
  star.SetStyle({44, theme.TextOnColor, FontFace::Body, 0, theme.Text});
  star.Stretch();
  Label& count = AddLabel(pill, "Count", "<b>1 250</b>", theme.ButtonStyle(), Alignment::Center);
  // The left inset clears the cup, which ends at 16 + 68 = 84, by 8 units.
  count.Stretch(92, 0, 20, 0);
  count.SetColor(theme.Text);

  // Four cards of widgets.
  Node& columns = safe.Emplace<Node>("Columns");
  columns.Stretch(40, 150, 40, 270);
  gallery.columns = &columns;
  // The column count, spacing and cell size are filled in by Arrange.
  auto& grid = columns.SetLayoutGroup<GridLayoutGroup>();
  grid.ChildAlignment = Alignment::Top;
  grid.Fit = GridLayoutGroup::Constraint::FixedColumnCount;

  Image& buttons = AddCard(columns, "Buttons", "Buttons");
  AddButton(buttons, "Play", "Play", theme.PrimaryButton());
  AddButton(buttons, "Characters", "Characters", theme.SecondaryButton());
  AddButton(buttons, "Shop", "Shop", theme.WarningButton());
  AddButton(buttons, "Locked", "Locked", theme.PrimaryButton()).SetInteractable(false);

  Image& settings = AddCard(columns, "Settings", "Settings");
  AddToggleRow(settings, "Music", "Music", true);
  AddToggleRow(settings, "Sfx", "Sounds", true);
  AddToggleRow(settings, "Vibrate", "Vibrate", false);
  Label& mapCaption = AddLabel(settings, "MapCaption", "Map", theme.BodyStyle());
  mapCaption.SetColor(theme.TextMuted);
  mapCaption.Layout().PreferredSize = {-1, 44};
  Dropdown& dropdown = settings.Emplace<Dropdown>("Map");
  // The flag says whether an option can be chosen, so the locked map appears disabled.
  dropdown.SetOptions(
      {{"Meadow Run", true}, {"Canyon Hop", true}, {"Volcano (locked)", false}, {"Glacier Slide", true}});
  dropdown.Layout().PreferredSize = {-1, 100};
  gallery.dropdown = &dropdown;

  Image& fields = AddCard(columns, "Profile", "Profile");
  TextInput& name = fields.Emplace<TextInput>("inputField");
  name.SetPlaceholder("Your name");
  name.Layout().PreferredSize = {-1, 100};
  TextInput& filled = fields.Emplace<TextInput>("nameField");
  filled.SetText("Blobby McJump");
  filled.SetCharacterLimit(28);
  filled.Layout().PreferredSize = {-1, 100};
  // Selected from the start, so one field shows its focused look while the other shows its
  // placeholder.
  canvas.Select(&filled);
  Label& rich =
      AddLabel(fields, "RichText",
               "Reach the <color=#36C275><b>finish</b></color> before the <color=red>lava</color> rises!",
               theme.BodyStyle());
  // Replaces the shrinking set by AddLabel, so the sentence runs over several lines at its normal
  // size.
  rich.SetOverflow(TextOverflow::Wrap);
  ScrollView& scroll = fields.Emplace<ScrollView>("Characters");
  // Takes whatever height the fields above leave in the card.
  scroll.Layout().FlexibleSize = {0, 1};
  scroll.Horizontal = true;
  scroll.Vertical = false;
  Node& content = scroll.Content();
  auto& row = content.SetLayoutGroup<HorizontalLayoutGroup>();
  row.Pad = {14, 14, 14, 14};
  row.Spacing = 14;
  row.ChildForceExpandHeight = true;
  // The content grows with its tiles: 6 * 104 + 5 * 14 + 2 * 14 = 722 units. A card is at most 480
  // wide, so the row overflows and can be scrolled.
  content.SetContentSizeFit(FitMode::PreferredSize, FitMode::Unconstrained);
  // Stretches the content over the view's height but pins it to the left edge. With a size delta
  // of 0 the height matches the view, while the width comes from the fit above.
  content.SetAnchors({0, 0}, {0, 1});
  content.SetSizeDelta({0, 0});
  const std::array<std::pair<const char*, uint32_t>, 6> blobs{{{"RedBlob", 0xFF5D6C},
                                                               {"BlueBlob", 0x4DA3FF},
                                                               {"SunBlob", 0xFFD166},
                                                               {"MintBlob", 0x3DDC97},
                                                               {"GrapeBlob", 0xA77BF3},
                                                               {"PeachBlob", 0xFF9F43}}};
  for (const auto& [blobName, blobColor] : blobs) {
    Image& tile = content.Emplace<Image>(blobName, ImageKind::Panel);
    tile.Look().Shadow = false;
    tile.Look().Radius = 20;
    // With 12 units of inset on both sides, 80 of the 104 are left for the blob.
    tile.Layout().PreferredSize = {104, -1};
    tile.Layout().FlexibleSize = {0, 1};
    tile.SetColor(Color::Hex(0xFFFFFF));
    tile.Emplace<Blob>("Blob", Color::Hex(blobColor)).Stretch(12, 12, 12, 12);
  }

  // A dialog and an error pop-up, as the screens show them.
  Node& messages = columns.Emplace<Node>("Messages");
  // Both messages share one grid cell. The pop-up asks for 290 and the dialog is flexible, so in a
  // cell 660 high it gets 660 - 290 - 30 = 340.
  auto& stack = messages.SetLayoutGroup<VerticalLayoutGroup>();
  stack.Spacing = 30;
  stack.ChildForceExpandWidth = true;
  Image& dialog = AddCard(messages, "UIDialog", "Room full");
  dialog.Layout().FlexibleSize = {0, 1};
  Label& dialogText = AddLabel(dialog, "Text", "That room is full. Try another one!", theme.BodyStyle());
  dialogText.SetOverflow(TextOverflow::Wrap);
  AddButton(dialog, "Ok", "OK", theme.SecondaryButton()).Layout().PreferredSize = {-1, 96};

  Image& popup = messages.Emplace<Image>("ErrorPopup", ImageKind::Panel);
  popup.Layout().PreferredSize = {-1, 290};
  Image& band = popup.Emplace<Image>("Band", ImageKind::Panel);
  band.Place({0, 0}, {0, 0}, {0, 84}, {0, 0});
  // Must follow Place, which sets the anchors too. Spread from 0 to 1, they turn the width of 0
  // into the pop-up's full width, while the height stays 84.
  band.SetAnchors({0, 0}, {1, 0});
  band.SetColor(theme.Warning);
  band.Look().Shadow = false;
  Label& popupTitle = AddLabel(band, "titleText", "Connection lost", theme.ButtonStyle(), Alignment::Center);
  popupTitle.Stretch(24, 0, 24, 0);
  popupTitle.SetFontSize(theme.ButtonText - 4);
  Label& popupText = AddLabel(popup, "messageText", "Check your connection\nand try again.",
                              theme.BodyStyle(), Alignment::Center);
  popupText.SetOverflow(TextOverflow::ShrinkToFit);
  // The top inset is the band's 84 plus 8; the bottom one is the Retry button's 92 plus its margin
  // of 22 plus 4.
  popupText.Stretch(28, 92, 28, 118);
  Button& retry = popup.Emplace<Button>("Close", "Retry");
  retry.SetColors(theme.PrimaryButton());
  retry.Place({0.5f, 1}, {0, -22}, {280, 92}, {0.5f, 1});

  // A FadeIn stopped halfway: half transparent, 500 of its 1000 units below its place.
  Image& fading = safe.Emplace<Image>("FadeInHalfway", ImageKind::Panel);
  fading.Place({0.5f, 1}, {0, -640}, {600, 150}, {0.5f, 0.5f});
  // Separate from the anchored position, so Arrange can move the panel's place without disturbing
  // the halfway offset.
  fading.SetLocalOffset({0, 500});
  fading.SetOpacity(0.5f);
  gallery.fading = &fading;
  Label& fadingText = AddLabel(fading, "Text", "FadeIn at 50%", theme.TitleStyle(), Alignment::Center);
  fadingText.SetFontSize(theme.HeadingText);
  fadingText.Stretch(20, 10, 20, 10);

  // The on-screen controls, in the thumb zones.
  Node& controls = safe.Emplace<Node>("MobileInput");
  controls.Stretch();
  // Each control is anchored to a bottom corner of the safe area, so it stays there at other
  // window sizes.
  controls.Emplace<Joystick>().Place({0, 1}, {90, -24}, {230, 230}, {0, 1});
  controls.Emplace<JumpButton>().Place({1, 1}, {-100, -30}, {200, 200}, {1, 1});
  return gallery;
}

// Portrait: two columns, the third card below.
void Arrange(Canvas& canvas, Gallery& gallery) {
  // Portrait has two rows of cards, so the panel's place is further up from the bottom edge.
  gallery.fading->SetAnchoredPosition({0, canvas.IsPortrait() ? -840.0f : -640.0f});
  auto* grid = dynamic_cast<GridLayoutGroup*>(gallery.columns->GetLayoutGroup());
  // The cards share the safe width (four across in landscape, two in portrait), up to a comfortable size.
  const int across = canvas.IsPortrait() ? 2 : 4;
  const float spacing = canvas.IsPortrait() ? 30.0f : 26.0f;
  // Converts pixels to canvas units, then takes off the 40 units that the columns leave free on
  // each side.
  const float width = canvas.SafeArea().W / canvas.ScaleFactor() - 80;
  grid->Count = across;
  grid->CellSpacing = {spacing, spacing};
  // At scale 1, a width of 1920 leaves 1840 units, so a landscape cell is (1840 - 3 * 26) / 4 =
  // 440.5 wide. A width of 1080 in portrait gives (1000 - 30) / 2 = 485, which is cut to 480.
  grid->CellSize = {
      std::min(480.0f, (width - spacing * static_cast<float>(across - 1)) / static_cast<float>(across)),
      canvas.IsPortrait() ? 640.0f : 660.0f};
  const Rect safe = canvas.SafeArea();
  const Vec2 screen = canvas.ScreenSize();
  // Anchors are fractions of the screen: a left inset of 96 pixels in 1920 becomes 0.05. The zero
  // size delta then makes the node match the safe area exactly.
  gallery.safeArea->SetAnchors({safe.X / screen.X, safe.Y / screen.Y},
                               {(safe.X + safe.W) / screen.X, (safe.Y + safe.H) / screen.Y});
  gallery.safeArea->SetSizeDelta({0, 0});
  // The grid's fields were written directly, so the node has to be told that its layout is out of
  // date.
  gallery.columns->MarkLayoutDirty();
}

// Passes one SDL event on: pointers, wheel, text and keys go to the input state, a new window size
// goes to the canvas. quit is only set, not cleared, so a later event in the same frame cannot
// cancel it.
void Feed(const SDL_Event& event, InputState& input, Canvas& canvas, bool* quit) {
  switch (event.type) {
    case SDL_QUIT:
      *quit = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also reports touches as mouse events marked SDL_TOUCH_MOUSEID. The finger cases below
      // handle those, so without this test one tap would press twice.
      if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
        input.InjectPointerDown(InputState::MOUSE_POINTER_ID,
                                {static_cast<float>(event.button.x), static_cast<float>(event.button.y)});
      break;
    case SDL_MOUSEMOTION:
      if (event.motion.which != SDL_TOUCH_MOUSEID)
        input.InjectPointerMove(InputState::MOUSE_POINTER_ID,
                                {static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)});
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
        input.InjectPointerUp(InputState::MOUSE_POINTER_ID,
                              {static_cast<float>(event.button.x), static_cast<float>(event.button.y)});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are fractions of the window, unlike mouse positions in pixels: x = 0.5 at
      // a width of 1920 becomes 960.
      const Vec2 size = canvas.ScreenSize();
      const Vec2 at{event.tfinger.x * size.X, event.tfinger.y * size.Y};
      // The finger id serves as the pointer id, so several fingers are followed separately.
      const auto id = static_cast<int64_t>(event.tfinger.fingerId);
      if (event.type == SDL_FINGERDOWN) input.InjectPointerDown(id, at);
      if (event.type == SDL_FINGERMOTION) input.InjectPointerMove(id, at);
      if (event.type == SDL_FINGERUP) input.InjectPointerUp(id, at);
      break;
    }
    case SDL_MOUSEWHEEL:
      input.InjectMouseWheel(static_cast<float>(event.wheel.y));
      break;
    case SDL_TEXTINPUT:
      // Typed characters come as text events, which respect keyboard layout and input methods; the
      // key events below serve just for editing and leaving.
      input.InjectText(event.text.text);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = event.type == SDL_KEYDOWN;
      if (event.key.keysym.sym == SDLK_BACKSPACE) input.InjectKey(Key::Backspace, down);
      if (event.key.keysym.sym == SDLK_RETURN) input.InjectKey(Key::Return, down);
      if (event.key.keysym.sym == SDLK_ESCAPE && down) *quit = true;
      break;
    }
    case SDL_WINDOWEVENT:
      // SDL sends this for resizes by the user and by the program. Main notices the new canvas
      // size after polling and arranges the cards again.
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        canvas.SetScreenSize(
            {static_cast<float>(event.window.data1), static_cast<float>(event.window.data2)});
      break;
    default:
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"ui-gallery: every widget of the UI tree on one screen"};
  std::string screenshot;
  int width = 1920, height = 1080;
  std::string safeInsets;
  bool openDropdown = false;
  cli.add_option("--screenshot", screenshot, "Write a PNG of the gallery and exit");
  cli.add_option("--width", width, "Window width in pixels")->check(CLI::Range(64, 8192));
  cli.add_option("--height", height, "Window height in pixels")->check(CLI::Range(64, 8192));
  cli.add_option("--safe-area", safeInsets, "Simulated safe-area insets in pixels: LEFT,TOP,RIGHT,BOTTOM");
  cli.add_flag("--open-dropdown", openDropdown, "Show the drop-down's list open");
  std::string screen;
  cli.add_option("--screen", screen, "Show a game screen instead of the gallery")
      ->check(CLI::IsMember({"searching", "searching-tutorial"}));
  CLI11_PARSE(cli, argc, argv);

  Insets insets;
  bool simulateSafeArea = false;
  if (!safeInsets.empty()) {
    // sscanf returns how many numbers it read, so a list that is too short or has a word in it is
    // refused with exit code 2.
    if (std::sscanf(safeInsets.c_str(), "%f,%f,%f,%f", &insets.Left, &insets.Top, &insets.Right,
                    &insets.Bottom) != 4) {
      std::fprintf(stderr, "ui-gallery: --safe-area wants four numbers: LEFT,TOP,RIGHT,BOTTOM\n");
      return 2;
    }
    simulateSafeArea = true;
  }

  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "ui-gallery: SDL video: %s\n", SDL_GetError());
    return 1;
  }
  const bool headless = !screenshot.empty();
  // The window is hidden for a screenshot, as nothing needs to be seen. The software renderer
  // below draws without a graphics card.
  SDL_Window* window =
      SDL_CreateWindow("Lattice Party: UI gallery", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                       height, (headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN) | SDL_WINDOW_RESIZABLE);
  // A failed window gives a null renderer, so one check covers both failures.
  SDL_Renderer* renderer =
      window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (renderer == nullptr) {
    std::fprintf(stderr, "ui-gallery: window: %s\n", SDL_GetError());
    return 1;
  }
  int exitCode = 0;
  {
    // The inner scope destroys the sprites, painter and canvas before the renderer they draw with
    // is destroyed below.
    SpriteRegistry sprites(renderer);
    SdlPainter painter(renderer, &sprites);
    Canvas canvas;
    canvas.SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
    canvas.SetSimulatedSafeAreaInsets(insets);
    canvas.SetSafeAreaSimulation(simulateSafeArea);
    InputState input;
    TweenManager tweens;
    FrameClock clock;
    std::unique_ptr<SearchingScreenPreview> preview;
    Gallery gallery;
    if (!screen.empty()) {
      sprites.AddFolder(std::string(LATTICE_SOURCE_CONTENT) + "/art");
      std::string error;
      preview = SearchingScreenPreview::Create(canvas, tweens, screen == "searching" ? "regular" : "tutorial",
                                               &error);
      if (!preview) {
        std::fprintf(stderr, "ui-gallery: %s\n", error.c_str());
        return 1;
      }
    } else {
      gallery = BuildGallery(canvas);
      Arrange(canvas, gallery);
    }
    // The tree is laid out once before opening, so the drop-down already has its place and size.
    // The test for null skips this when a game screen is shown.
    if (openDropdown && gallery.dropdown != nullptr) {
      painter.BeginFrame();
      canvas.Layout(painter);
      gallery.dropdown->Open();
    }
    if (!headless) SDL_StartTextInput();

    bool quit = false;
    int frame = 0;
    Vec2 lastSize = canvas.ScreenSize();
    while (!quit) {
      const uint64_t started = SDL_GetTicks64();
      // Starts the frame's input before events are polled, so that what they inject belongs to
      // this frame.
      input.BeginFrame();
      SDL_Event event;
      while (SDL_PollEvent(&event))
        Feed(event, input, canvas, &quit);
      // Compares sizes after all events are read, so a burst of resize events causes one new
      // arrangement. A game screen is left out because the gallery's pointers are null then.
      if (!(canvas.ScreenSize() == lastSize)) {
        lastSize = canvas.ScreenSize();
        if (!preview) Arrange(canvas, gallery);
      }
      if (preview) preview->Service();
      // A fixed step instead of measured time, so animations depend on the frame count and a slow
      // machine does not change the picture.
      clock.Advance(1.0 / 60);
      // Input, updates and tweens run before painting, so the frame already shows their effect.
      canvas.Dispatch(input);
      canvas.Update(clock);
      tweens.Update(clock);
      painter.BeginFrame();
      SDL_SetRenderDrawColor(renderer, 0x7F, 0xD3, 0xFF, 255);
      SDL_RenderClear(renderer);
      canvas.PaintTree(painter);
      // The count rises only in screenshot mode. The gallery is saved on its third frame; a game
      // screen may take longer, until it reports that it is ready.
      if (headless && ++frame >= 3 && (!preview || preview->Ready(clock))) {
        std::string error;
        // Read before SDL_RenderPresent, since the back buffer's contents are not reliable after
        // presenting.
        if (!SaveRendererScreenshot(renderer, screenshot, &error)) {
          std::fprintf(stderr, "ui-gallery: %s\n", error.c_str());
          exitCode = 1;
        }
        break;
      }
      SDL_RenderPresent(renderer);
      // Sleeps for the rest of about 16 ms, close to the clock's step: a frame that took 5 ms
      // waits 11, a slower one does not wait.
      const uint64_t spent = SDL_GetTicks64() - started;
      if (spent < 16) SDL_Delay(static_cast<uint32_t>(16 - spent));
    }
  }
  // The renderer belongs to the window, so it goes first; the libraries are shut down last, once
  // nothing uses them.
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  TTF_Quit();
  SDL_Quit();
  return exitCode;
}
