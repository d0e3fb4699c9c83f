/*
 * Draws the overlays in immediate mode: each call reads the current state of the menu, profiler or
 * console and submits widgets or shapes for this frame. Presses act at once by calling back into
 * the menu or setting a console flag, so state can change halfway through a draw. The functions
 * must run between the start and end of an ImGui frame, and their style and font pushes have to be
 * matched by pops on each path.
 */
#include "framework/services/debug/debug_overlay_view.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/services/debug/debug_menu.h"
#include "framework/services/debug/hud_profiler.h"
#include "framework/services/debug/log_console.h"

namespace Foundry::Proto {

namespace {

// Panes have no title bar, scrollbar or resizing, so long content needs a child window that
// scrolls by itself.
constexpr ImGuiWindowFlags PANE = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                  ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                  ImGuiWindowFlags_NoBringToFrontOnFocus;

// Components are red, green, blue and opacity from 0 to 1; at 0.93 a little of the picture behind
// shows through.
const ImVec4 BACKDROP{0.06f, 0.08f, 0.16f, 0.93f};
const ImVec4 BUTTON{0.20f, 0.42f, 0.86f, 1.0f};
const ImVec4 BUTTON_HOVERED{0.28f, 0.52f, 0.96f, 1.0f};
const ImVec4 BUTTON_ACTIVE{0.14f, 0.32f, 0.70f, 1.0f};
const ImVec4 NAVIGATION{0.22f, 0.25f, 0.36f, 1.0f};
const ImVec4 DISABLED{0.16f, 0.18f, 0.26f, 1.0f};
const ImVec4 TITLE{1.0f, 0.84f, 0.30f, 1.0f};

// Draw lists take packed colours, unlike the style calls, which take ImVec4.
ImU32 Colour(float r, float g, float b, float a = 1.0f) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, a));
}

// A rounded button in the given colours; true when pressed.
bool MenuButton(const char* label, ImVec2 size, const ImVec4& colour, bool enabled = true) {
  // A disabled button is still submitted, so the layout does not shift. It has one colour in all
  // three states, and its press is discarded.
  ImGui::PushStyleColor(ImGuiCol_Button, enabled ? colour : DISABLED);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, enabled ? BUTTON_HOVERED : DISABLED);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, enabled ? BUTTON_ACTIVE : DISABLED);
  const bool pressed = ImGui::Button(label, size) && enabled;
  ImGui::PopStyleColor(3);
  return pressed;
}

// The largest loaded font no larger than `preferred` in which `text` fits `width` (else the smallest).
ImFont* FittingFont(const std::string& text, ImFont* preferred, float width) {
  // For example, with sizes 14, 20, 27, 34 and 40 and 34 preferred, 40 is skipped. If the text is
  // too wide at 34 and 27 but fits at 20, the result is 20.
  ImFont* best = nullptr;
  ImFont* smallest = preferred;
  for (ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    if (font->FontSize < smallest->FontSize) smallest = font;
    if (font->FontSize > preferred->FontSize) continue;
    if (font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, text.c_str()).x > width) continue;
    if (best == nullptr || font->FontSize > best->FontSize) best = font;
  }
  return best != nullptr ? best : smallest;
}

