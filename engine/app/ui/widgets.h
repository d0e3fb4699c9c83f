// The interactive widgets: Selectable (colour states, interactable), Button, Toggle, Dropdown,
// TextInput and ScrollView. Each paints itself from the theme; a button's caption is a child Label.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/subscription.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/node.h"
#include "engine/app/ui/theme.h"

namespace lattice::app::ui {

enum class SelectionState : uint8_t { Normal, Highlighted, Pressed, Disabled };

// The base of the pointer-driven widgets: tracks hover and press, draws a panel in the state's colour.
class Selectable : public Node {
 public:
  explicit Selectable(std::string name);

  void SetInteractable(bool value);
  bool Interactable() const { return interactable; }
  SelectionState State() const;
  ColorStates& Colors() { return colors; }
  void SetColors(const ColorStates& value) { colors = value; }
  Color CurrentColor() const;
  PanelLook& Look() { return look; }
  bool IsPressed() const { return pressed; }

  bool WantsPointer() const override { return true; }
  void OnPointerDown(const PointerEvent& event) override;
  void OnPointerUp(const PointerEvent& event, bool inside) override;
  void OnPointerEnter() override { hovered = true; }
  void OnPointerExit() override { hovered = false; }
  void Paint(Painter& painter) override;

 protected:
  void OnDisable() override;
  ColorStates colors;
  PanelLook look;
  bool interactable = true;
  bool hovered = false;
  bool pressed = false;
};

// A button: OnClick fires on a release over it after a press on it, when interactable. Its caption is
// the child Label named "Text" (made by SetText).
class Button : public Selectable {
 public:
  explicit Button(std::string name = "Button", std::string_view caption = {});

  Signal<> OnClicked;
  Label& SetText(std::string_view caption);  // creates the "Text" label on first use
  Label* Caption() const { return caption; }
  std::string_view DisplayText() const override;

  void OnClick(const PointerEvent& event) override;

 private:
  Label* caption = nullptr;
};

// A switch: a click flips IsOn (when interactable) and emits OnValueChanged. Drawn as a pill track with
// a knob; a child Label "Text" may caption it.
class Toggle : public Selectable {
 public:
  explicit Toggle(std::string name = "Toggle", bool on = false);

  Signal<bool> OnValueChanged;
  bool IsOn() const { return on; }
  void SetIsOn(bool value, bool notify = true);

  void OnClick(const PointerEvent& event) override;
  void Paint(Painter& painter) override;
  void SetOnColor(Color color) { onColor = color; }

 private:
  bool on;
  Color onColor;
};

// A choice among options. A click opens the list (in the canvas's overlay layer) under the field;
// clicking an enabled option selects it, emits OnValueChanged and closes the list; a disabled option
// does nothing; a click outside closes it. The list's nodes are "<name>List/Option<index>".
class Dropdown : public Selectable {
 public:
  struct Option {
    std::string Text;
    bool Enabled = true;
  };

  explicit Dropdown(std::string name = "Dropdown");
  ~Dropdown() override;

  Signal<int> OnValueChanged;
  void SetOptions(std::vector<Option> options);
  const std::vector<Option>& Options() const { return options; }
  void SetOptionEnabled(size_t index, bool enabled);
  int Value() const { return value; }
  void SetValue(int index, bool notify = true);  // a disabled or out-of-range index is ignored
  bool IsOpen() const { return static_cast<bool>(list); }
  void Open();
  void Close();
  std::string_view DisplayText() const override;

  void OnClick(const PointerEvent& event) override;
  void Paint(Painter& painter) override;

 protected:
  void OnDisable() override;

 private:
  friend class DropdownList;
  void Pick(size_t index);

  std::vector<Option> options;
  int value = 0;
  Label* caption = nullptr;
  NodeRef<> list;
};

// A single-line text field. Selected by a press; while selected it appends typed text (InputState's
// text events, which carry IME results), Backspace deletes the last code point, Return submits
// (OnSubmit) and deselects. CharacterLimit cuts by code points (0: no limit), never inside one.
class TextInput : public Selectable {
 public:
  explicit TextInput(std::string name = "TextInput");

  Signal<const std::string&> OnValueChanged;
  Signal<const std::string&> OnSubmit;
  void SetText(std::string_view text);  // cut to the limit; does not notify
  const std::string& Text() const { return text; }
  void SetPlaceholder(std::string_view placeholder);
  void SetCharacterLimit(size_t codePoints);
  size_t CharacterLimit() const { return limit; }
  bool IsFocused() const { return focused; }
  std::string_view DisplayText() const override { return text; }
  // Appends UTF-8 text as if typed (the automation hook types this way).
  void Type(std::string_view utf8);
  void Backspace();

  bool TakesSelection() const override { return true; }
  void OnSelect() override;
  void OnDeselect() override;
  void OnSelectedInput(const InputState& input) override;
  void Paint(Painter& painter) override;

 protected:
  void OnFrame(const FrameClock& clock) override;  // the caret blinks on real time

 private:
  void Refresh();
  std::string text;
  std::string placeholder;
  size_t limit = 0;
  bool focused = false;
  double caretClock = 0;   // seconds since the field was selected or last typed in
  Label* shown = nullptr;  // child "Text": the text or the placeholder
};

// A scrolled area: children go into Content() (the child "Viewport/Content"), which is clipped to the
// viewport and moved by drags and the wheel, clamped to its size. The content's top left sits at the
// viewport's top left at scroll position 0; its AnchoredPosition is (-scrollX, -scrollY).
class ScrollView : public Image {
 public:
  explicit ScrollView(std::string name = "ScrollView");

  Node& Viewport() const { return *viewport; }
  Node& Content() const { return *content; }
  bool Horizontal = false;  // scrolls on x
  bool Vertical = true;     // scrolls on y
  float WheelStep = 120;    // reference units per wheel notch

  Signal<Vec2> OnScrolled;            // the new scroll offset
  Vec2 ScrollOffset() const;          // reference units, >= 0
  void SetScrollOffset(Vec2 offset);  // clamped to the content's extent
  Vec2 MaxScrollOffset() const;
  // 0..1 per axis (0 = start); 0 when the content fits.
  Vec2 NormalizedPosition() const;
  void SetNormalizedPosition(Vec2 position);

  bool WantsDrag() const override { return true; }
  void OnDragBegin(const PointerEvent& event) override;
  void OnDrag(const PointerEvent& event) override;
  void OnScroll(float wheelDelta) override;

 private:
  Node* viewport = nullptr;
  Node* content = nullptr;
  Vec2 dragStartOffset;
};

}  // namespace lattice::app::ui
