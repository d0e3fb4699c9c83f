/*
 * Drives the interface by node path: it looks nodes up, reports their state, and injects pointer
 * input or typed text. Path lookups go through Find, and a missing node gives false or an empty
 * optional. A click takes two calls, ClickDown then ClickUp, joined by pressedAt, which holds a
 * point only while a press is out.
 */
#include "engine/app/ui/automation.h"

#include "engine/app/ui/widgets.h"

namespace lattice::app::ui {

Node* Automation::Find(std::string_view path) const {
  if (Node* node = canvas.FindPath(path)) return node;
  return canvas.OverlayLayer().FindPath(path);
}

bool Automation::IsVisible(std::string_view path) const {
  const Node* node = Find(path);
  return node != nullptr && node->IsVisible();
}

std::optional<Rect> Automation::ScreenRect(std::string_view path) const {
  const Node* node = Find(path);
  if (node == nullptr) return std::nullopt;
  return node->ScreenRect();
}

std::optional<std::string> Automation::ReadText(std::string_view path) const {
  const Node* node = Find(path);
  if (node == nullptr) return std::nullopt;
  return std::string(node->DisplayText());
}

bool Automation::ClickDown(std::string_view path) {
  const Node* node = Find(path);
  if (node == nullptr || !node->IsVisible()) return false;
  const Vec2 centre = node->ScreenRect().Center();
  input.InjectPointerDown(AUTOMATION_POINTER_ID, centre);
  // The release reuses this point, so it lands where the press did even if the node has since
  // moved or gone.
  pressedAt = centre;
  return true;
}

bool Automation::ClickUp() {
  if (!pressedAt) return false;
  input.InjectPointerUp(AUTOMATION_POINTER_ID, *pressedAt);
  pressedAt.reset();
  return true;
}

bool Automation::Type(std::string_view path, std::string_view utf8) {
  // A missing node and a node of another type both end up as null here.
  auto* field = dynamic_cast<TextInput*>(Find(path));
  if (field == nullptr || !field->IsVisible()) return false;
  canvas.Select(field);
  field->Type(utf8);
  return true;
}

std::vector<std::string> Automation::VisibleScreens() const {
  std::vector<std::string> names;
  for (size_t i = 0; i < canvas.ChildCount(); ++i) {
    const Node& child = canvas.Child(i);
    if (&child == &canvas.OverlayLayer() || child.Name().empty()) continue;
    if (child.IsVisible()) names.push_back(child.Name());
  }
  return names;
}

}  // namespace lattice::app::ui
