// The automation hook: what tests and tools use to drive the UI the way a player does. Nodes are found
// by their path of names below the canvas ("MainMenuView/Play"); clicks are injected as pointer down and
// up at the node's centre through the InputState, so they take the same dispatch path as a finger.
//
// A click spans frames: ClickDown injects the press, the app runs a frame, ClickUp injects the release,
// the app runs another. The app loop's automation (which owns frame stepping and screenshots) wraps this
// as Click(path) = ClickDown, step, ClickUp, step.
//
// Node-name conventions (a contract that scripts rely on): a screen's root is named after its class
// ("MainMenuView"); a node after the field that holds it ("SetNameView/inputField"); a button after its
// handler without the "Clicked" suffix ("MainMenuView/Play" for PlayClicked); list items after their id
// ("CharacterSelectionView/Items/RedBlob"); a button's caption is "Text".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/input_state.h"
#include "engine/app/ui/canvas.h"

namespace lattice::app::ui {

class Automation {
 public:
  // The pointer id injected clicks use (apart from real touches and the mouse).
  static constexpr int64_t AUTOMATION_POINTER_ID = 1'000'000;

  Automation(Canvas& target, InputState& injectInto) : canvas(target), input(injectInto) {}

  Node* Find(std::string_view path) const;  // below the canvas (and its overlay layer), or null
  bool Exists(std::string_view path) const { return Find(path) != nullptr; }
  // Active in hierarchy, on screen and not fully transparent.
  bool IsVisible(std::string_view path) const;
  std::optional<Rect> ScreenRect(std::string_view path) const;       // null if not found
  std::optional<std::string> ReadText(std::string_view path) const;  // a label's, button's or input's

  // The press and the release of a click at the node's centre; false (and nothing injected) if the node
  // is missing or not visible. ClickUp releases at the same point ClickDown pressed.
  bool ClickDown(std::string_view path);
  bool ClickUp();
  // Touches at any point (the on-screen joystick, drags).
  void TouchDown(int64_t id, Vec2 position) { input.InjectPointerDown(id, position); }
  void TouchMove(int64_t id, Vec2 position) { input.InjectPointerMove(id, position); }
  void TouchUp(int64_t id, Vec2 position) { input.InjectPointerUp(id, position); }
  // Types into a text input: selects it and appends the text (as typed text events would); false if the
  // node is not a visible TextInput.
  bool Type(std::string_view path, std::string_view utf8);

  // Top-level named nodes under the canvas that are visible (the screens being shown), in paint order.
  std::vector<std::string> VisibleScreens() const;

 private:
  Canvas& canvas;
  InputState& input;
  std::optional<Vec2> pressedAt;
};

}  // namespace lattice::app::ui
