/*
 * Turns registered operations and fields into a tree of menu nodes, and moves a current node
 * through it as buttons are pressed. The registry has to be filled before a DebugMenu is built,
 * because the constructor walks its operations and fields once and attaches them by path. From
 * then on Update handles opening, closing and keys, while Press, GoBack, the paging calls and
 * SubmitParameters move currentParent and buttonIndex, the two values that decide what is shown.
 * Arguments, field values and generated choices all travel as text.
 */
#include "framework/services/debug/debug_menu.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "framework/data/singleton.h"

namespace Foundry::Proto {

using lattice::app::InputState;
using lattice::app::Key;
using lattice::app::MouseButton;
using lattice::app::PointerPhase;

DebugMenuAttribute::DebugMenuAttribute(std::string path, bool autoClose, bool autoHierarchyGoUp)
    : Path(std::move(path)), AutoClose(autoClose), AutoHierarchyGoUp(autoHierarchyGoUp) {}

DebugMenuAttribute DebugMenuAttribute::Options(std::string path, std::vector<std::string> options) {
  DebugMenuAttribute attribute(std::move(path));
  attribute.FieldOptions = std::move(options);
  return attribute;
}

// The generator is kept by name and looked up when the node is pressed, so it may be registered
// after this entry. With two or more parameters the menu first offers the parameters themselves as
// a page of choices.
DebugMenuAttribute DebugMenuAttribute::Selection(std::string path, std::string optionMethod,
                                                 std::vector<std::string> optionParameters) {
  DebugMenuAttribute attribute(std::move(path));
  attribute.GeneratesSelection = true;
  attribute.SelectionGeneratorMethodName = std::move(optionMethod);
  attribute.SelectionGeneratorMethodParameters = std::move(optionParameters);
  return attribute;
}

DebugMenuRegistry& DebugMenuRegistry::Global() {
  static DebugMenuRegistry registry;
  return registry;
}

// The operation is held by a shared pointer that menu nodes copy, so a menu already built can
// still run it after Clear.
void DebugMenuRegistry::AddOperation(DebugMenuAttribute attribute, DebugMenuOperation operation) {
  operations.push_back(
      {std::move(attribute), std::make_shared<const DebugMenuOperation>(std::move(operation))});
}

void DebugMenuRegistry::AddOperation(DebugMenuAttribute attribute, std::string declaringType,
                                     std::string name, std::function<void()> run) {
  DebugMenuOperation operation;
  operation.DeclaringType = std::move(declaringType);
  operation.Name = std::move(name);
  // Adapts a plain callback to the common signature: the arguments are ignored and the result is
  // empty text.
  operation.Invoke = [run = std::move(run)](const std::vector<std::string>&) {
    run();
    return std::string();
  };
  AddOperation(std::move(attribute), std::move(operation));
}

void DebugMenuRegistry::AddField(DebugMenuAttribute attribute, DebugMenuField field) {
  fields.push_back({std::move(attribute), std::make_shared<const DebugMenuField>(std::move(field))});
}

void DebugMenuRegistry::AddSelectionGenerator(DebugMenuSelectionGenerator generator) {
  generators.push_back(std::move(generator));
}

void DebugMenuRegistry::Clear() {
  operations.clear();
  fields.clear();
  generators.clear();
}

// Both the declaring type and the name must match, and the first match in registration order wins.
// The pointer refers to the registry's own element, so it must not be kept past Clear.
const DebugMenuSelectionGenerator* DebugMenuRegistry::FindGenerator(std::string_view declaringType,
                                                                    std::string_view name) const {
  for (const DebugMenuSelectionGenerator& generator : generators) {
    if (generator.DeclaringType == declaringType && generator.Name == name) return &generator;
  }
  return nullptr;
}

// Searches from the back, so among children of the same name the one added last is found.
DebugMenuItem* DebugMenuItem::FindLastChild(std::string_view name) {
  for (auto child = Children.rbegin(); child != Children.rend(); ++child) {
    if ((*child)->Name == name) return child->get();
  }
  return nullptr;
}

// A field's getter runs on each call, so the label follows the current value, as in "Speed: 2".
std::string DebugMenuItem::Label() const {
  if (Field && Field->Get) return Name + ": " + Field->Get();
  return Name;
}

// Checks typed text against the parameter's type and returns the text to pass on, or nullopt when
// it does not fit.
std::optional<std::string> ConvertDebugArgument(const DebugMenuParameter& parameter, std::string_view text) {
  switch (parameter.Type) {
    case DebugParameterType::Text:
      return std::string(text);
    case DebugParameterType::Integer: {
      int64_t value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      // The whole text has to be a number that fits in 64 bits: "007" becomes "7", while "5x", "
      // 5" and an empty text are refused.
      if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
      return std::to_string(value);
    }
    case DebugParameterType::Number: {
      // strtod needs a terminated string, which a string_view does not promise, hence the copy.
      // The text is returned as typed, so "1.50" stays "1.50".
      const std::string copy(text);
      char* end = nullptr;
      const double value = std::strtod(copy.c_str(), &end);
      if (copy.empty() || end != copy.c_str() + copy.size()) return std::nullopt;
      (void)value;
      return copy;
    }
    case DebugParameterType::Boolean:
      if (text == "true" || text == "True" || text == "1") return std::string("true");
      if (text == "false" || text == "False" || text == "0") return std::string("false");
      return std::nullopt;
    case DebugParameterType::Enumeration:
      // Empty input means the first name, which is also what the page's drop-down displays before
      // a choice is made.
      if (text.empty() && !parameter.EnumerationNames.empty()) return parameter.EnumerationNames.front();
      for (const std::string& name : parameter.EnumerationNames) {
        if (name == text) return name;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// Splits a path at slashes and drops empty parts, so "/A//B/" gives "A" and "B". The views point
// into the path given, which must outlive them.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) segments.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

}  // namespace

DebugMenu::DebugMenu(const DebugMenuRegistry& source, Hooks menuHooks)
    : registry(source), hooks(std::move(menuHooks)) {
  root.Name = "Debug";
  // Operations are attached before fields, so when both claim one path the operation keeps it and
  // the field is reported as not attached.
  for (const auto& entry : registry.Operations())
    Attach(entry.Attribute, entry.Operation, nullptr);
  for (const auto& entry : registry.Fields())
    Attach(entry.Attribute, nullptr, entry.Field);
  instance = this;
  ++live;
}

DebugMenu::~DebugMenu() {
  // An open menu has switched the interface's dispatch off; it is switched back on here so that it
  // does not stay off once the menu is gone.
  if (isOpen && hooks.SetInterfaceDispatch) hooks.SetInterfaceDispatch(true);
  // A newer menu may have taken over the instance pointer, in which case it is left alone.
  if (instance == this) instance = nullptr;
  --live;
}

// The menu is handed to DontDestroyOnLoad, which owns it; the caller gets a plain pointer, or null
// when the menu is not active.
DebugMenu* DebugMenu::Create(bool active, const DebugMenuRegistry& registry, Hooks hooks) {
  if (!active) return nullptr;
  return &DontDestroyOnLoad::Keep(std::make_unique<DebugMenu>(registry, std::move(hooks)), true);
}

// Walks the path from the root, reusing nodes that exist and creating the rest. After "A/B",
// attaching "A/C" reuses A and creates C under it.
void DebugMenu::Attach(const DebugMenuAttribute& attribute,
                       std::shared_ptr<const DebugMenuOperation> operation,
                       std::shared_ptr<const DebugMenuField> field) {
  DebugMenuItem* at = &root;
  DebugMenuItem* created = nullptr;
  for (std::string_view segment : Segments(attribute.Path)) {
    if (DebugMenuItem* existing = at->FindLastChild(segment)) {
      at = existing;
      continue;
    }
    auto child = std::make_unique<DebugMenuItem>();
    child->Name = std::string(segment);
    child->Parent = at;
    // Nodes created on the way also get this attribute, but the operation or field goes to the
    // last one alone.
    child->Attribute = attribute;
    created = child.get();
    at->Children.push_back(std::move(child));
    at = created;
  }
  // Nothing was created when the full path already exists or has no segments, so the first entry
  // at a path keeps it.
  if (created == nullptr || created != at) {
    spdlog::warn("debug menu: '{}' is taken; this entry is not attached", attribute.Path);
    return;
  }
  created->Operation = std::move(operation);
  created->Field = std::move(field);
}

// True for the open key, for both mouse buttons held together, or for exactly three resting
// fingers. A fourth finger or one that moves rules the touch gesture out.
bool DebugMenu::IsOpenGesture(const InputState& input) const {
  if (input.KeyDown(OpenKeycode)) return true;
  if (input.MouseHeld(MouseButton::Left) && input.MouseHeld(MouseButton::Right)) return true;
  int touches = 0;
  bool allStationary = true;
  for (const lattice::app::Pointer& pointer : input.Pointers()) {
    // The mouse is listed among the pointers too and must not count as a finger.
    if (pointer.Id == InputState::MOUSE_POINTER_ID) continue;
    if (pointer.Phase == PointerPhase::Ended || pointer.Phase == PointerPhase::Cancelled) continue;
    ++touches;
    if (pointer.Phase != PointerPhase::Stationary) allStationary = false;
  }
  return touches == 3 && allStationary;
}

// Returns true while the menu is open and for CLOSING_SECONDS after it closes, so a caller can
// hold back its own input during that time.
bool DebugMenu::Update(const InputState& input, double now) {
  // Close takes no time argument and can be called while drawing, so it uses the time stored here.
  lastNow = now;
  // The delay is checked before the gesture, so the menu can open again in the very call in which
  // the delay ends. Until then a gesture still being held does not reopen it.
  if (!isOpen && openOrClosing && closedAt && now - *closedAt >= CLOSING_SECONDS) {
    openOrClosing = false;
    closedAt.reset();
  }
  if (!isOpen) {
    if (!openOrClosing && IsOpenGesture(input)) Open();
  } else if (input.KeyDown(Key::Escape)) {
    Close();
  } else if (input.KeyDown(Key::Backspace) && !HasParameterInputs()) {
    GoBack();  // on a page of inputs Backspace edits the text
  }
  return openOrClosing;
}

bool DebugMenu::HasParameterInputs() const {
  return ShowsFullPage() && currentParent->Operation && !currentParent->Operation->Parameters.empty();
}

// Starts at the root and the first button each time, whatever page was showing at the last close.
void DebugMenu::Open() {
  isOpen = true;
  openOrClosing = true;
  closedAt.reset();
  if (hooks.SetInterfaceDispatch) hooks.SetInterfaceDispatch(false);
  currentParent = &root;
  buttonIndex = 0;
  OnOpened.Emit();
}

void DebugMenu::Close() {
  // A second call must not restart the closing delay or send the dispatch hook again.
  if (!isOpen) return;
  isOpen = false;
  if (hooks.SetInterfaceDispatch) hooks.SetInterfaceDispatch(true);
  closedAt = lastNow;  // openOrClosing clears CLOSING_SECONDS later
}

// Going back from the root closes the menu. Otherwise the parent opens from its first button,
// since OpenNode resets the index.
void DebugMenu::GoBack() {
  if (currentParent == &root || currentParent->Parent == nullptr) {
    Close();
    return;
  }
  OpenNode(*currentParent->Parent);
}

// Moves by one column and not by the whole screenful, so neighbouring pages overlap. The index
// stops at 0.
void DebugMenu::PageUp() {
  buttonIndex = std::max(0, buttonIndex - NumberButtonsPerPage);
}

// With 21 buttons on show, 7 per column and 25 children, index 0 allows a step because 21 < 25.
// Index 7 does not, because 28 is past the end.
bool DebugMenu::CanPageDown() const {
  return buttonIndex + BUTTONS_PER_PAGE < static_cast<int>(currentParent->Children.size());
}

void DebugMenu::PageDown() {
  if (CanPageDown()) buttonIndex += NumberButtonsPerPage;
}

// The pointers hold until the tree changes, which a press can cause by filling or clearing a
// node's children.
std::vector<DebugMenuItem*> DebugMenu::VisibleChildren() const {
  std::vector<DebugMenuItem*> shown;
  const auto& children = currentParent->Children;
  for (size_t i = static_cast<size_t>(buttonIndex); i < children.size() && shown.size() < BUTTONS_PER_PAGE;
       ++i)
    shown.push_back(children[i].get());
  return shown;
}

// Collects names from the current node up to the root and joins them in reverse, giving for
// example "Debug > A > B".
std::string DebugMenu::Title() const {
  std::vector<const DebugMenuItem*> chain;
  for (const DebugMenuItem* node = currentParent; node != nullptr; node = node->Parent)
    chain.push_back(node);
  std::string title;
  for (auto node = chain.rbegin(); node != chain.rend(); ++node) {
    if (!title.empty()) title += " > ";
    title += (*node)->Name;
  }
  return title;
}

// Runs the operation on each call. The page calls this whenever it is drawn, so a text operation
// without parameters has to be cheap and repeatable.
std::string DebugMenu::PageText() const {
  const auto& operation = currentParent->Operation;
  if (!operation || !operation->ReturnsText || !operation->Parameters.empty() || !operation->Invoke)
    return {};
  return operation->Invoke({});
}

void DebugMenu::OpenNode(DebugMenuItem& node) {
  currentParent = &node;
  buttonIndex = 0;
}

// AutoClose takes precedence over going up; with neither set the current page stays.
void DebugMenu::AfterOperation(DebugMenuItem& node) {
  const DebugMenuAttribute attribute = node.Attribute.value_or(DebugMenuAttribute());
  if (attribute.AutoClose) {
    Close();
  } else if (attribute.AutoHierarchyGoUp) {
    // Goes to the page above the one that held the button: after "A/B/C" page A is shown. A node
    // too near the top for that leads to the root.
    DebugMenuItem* grandparent =
        node.Parent != nullptr && node.Parent->Parent != nullptr ? node.Parent->Parent : &root;
    OpenNode(*grandparent);
  }
}

// The order of the tests matters: children come first, then selection generation, then the
// operation, then the field. A generated choice has none of these and falls through to
// ProcessSelection.
void DebugMenu::Press(DebugMenuItem& child) {
  if (!child.Children.empty()) {
    OpenNode(child);
    return;
  }
  if (child.Attribute && child.Attribute->GeneratesSelection) {
    GenerateSelection(child);
    return;
  }
  if (const auto& operation = child.Operation) {
    if (operation->ReturnsText || !operation->Parameters.empty()) {
      // Inputs start empty, one per parameter, so text typed on an earlier page does not carry
      // over.
      parameterInputs.assign(operation->Parameters.size(), std::string());
      OpenNode(child);
      return;
    }
    if (operation->Invoke) operation->Invoke({});
    AfterOperation(child);
    return;
  }
  if (const auto& field = child.Field) {
    if (field->IsBoolean) {
      field->Set(field->Get() == "true" ? "false" : "true");
    } else if (!child.Attribute->FieldOptions.empty()) {
      const auto& options = child.Attribute->FieldOptions;
      const auto match = std::find(options.begin(), options.end(), field->Get());
      // Steps to the next option and wraps round. With options 1, 2 and 4 the value 2 becomes 4,
      // and 4 becomes 1; a value not in the list also becomes 1.
      const bool wraps = match == options.end() || match + 1 == options.end();
      field->Set(wraps ? options.front() : *(match + 1));
    }
    return;
  }
  ProcessSelection(child);
}

// Fills the node with choices and opens it. With at most one parameter the choices are the
// generator's texts; with more they are the parameters.
void DebugMenu::GenerateSelection(DebugMenuItem& node) {
  node.Children.clear();
  const DebugMenuAttribute& attribute = *node.Attribute;
  const std::string declaringType = node.Operation ? node.Operation->DeclaringType
                                    : node.Field   ? node.Field->DeclaringType
                                                   : std::string();
  const DebugMenuSelectionGenerator* generator =
      registry.FindGenerator(declaringType, attribute.SelectionGeneratorMethodName);
  const auto& parameters = attribute.SelectionGeneratorMethodParameters;
  if (generator == nullptr) {
    spdlog::warn("debug menu: no selection generator '{}' on {}", attribute.SelectionGeneratorMethodName,
                 declaringType);
  } else if (parameters.size() <= 1) {
    if (auto texts = generator->Invoke(parameters)) {
      for (std::string& text : *texts) {
        auto choice = std::make_unique<DebugMenuItem>();
        choice->Name = std::move(text);
        choice->Parent = &node;
        node.Children.push_back(std::move(choice));
      }
    }
  } else {
    for (const std::string& parameter : parameters) {
      auto choice = std::make_unique<DebugMenuItem>();
      choice->Name = parameter;
      choice->Parent = &node;
      // This intermediate choice carries the operation or field along, so ProcessSelection finds
      // it on the parent of the text finally picked.
      choice->Operation = node.Operation;
      choice->Field = node.Field;
      DebugMenuAttribute copy = attribute;
      // Reduced to one parameter, so pressing this choice takes the other branch and calls the
      // generator with it.
      copy.SelectionGeneratorMethodParameters = {parameter};
      choice->Attribute = std::move(copy);
      node.Children.push_back(std::move(choice));
    }
  }
  OpenNode(node);
}

// Hands the chosen text to the operation or field on the parent. An operation closes the menu; a
// field returns to the page above.
void DebugMenu::ProcessSelection(DebugMenuItem& choice) {
  DebugMenuItem* parent = choice.Parent;
  if (parent == nullptr) return;
  const std::string value = choice.Name;  // the node goes with its parent's children
  if (parent->Operation) {
    if (parent->Operation->Invoke) parent->Operation->Invoke({value});
    parent->Children.clear();
    Close();
    return;
  }
  if (parent->Field) {
    parent->Field->Set(value);
    DebugMenuItem* grandparent = parent->Parent != nullptr ? parent->Parent : &root;
    parent->Children.clear();
    OpenNode(*grandparent);
    return;
  }
  spdlog::warn("Can't process selection");
  parent->Children.clear();
}

// Converts all inputs before running anything, so one bad value means the operation is not called
// and the page stays open for correction.
bool DebugMenu::SubmitParameters() {
  DebugMenuItem& node = *currentParent;
  const auto& operation = node.Operation;
  if (!operation || !operation->Invoke) return false;
  std::vector<std::string> arguments;
  for (size_t i = 0; i < operation->Parameters.size(); ++i) {
    const DebugMenuParameter& parameter = operation->Parameters[i];
    // A missing input counts as empty, which suits text and enumerations but is refused for
    // numbers and booleans.
    const std::string input = i < parameterInputs.size() ? parameterInputs[i] : std::string();
    auto converted = ConvertDebugArgument(parameter, input);
    if (!converted) {
      spdlog::warn("debug menu: '{}' is not a value for {} of {}", input, parameter.Name, node.Name);
      return false;
    }
    arguments.push_back(std::move(*converted));
  }
  operation->Invoke(arguments);
  AfterOperation(node);
  return true;
}

}  // namespace Foundry::Proto
