// The developer overlays drawn with Dear ImGui inside an ImGui frame (engine/app/sdl/sdl_imgui.h starts
// and renders it): the debug menu, the profiler overlay and the log console. Sizes are in pixels of the
// screen given; fonts are the loaded ImGui font nearest the size asked for.
#pragma once

struct ImFont;

namespace Foundry::Proto {

class DebugMenu;
class HudProfiler;
class LogConsole;

// Full screen: a column of "<"/"X", "^" and "v" on the left, the current path, then up to 21 child
// buttons, 7 per column; a node without children shows its full page.
void DrawDebugMenu(DebugMenu& menu, float width, float height);
// The frame time across the top, the section bar with its legend, the rendering bar under it.
void DrawProfilerOverlay(const HudProfiler& profiler, float width, float height);
// A tab at the bottom centre with the warning and error counts; pressed, the last lines.
void DrawLogConsole(LogConsole& console, float width, float height);

ImFont* DebugFontNear(float pixels);

}  // namespace Foundry::Proto
