/*
 * Implements the interactive widgets on top of Node: buttons, toggles, dropdowns, text fields and
 * scrolling views. Selectable keeps the pressed and hovered state and picks the colours from it;
 * the controls derived from it add their own clicks, values and painting. Pointer and keyboard
 * hooks change the state, setters update the child labels, and signals tell the outside last. A
 * signal's handler may destroy the widget, so code that goes on after an emit has to check its
 * liveness first.
 */
#include "engine/app/ui/widgets.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/app/input_state.h"
#include "engine/app/ui/canvas.h"
#include "engine/app/ui/text.h"

namespace lattice::app::ui {

// --- Selectable ---

Selectable::Selectable(std::string selectableName) : Node(std::move(selectableName)) {
  SetRaycastTarget(true);
  // Colours and look are copied from the theme at construction, so a later SetTheme leaves them as
  // they are in existing widgets.
  const Theme& theme = CurrentTheme();
  colors = theme.PrimaryButton();
  look.Radius = theme.ButtonRadius;
  look.Shadow = false;
  look.Depth = theme.ButtonDepth;
}

void Selectable::SetInteractable(bool value) {
  interactable = value;
  // Otherwise a widget disabled in mid-press would look pressed as soon as it was enabled again.
  if (!value) pressed = false;
}

// The order of the tests sets the priority. A press whose pointer has moved off shows Normal, but
// `pressed` stays set, so moving back shows Pressed again.
SelectionState Selectable::State() const {
  if (!interactable) return SelectionState::Disabled;
  if (pressed && hovered) return SelectionState::Pressed;
  if (hovered) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

Color Selectable::CurrentColor() const {
  switch (State()) {
    case SelectionState::Normal:
      return colors.Normal;
    case SelectionState::Highlighted:
      return colors.Highlighted;
    case SelectionState::Pressed:
      return colors.Pressed;
    case SelectionState::Disabled:
      return colors.Disabled;
  }
  return colors.Normal;
}

void Selectable::OnPointerDown(const PointerEvent&) {
  if (interactable) pressed = true;
}

void Selectable::OnPointerUp(const PointerEvent&, bool) {
  pressed = false;
}

// A press or hover that was under way must not still show when the widget is enabled again.
void Selectable::OnDisable() {
  pressed = false;
  hovered = false;
}

void Selectable::Paint(Painter& painter) {
  Rect rect = ScreenRect();
  if (rect.W <= 0 || rect.H <= 0) return;
  const float scale = ScreenScale().Y;
  PanelLook drawn = look;
  const Color color = CurrentColor();
  // Derived from the current colour, so the lip follows the hover, pressed and disabled states.
  if (drawn.Depth > 0) drawn.DepthColor = Theme::Darker(color, 0.22f);
  if (State() == SelectionState::Pressed && drawn.Depth > 0) {
    // Pressed: the face sinks onto its lip.
    const float sink = drawn.Depth * scale * 0.6f;
    // With a depth of 10 and a scale of 2 the top edge moves down 12 pixels and the height shrinks
    // by the same, so the bottom edge stays put. The lip keeps a depth of 4.
    rect.Y += sink;
    rect.H -= sink;
    drawn.Depth *= 0.4f;
  }
  PaintPanel(painter, rect, scale, drawn, color);
}

// --- Button ---

Button::Button(std::string buttonName, std::string_view text) : Selectable(std::move(buttonName)) {
  SetSizeDelta({420, 140});
  if (!text.empty()) SetText(text);
}

// The label is created on first use and styled only then, so changes a caller makes to its style
// survive later calls.
Label& Button::SetText(std::string_view text) {
  if (caption == nullptr) {
    caption = &Emplace<Label>("Text");
    const Theme& theme = CurrentTheme();
    caption->SetStyle(theme.ButtonStyle());
    caption->SetOverflow(TextOverflow::ShrinkToFit);
    // The bottom margin equals the lip's depth, which centres the text on the face and not on the
    // whole button.
    caption->Stretch(24, 0, 24, look.Depth);
  }
  caption->SetText(text);
  return *caption;
}

std::string_view Button::DisplayText() const {
  return caption != nullptr ? caption->DisplayText() : std::string_view{};
}

void Button::OnClick(const PointerEvent&) {
  // Nothing may touch the button after the emit, since a handler can destroy it.
  if (interactable) OnClicked.Emit();
}

// --- Toggle ---

Toggle::Toggle(std::string toggleName, bool isOn) : Selectable(std::move(toggleName)), on(isOn) {
  const Theme& theme = CurrentTheme();
  onColor = theme.Primary;
  colors = {theme.Disabled, Theme::Lighter(theme.Disabled), Theme::Darker(theme.Disabled, 0.1f), theme.Field};
  look.Depth = 0;
  SetSizeDelta({180, 96});
}

// The new value is stored before the emit, so handlers read the current state. Setting the same
// value again is silent, which also ends loops between two toggles that mirror each other.
void Toggle::SetIsOn(bool value, bool notify) {
  if (on == value) return;
  on = value;
  if (notify) OnValueChanged.Emit(on);
}

void Toggle::OnClick(const PointerEvent&) {
  if (interactable) SetIsOn(!on);
}

void Toggle::Paint(Painter& painter) {
  const Rect rect = ScreenRect();
  if (rect.W <= 0 || rect.H <= 0) return;
  // The switch sits at the right end of the node (a caption child may fill the rest).
  const float height = rect.H;
  // At the default size of 180 by 96 the track is 172.8 wide and begins 7.2 from the left edge, at
  // a scale of 1.
  const float width = std::min(rect.W, height * 1.8f);
  const Rect track{rect.X + rect.W - width, rect.Y, width, height};
  // The pressed and disabled shades below are derived from this base, so they work for both the on
  // and the off colour.
  Color trackColor = on ? onColor : colors.Normal;
  if (!interactable)
    trackColor = Theme::Lighter(trackColor, 0.45f);
  else if (State() == SelectionState::Pressed)
    trackColor = Theme::Darker(trackColor, 0.1f);
  painter.FillRoundedRect(track, height / 2, trackColor);
  const float inset = height * 0.1f;
  const float knobRadius = height / 2 - inset;
  // With a height of 100 the inset is 10 and the radius 40, so the knob's centre lies 50 from the
  // track's left end when off and 50 from its right end when on.
  const float knobX = on ? track.X + track.W - inset - knobRadius : track.X + inset + knobRadius;
  const Vec2 knob{knobX, track.Y + height / 2};
  painter.FillCircle(knob + Vec2{0, height * 0.04f}, knobRadius, Color::Hex(0x2B2D42, 40));
  painter.FillCircle(knob, knobRadius, Color::Hex(0xFFFFFF));
}

// --- Dropdown ---

namespace {
// Catches a click outside an open list and closes it.
class DropdownBlocker final : public Node {
 public:
  explicit DropdownBlocker(Dropdown& owner) : Node("Blocker"), dropdown(&owner) { SetRaycastTarget(true); }
  bool WantsPointer() const override { return true; }
  void OnClick(const PointerEvent&) override {
    if (Dropdown* owner = dropdown.Get()) owner->Close();  // destroys this node: nothing after it
  }
  // The list hangs under the canvas overlay and not under the dropdown, so the dropdown is held by
  // a reference that is checked before each use.
  NodeRef<Dropdown> dropdown;
};

// One row of an open list. Text, enabled state and the highlight of the chosen row are taken when
// the list is built and are not refreshed while it is open.
class DropdownOption final : public Selectable {
 public:
  DropdownOption(Dropdown& owner, size_t optionIndex, const Dropdown::Option& option, bool chosen)
      : Selectable("Option" + std::to_string(optionIndex)), dropdown(&owner), index(optionIndex) {
    const Theme& theme = CurrentTheme();
    const Color base = chosen ? Theme::Lighter(theme.Secondary, 0.8f) : theme.Panel;
    colors = {base, Theme::Lighter(theme.Secondary, 0.85f), Theme::Lighter(theme.Secondary, 0.6f),
              theme.Panel};
    look.Depth = 0;
    look.Radius = theme.FieldRadius;
    SetInteractable(option.Enabled);
    Label& text = Emplace<Label>("Text", option.Text);
    text.SetStyle(theme.BodyStyle());
    text.SetColor(option.Enabled ? theme.Text : theme.TextMuted);
    text.SetAlignment(Alignment::Left);
    text.SetOverflow(TextOverflow::ShrinkToFit);
    text.Stretch(28, 0, 28, 0);
  }
  void OnClick(const PointerEvent&) override {
    if (!interactable) return;
    Dropdown* owner = dropdown.Get();
    const size_t chosen = index;
    if (owner != nullptr) owner->SetValue(static_cast<int>(chosen));  // closes the list: destroys this node
  }
  NodeRef<Dropdown> dropdown;
  size_t index;
};

constexpr float OPTION_HEIGHT = 96;
}  // namespace

Dropdown::Dropdown(std::string dropdownName) : Selectable(std::move(dropdownName)) {
  const Theme& theme = CurrentTheme();
  colors = {theme.Panel, Theme::Lighter(theme.Field, 0.5f), theme.Field, theme.Field};
  look.Depth = 0;
  look.Radius = theme.FieldRadius;
  look.OutlineWidth = 3;
  look.Outline = theme.FieldOutline;
  SetSizeDelta({560, 112});
  caption = &Emplace<Label>("Text");
  caption->SetStyle(theme.BodyStyle());
  caption->SetAlignment(Alignment::Left);
  caption->SetOverflow(TextOverflow::ShrinkToFit);
  // The right margin of 96 leaves room for the chevron, which Paint draws between 34 and 70 units
  // from the right edge.
  caption->Stretch(32, 0, 96, 0);
}

Dropdown::~Dropdown() = default;

// Closes the list first, as its rows show the old options. The value is kept if it still fits: 4
// becomes 2 when three options remain, and 0 when there are none. OnValueChanged is not emitted,
// even if the value moves.
void Dropdown::SetOptions(std::vector<Option> newOptions) {
  Close();
  options = std::move(newOptions);
  value = std::clamp(value, 0, std::max(0, static_cast<int>(options.size()) - 1));
  caption->SetText(options.empty() ? std::string_view{}
                                   : std::string_view(options[static_cast<size_t>(value)].Text));
}

// Changes the stored flag only. Rows of an open list keep their look, but SetValue tests the flag
// again on a click. A current value that becomes disabled stays selected.
void Dropdown::SetOptionEnabled(size_t index, bool enabled) {
  if (index < options.size()) options[index].Enabled = enabled;
}

// An index that is out of range or disabled is ignored and leaves the list open. Choosing the
// current option closes the list without an event. The emit comes last, after the value and the
// caption agree.
void Dropdown::SetValue(int index, bool notify) {
  if (index < 0 || static_cast<size_t>(index) >= options.size()) return;
  if (!options[static_cast<size_t>(index)].Enabled) return;
  Close();
  const bool changed = index != value;
  value = index;
  caption->SetText(options[static_cast<size_t>(index)].Text);
  if (changed && notify) OnValueChanged.Emit(value);
}

std::string_view Dropdown::DisplayText() const {
  return caption->DisplayText();
}

void Dropdown::OnClick(const PointerEvent&) {
  if (!interactable) return;
  if (IsOpen())
    Close();
  else
    Open();
}

// Builds the whole list apart from the tree and adds it to the overlay in one step, so its nodes
// become active only once they are complete.
void Dropdown::Open() {
  Canvas* canvas = GetCanvas();
  if (canvas == nullptr || IsOpen() || options.empty()) return;
  Node& overlay = canvas->OverlayLayer();
  auto root = std::make_unique<Node>(Name() + "List");
  root->Stretch();
  // Added before the panel, so that it lies beneath the options and covers only what is outside
  // them.
  auto& blocker = root->Emplace<DropdownBlocker>(*this);
  blocker.Stretch();
  const Theme& theme = CurrentTheme();
  auto& panel = root->Emplace<Image>("Panel", ImageKind::Panel);
  const float scale = canvas->ScaleFactor();
  const Rect field = ScreenRect();
  const float padding = 12;
  const float height = static_cast<float>(options.size()) * OPTION_HEIGHT + 2 * padding;
  // ScreenRect is in pixels while the list is placed in canvas units, hence the division: a lower
  // edge at 600 pixels with a scale of 2 gives 300, plus a gap of 10.
  float top = (field.Y + field.H) / scale + 10;
  // Three options need 3 * 96 + 24 = 312. Below a field from 800 to 912 on a canvas 1080 high, the
  // list would end at 922 + 312 = 1234, so it starts at 800 - 10 - 312 = 478 instead. A list too
  // tall for that starts at 0.
  if (top + height > canvas->Size().Y) top = std::max(0.0f, field.Y / scale - 10 - height);  // open upwards
  panel.Place({0, 0}, {field.X / scale, top}, {field.W / scale, height}, {0, 0});
  panel.Look().Radius = theme.FieldRadius;
  auto& column = panel.SetLayoutGroup<VerticalLayoutGroup>();
  column.Pad = {padding, padding, padding, padding};
  column.ChildForceExpandWidth = true;
  for (size_t i = 0; i < options.size(); ++i) {
    auto& option = panel.Emplace<DropdownOption>(*this, i, options[i], static_cast<int>(i) == value);
    // The -1 leaves the width unset, so it comes from measuring and from the column.
    option.Layout().PreferredSize = {-1, OPTION_HEIGHT};
  }
  list = NodeRef<>(&overlay.Add(std::move(root)));
}

void Dropdown::Close() {
  if (Node* open = list.Get()) {
    // Cleared before Destroy(), so that a hook which calls Close() again finds nothing to close.
    list = {};
    open->Destroy();
  }
}

// The list sits in the overlay and would stay on screen when the dropdown is hidden or destroyed,
// so it has to be closed here.
void Dropdown::OnDisable() {
  Selectable::OnDisable();
  Close();
}

void Dropdown::Paint(Painter& painter) {
  Selectable::Paint(painter);
  const Rect rect = ScreenRect();
  const float scale = ScreenScale().Y;
  // The chevron.
  const float half = 18 * scale;
  const Vec2 centre{rect.X + rect.W - 52 * scale, rect.Y + rect.H / 2};
  // Mirrors the triangle about its centre: at a scale of 1 the tip lies 10.8 below the centre when
  // closed and 10.8 above it when open.
  const float flip = IsOpen() ? -1.0f : 1.0f;
  const std::array<Vec2, 3> chevron{Vec2{centre.X - half, centre.Y - half * 0.5f * flip},
                                    Vec2{centre.X + half, centre.Y - half * 0.5f * flip},
                                    Vec2{centre.X, centre.Y + half * 0.6f * flip}};
  const Theme& theme = CurrentTheme();
  painter.FillPolygon(chevron, interactable ? theme.Secondary : theme.Disabled);
}

// --- TextInput ---

TextInput::TextInput(std::string inputName) : Selectable(std::move(inputName)) {
  const Theme& theme = CurrentTheme();
  colors = {theme.Panel, theme.Panel, theme.Panel, theme.Field};
  look.Depth = 0;
  look.Radius = theme.FieldRadius;
  look.OutlineWidth = 3;
  look.Outline = theme.FieldOutline;
  SetSizeDelta({640, 112});
  shown = &Emplace<Label>("Text");
  shown->SetStyle(theme.BodyStyle());
  shown->SetAlignment(Alignment::Left);
  shown->Stretch(32, 0, 32, 0);
  text.reserve(64);
  // Needs `shown`, so the label must be created before this.
  Refresh();
}

// Meant for code and not for typing: it emits no event and does not filter control characters as
// Type does.
void TextInput::SetText(std::string_view value) {
  text.assign(value);
  // A limit of 0 means none. The cut falls between code points, so a limit of 3 turns "añob" into
  // "año", which is 4 bytes.
  if (limit > 0 && CodePointCount(text) > limit) text.resize(CodePointPrefix(text, limit));
  Refresh();
}

void TextInput::SetPlaceholder(std::string_view value) {
  placeholder.assign(value);
  Refresh();
}

void TextInput::SetCharacterLimit(size_t codePoints) {
  limit = codePoints;
  // Applies the new limit to the present text. The copy keeps SetText from reading out of the
  // string it is overwriting.
  SetText(std::string(text));
}

void TextInput::Refresh() {
  const Theme& theme = CurrentTheme();
  if (text.empty()) {
    shown->SetText(placeholder);
    shown->SetColor(theme.TextMuted);
  } else {
    shown->SetText(text);
    shown->SetColor(theme.Text);
  }
}

void TextInput::Type(std::string_view utf8) {
  const size_t before = text.size();
  for (char c : utf8) {
    // One line: control characters (newline, tab) are not text here.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
    text.push_back(c);
  }
  if (limit > 0 && CodePointCount(text) > limit) text.resize(CodePointPrefix(text, limit));
  // Equal size means nothing was added, because the input was filtered out or the limit was
  // already reached; then there is no event.
  if (text.size() == before) return;
  caretClock = 0;
  Refresh();
  OnValueChanged.Emit(text);
}

// Removes a whole code point, so "é" goes in one step although it is two bytes.
void TextInput::Backspace() {
  if (text.empty()) return;
  PopCodePoint(text);
  Refresh();
  OnValueChanged.Emit(text);
}

void TextInput::OnSelect() {
  focused = true;
  caretClock = 0;
}

void TextInput::OnFrame(const FrameClock& clock) {
  // Unscaled time keeps the caret blinking when the game's time is slowed or paused.
  if (focused) caretClock += clock.UnscaledDeltaTime();
}

void TextInput::OnDeselect() {
  focused = false;
}

// Typed text is handled before Backspace and Return, so a submit includes what was typed in the
// same frame.
void TextInput::OnSelectedInput(const InputState& input) {
  if (!interactable) return;
  // Any handler called below may destroy this field, so the token is tested after each step before
  // members are used again.
  const std::weak_ptr<const void> alive = Liveness();
  if (!input.Text().empty()) Type(input.Text());
  if (alive.expired()) return;
  if (input.KeyDown(Key::Backspace)) Backspace();
  if (alive.expired()) return;
  if (input.KeyDown(Key::Return)) {
    OnSubmit.Emit(text);
    if (alive.expired()) return;
    if (Canvas* canvas = GetCanvas()) canvas->Select(nullptr);
  }
}

void TextInput::Paint(Painter& painter) {
  const Theme& theme = CurrentTheme();
  // Has to be set before Selectable::Paint, which draws the outline from `look`.
  look.Outline = focused ? theme.Focus : theme.FieldOutline;
  look.OutlineWidth = focused ? 4.0f : 3.0f;
  Selectable::Paint(painter);
  // The caret, after the text: on for 0.6 s of every second, and on at once after typing.
  if (!focused || !interactable || std::fmod(caretClock, 1.0) >= 0.6) return;
  const Rect field = ScreenRect();
  const float scale = ScreenScale().Y;
  TextStyle style = shown->Style();
  // Measured at the size in screen pixels, so the width can be added to the field's screen
  // position without scaling.
  style.PixelSize *= scale;
  const float textWidth = text.empty() ? 0 : painter.MeasureText(text, style).X;
  const float height = shown->Style().PixelSize * 1.2f * scale;
  // The 32 must match the left margin given to the label in the constructor, or the caret would
  // drift from the text.
  const Rect caret{field.X + 32 * ScreenScale().X + textWidth + 3 * scale, field.Y + (field.H - height) / 2,
                   4 * scale, height};
  painter.FillRoundedRect(caret, 2 * scale, theme.Focus);
}

// --- ScrollView ---

ScrollView::ScrollView(std::string viewName) : Image(std::move(viewName), ImageKind::Panel) {
  const Theme& theme = CurrentTheme();
  SetColor(theme.Field);
  Look().Shadow = false;
  Look().Radius = theme.FieldRadius;
  // The viewport stays fixed and clips, while the content moves inside it.
  viewport = &Emplace<Node>("Viewport");
  viewport->Stretch();
  viewport->SetClipsChildren(true);
  content = &viewport->Emplace<Node>("Content");
  // With anchor and pivot at the top left corner, the content's position is exactly the negative
  // of the scroll offset.
  content->Place({0, 0}, {0, 0}, {100, 100}, {0, 0});
}

Vec2 ScrollView::ScrollOffset() const {
  const Vec2 position = content->AnchoredPosition();
  return {-position.X, -position.Y};
}

// Content 900 high in a view of 300 can scroll by 600; content that fits gives 0. Both sizes come
// from the last layout.
Vec2 ScrollView::MaxScrollOffset() const {
  const Vec2 contentSize = content->Size();
  const Vec2 viewSize = viewport->Size();
  return {std::max(0.0f, contentSize.X - viewSize.X), std::max(0.0f, contentSize.Y - viewSize.Y)};
}

// Dragging, the wheel and SetNormalizedPosition all end here, so the limits and the event are
// handled in one place. A disabled axis keeps its offset, and a request that changes nothing after
// clamping emits nothing.
void ScrollView::SetScrollOffset(Vec2 offset) {
  const Vec2 limit = MaxScrollOffset();
  const Vec2 current = ScrollOffset();
  const Vec2 clamped{Horizontal ? std::clamp(offset.X, 0.0f, limit.X) : current.X,
                     Vertical ? std::clamp(offset.Y, 0.0f, limit.Y) : current.Y};
  if (clamped == current) return;
  content->SetAnchoredPosition({-clamped.X, -clamped.Y});
  OnScrolled.Emit(clamped);
}

Vec2 ScrollView::NormalizedPosition() const {
  const Vec2 limit = MaxScrollOffset();
  const Vec2 offset = ScrollOffset();
  // An axis that cannot scroll reports 0, which avoids dividing by zero.
  return {limit.X > 0 ? offset.X / limit.X : 0, limit.Y > 0 ? offset.Y / limit.Y : 0};
}

void ScrollView::SetNormalizedPosition(Vec2 position) {
  const Vec2 limit = MaxScrollOffset();
  SetScrollOffset({position.X * limit.X, position.Y * limit.Y});
}

void ScrollView::OnDragBegin(const PointerEvent&) {
  // OnDrag works from this offset and the whole distance since the press, not from small steps, so
  // clamping at an edge loses no movement when the pointer comes back.
  dragStartOffset = ScrollOffset();
}

void ScrollView::OnDrag(const PointerEvent& event) {
  const Vec2 scale = ScreenScale();
  const Vec2 moved = event.Position - event.PressPosition;
  // Content follows the pointer, so the offset moves the opposite way: from 100, a pointer 60
  // pixels further up at a scale of 2 gives 100 + 30 = 130.
  SetScrollOffset({dragStartOffset.X - moved.X / scale.X, dragStartOffset.Y - moved.Y / scale.Y});
}

// The wheel drives the vertical axis if it is enabled and the horizontal one only otherwise. With
// a positive WheelStep, a positive delta scrolls towards the start.
void ScrollView::OnScroll(float wheelDelta) {
  const Vec2 offset = ScrollOffset();
  if (Vertical)
    SetScrollOffset({offset.X, offset.Y - wheelDelta * WheelStep});
  else if (Horizontal)
    SetScrollOffset({offset.X - wheelDelta * WheelStep, offset.Y});
}

}  // namespace lattice::app::ui