// Shows a node without children in one of three ways: a notice, the text an operation returns, or
// a form with one input per parameter and a button to run it.
void DrawFullPage(DebugMenu& menu, float width, float buttonHeight) {
  DebugMenuItem& node = menu.Current();
  const auto& operation = node.Operation;
  // Reached for example at the root of a menu with no entries.
  if (!operation) {
    ImGui::TextWrapped("Nothing to show here.");
    return;
  }
  if (operation->ReturnsText && operation->Parameters.empty()) {
    // The text stays at 14 up to a button height of 80 and grows from there: a height of 120 asks
    // for 21, which picks the nearest loaded size.
    ImGui::PushFont(DebugFontNear(14 * std::max(1.0f, buttonHeight / 80.0f)));
    // A height of 0 takes the rest of the pane, and the child scrolls when the text is longer.
    ImGui::BeginChild("page", ImVec2(width, 0), true);
    // This runs the operation again on each frame the page is shown.
    const std::string text = menu.PageText();
    ImGui::PushTextWrapPos(0);
    // Unformatted output keeps percent signs in the text from being read as format codes.
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    ImGui::PopFont();
    return;
  }
  auto& inputs = menu.ParameterInputs();
  // Guarantees an input for each index used below, and keeps what has already been typed.
  inputs.resize(operation->Parameters.size());
  for (size_t i = 0; i < operation->Parameters.size(); ++i) {
    const DebugMenuParameter& parameter = operation->Parameters[i];
    // The inputs share the label "##value"; the pushed index gives each its own identity, without
    // which they would clash.
    ImGui::PushID(static_cast<int>(i));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(parameter.Name.c_str());
    ImGui::SameLine(std::max(200.0f, width * 0.2f));
    ImGui::SetNextItemWidth(std::max(600.0f, width * 0.5f));
    if (parameter.Type == DebugParameterType::Enumeration) {
      // The first name is displayed while the input itself is still empty; on submission the empty
      // text converts to that same name.
      const std::string shown = inputs[i].empty() && !parameter.EnumerationNames.empty()
                                    ? parameter.EnumerationNames.front()
                                    : inputs[i];
      if (ImGui::BeginCombo("##value", shown.c_str())) {
        for (const std::string& name : parameter.EnumerationNames) {
          if (ImGui::Selectable(name.c_str(), name == shown)) inputs[i] = name;
        }
        ImGui::EndCombo();
      }
    } else {
      ImGui::InputText("##value", &inputs[i]);
    }
    ImGui::PopID();
  }
  ImGui::Spacing();
  // Comes after the inputs, so this frame's edits are included. A successful submit may move the
  // menu to another node, so nothing after it uses this one.
  if (MenuButton(node.Name.c_str(), ImVec2(std::max(300.0f, width * 0.3f), buttonHeight), BUTTON))
    menu.SubmitParameters();
}

}  // namespace

// On a tie the earlier font stays: 17 lies equally far from 14 and 20, and 14 wins if it was
// loaded first. With no fonts loaded the current one is returned.
ImFont* DebugFontNear(float pixels) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImFont* best = nullptr;
  for (ImFont* font : atlas->Fonts) {
    if (best == nullptr || std::fabs(font->FontSize - pixels) < std::fabs(best->FontSize - pixels))
      best = font;
  }
  return best != nullptr ? best : ImGui::GetFont();
}

void DrawDebugMenu(DebugMenu& menu, float width, float height) {
  if (!menu.IsOpen()) return;
  // Sizes follow the screen: at 1920 by 1080 a button is 120 high and the navigation column 192
  // wide.
  const float buttonHeight = height / 9.0f;
  const float columnWidth = width / 10.0f;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(width, height));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, BACKDROP);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, buttonHeight * 0.22f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, std::max(4.0f, height * 0.008f)));
  // This is the largest font a button label may use; at a button height of 120 it asks for 38.4.
  ImGui::PushFont(DebugFontNear(std::clamp(buttonHeight * 0.32f, 14.0f, 40.0f)));
  ImGui::Begin("Debug Menu", nullptr, PANE);

  // The navigation column.
  ImGui::BeginGroup();
  const float navigationWidth = columnWidth - 16;
  // Decided before the button is drawn, so label and action agree even though the press changes
  // the current node.
  const bool atRoot = &menu.Current() == &menu.Root();
  if (MenuButton(atRoot ? "X" : "<", ImVec2(navigationWidth, buttonHeight), NAVIGATION)) {
    if (atRoot) {
      menu.Close();
    } else {
      menu.GoBack();
    }
  }
  // Paging happens before the children are fetched below, so the new page appears in this same
  // frame.
  if (MenuButton("^", ImVec2(navigationWidth, buttonHeight), NAVIGATION, menu.ButtonIndex() > 0))
    menu.PageUp();
  if (MenuButton("v", ImVec2(navigationWidth, buttonHeight), NAVIGATION, menu.CanPageDown())) menu.PageDown();
  ImGui::EndGroup();

  // The page.
  const float pageWidth = width * 0.88f;
  // Places the page to the right of the navigation column, level with its top.
  ImGui::SetCursorPos(ImVec2(columnWidth + 10, 8));
  ImGui::BeginGroup();
  ImGui::PushStyleColor(ImGuiCol_Text, TITLE);
  ImGui::TextUnformatted(menu.Title().c_str());
  ImGui::PopStyleColor();
  ImGui::Spacing();
  if (menu.ShowsFullPage()) {
    DrawFullPage(menu, pageWidth, buttonHeight);
  } else {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // The gaps between columns are taken off first, so three columns lose two gaps and together
    // fill the page width.
    const float buttonWidth =
        (pageWidth - spacing * (DebugMenu::numberColumns - 1)) / DebugMenu::numberColumns;
    const ImVec2 origin = ImGui::GetCursorPos();
    const float rowStep = buttonHeight + ImGui::GetStyle().ItemSpacing.y;
    const std::vector<DebugMenuItem*> shown = menu.VisibleChildren();
    for (size_t i = 0; i < shown.size(); ++i) {
      // Buttons run down a column before starting the next: with 7 per column, button 9 lands in
      // column 1, row 2, counting from 0.
      const auto column = static_cast<float>(i / DebugMenu::NumberButtonsPerPage);
      const auto row = static_cast<float>(i % DebugMenu::NumberButtonsPerPage);
      ImGui::SetCursorPos(ImVec2(origin.x + column * (buttonWidth + spacing), origin.y + row * rowStep));
      const std::string text = shown[i]->Label();
      // The part after "##" is not displayed. It keeps buttons with equal labels apart, and the
      // font is fitted to the text without it.
      const std::string label = text + "##" + std::to_string(i);
      ImFont* font = FittingFont(text, ImGui::GetFont(), buttonWidth - 16);
      ImGui::PushFont(font);
      const bool pressed = MenuButton(label.c_str(), ImVec2(buttonWidth, buttonHeight), BUTTON);
      ImGui::PopFont();
      if (pressed) {
        menu.Press(*shown[i]);
        break;  // the press may have replaced the children on show
      }
    }
  }
  ImGui::EndGroup();
  ImGui::End();
  // Undoes the pushes made before the window began: one font, three style variables and one
  // colour.
  ImGui::PopFont();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
}

void DrawProfilerOverlay(const HudProfiler& profiler, float width, float height) {
  const int64_t frame = profiler.Shown(ProfilerStage::FrameLoop);
  // Before a first value there is nothing to show, and the frame time is the divisor for the
  // shares below.
  if (frame <= 0) return;
  // Measurements are for a shorter side of 1080 and shrink with it, but not below half size.
  const float scale = std::max(0.5f, std::min(width, height) / 1080.0f);
  ImDrawList* draw = ImGui::GetBackgroundDrawList();  // under the menu and the console

  // The frame time, centred across the top.
  char text[32];
  // Nanoseconds become milliseconds: 16700000 prints as "16.7 ms".
  std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(frame) / 1e6);
  ImFont* large = DebugFontNear(40 * scale);
  const ImVec2 textSize = large->CalcTextSizeA(large->FontSize, FLT_MAX, 0, text);
  draw->AddRectFilled(ImVec2(width / 2 - textSize.x / 2 - 16 * scale, 0),
                      ImVec2(width / 2 + textSize.x / 2 + 16 * scale, 50 * scale), Colour(0, 0, 0, 0.55f),
                      12 * scale, ImDrawFlags_RoundCornersBottom);
  draw->AddText(large, large->FontSize, ImVec2(width / 2 - textSize.x / 2, (50 * scale - textSize.y) / 2),
                Colour(1, 1, 1), text);

  // The sections, each as wide as its share of the frame; the legend above them.
  const auto sections = profiler.Sections();
  // The left edge of the next section, moved on by each section's width so that they sit side by
  // side.
  float x = 0;
  const float barTop = 95 * scale;
  const float barHeight = 50 * scale;
  const float legendTop = 50 * scale;
  const float legendHeight = 35 * scale;
  const float margin = width * 0.1f;
  // The legend slots are equal, whatever the shares: a width of 1920 leaves 1536 between the
  // margins, or 256 for each of six sections.
  const float slot = (width - 2 * margin) / static_cast<float>(sections.size());
  ImFont* legend = DebugFontNear(20 * scale);
  for (size_t i = 0; i < sections.size(); ++i) {
    const auto& section = sections[i];
    const float share = static_cast<float>(section.Nanoseconds) / static_cast<float>(frame);
    // A section of 4 ms in a 16 ms frame takes a quarter of the width. A negative time is clamped
    // to nothing, so it cannot pull later sections back.
    const float w = std::clamp(share, 0.0f, 1.0f) * width;
    const ImU32 colour = Colour(section.Red, section.Green, section.Blue, 0.85f);
    if (w > 0)
      draw->AddRectFilled(ImVec2(x, barTop), ImVec2(std::min(width, x + w), barTop + barHeight), colour);
    x += w;
    const float left = margin + slot * static_cast<float>(i);
    draw->AddRectFilled(ImVec2(left + 2, legendTop), ImVec2(left + slot - 2, legendTop + legendHeight),
                        colour, 6 * scale);
    const std::string name(section.Name);
    const ImVec2 size = legend->CalcTextSizeA(legend->FontSize, FLT_MAX, 0, name.c_str());
    draw->AddText(legend, legend->FontSize,
                  ImVec2(left + (slot - size.x) / 2, legendTop + (legendHeight - size.y) / 2),
                  Colour(1, 1, 1), name.c_str());
  }
  // Rendering past the world, and presenting.
  const float green = profiler.RenderShare() * width;
  // This bar starts again at the left edge, 10 scaled pixels below the sections, and does not
  // continue them.
  if (green > 0)
    draw->AddRectFilled(ImVec2(0, 155 * scale), ImVec2(green, 205 * scale), Colour(0.1f, 0.8f, 0.2f, 0.75f));
}

// Draws either the tab or the open list. A press sets Expanded after that choice was made, so the
// other form appears on the next frame.
void DrawLogConsole(LogConsole& console, float width, float height) {
  if (!console.Visible) return;
  const float scale = std::max(0.6f, std::min(width, height) / 1080.0f);
  ImGui::PushFont(DebugFontNear(20 * scale));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 10 * scale);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12 * scale);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  const size_t warnings = console.Warnings();
  const size_t errors = console.Errors();
  char label[64];
  // Errors hide warnings: 2 errors and 5 warnings read "Log: 2 errors".
  if (errors > 0) {
    std::snprintf(label, sizeof label, "Log: %zu error%s", errors, errors == 1 ? "" : "s");
  } else if (warnings > 0) {
    std::snprintf(label, sizeof label, "Log: %zu warning%s", warnings, warnings == 1 ? "" : "s");
  } else {
    std::snprintf(label, sizeof label, "Log");
  }
  if (!console.Expanded) {
    // Bottom centre: the corners hold the joystick and the buttons.
    ImGui::SetNextWindowPos(ImVec2(width / 2, height - 4 * scale), ImGuiCond_Always, ImVec2(0.5f, 1));
    // The window itself is invisible, so the tab is just its button. The pivot keeps the bottom
    // centre fixed while the window resizes to the label.
    ImGui::SetNextWindowBgAlpha(0.0f);
    ImGui::Begin("Log tab", nullptr, PANE | ImGuiWindowFlags_AlwaysAutoResize);
    const ImVec4 tint = errors > 0     ? ImVec4(0.75f, 0.18f, 0.2f, 0.85f)
                        : warnings > 0 ? ImVec4(0.78f, 0.55f, 0.1f, 0.85f)
                                       : ImVec4(0.1f, 0.12f, 0.2f, 0.7f);
    // The tint applies at rest; hovering and pressing use the common button colours.
    if (MenuButton(label, ImVec2(0, 0), tint)) console.Expanded = true;
    ImGui::End();
  } else {
    ImGui::SetNextWindowPos(ImVec2(width / 2, height - 4 * scale), ImGuiCond_Always, ImVec2(0.5f, 1));
    ImGui::SetNextWindowSize(ImVec2(width * 0.6f, height * 0.45f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, BACKDROP);
    ImGui::Begin("Log", nullptr, PANE);
    if (MenuButton("Close", ImVec2(0, 0), NAVIGATION)) console.Expanded = false;
    ImGui::SameLine();
    ImGui::TextUnformatted(label);
    // A child of its own lets the lines scroll while the close button and the count stay in place.
    ImGui::BeginChild("lines", ImVec2(0, 0), false);
    for (const lattice::LogLine& line : console.Lines()) {
      const ImVec4 colour = line.Level == "error"     ? ImVec4(1.0f, 0.45f, 0.45f, 1)
                            : line.Level == "warning" ? ImVec4(1.0f, 0.8f, 0.35f, 1)
                                                      : ImVec4(0.9f, 0.92f, 1.0f, 1);
      ImGui::PushStyleColor(ImGuiCol_Text, colour);
      // The message is passed as an argument and not as the format, since log text may contain
      // percent signs.
      ImGui::TextWrapped("%s", line.Message.c_str());
      ImGui::PopStyleColor();
    }
    // Follows new lines only when the list is already at its end, so scrolling up to read is not
    // interrupted.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    ImGui::End();
    ImGui::PopStyleColor();
  }
  // Both branches arrive here with the same three style variables and one font pushed; the open
  // list has already popped its own colour.
  ImGui::PopStyleVar(3);
  ImGui::PopFont();
}

}  // namespace Foundry::Proto
