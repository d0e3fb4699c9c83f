/*
 * Plays a match in a viewer, one loop pass per tick: events, inputs, step, draw, ending check,
 * pacing. The loop ends when the window is closed, a step or drawing fails, the tick limit is
 * reached, or the final picture has stood long enough.
 */
#include "client/match/match_window.h"

#include "client/match/match_viewer.h"

namespace client {

MatchWindowResult RunMatchWindow(lattice::SessionRunner& runner, const MatchWindowOptions& options,
                                 const TickInputSource& inputs, const MatchOverCheck& over) {
  MatchWindowResult result;
  std::string error;
  MatchViewerOptions viewerOptions;
  viewerOptions.Title = options.Title;
  viewerOptions.Width = options.Width;
  viewerOptions.Height = options.Height;
  viewerOptions.LocalSlot = options.LocalSlot;
  viewerOptions.Headless = options.Headless;
  viewerOptions.Screenshots = options.Screenshots;
  viewerOptions.ArtFolder = options.ArtFolder;
  auto viewer = MatchViewer::Open(viewerOptions, &error);
  if (!viewer) return {false, error, 0, false};
  int overFor = -1;
  while (true) {
    if (!viewer->PollEvents()) {
      result.Closed = true;
      break;
    }
    lattice::TickInputRecord record;
    record.Tick = runner.VerifiedTick();
    {
      // This view ends with its scope, before Step moves the simulation on.
      lattice::SimFrame frame = runner.View(false);
      inputs(frame, record);
    }
    // Comes after inputs, so the keyboard replaces whatever was set for the local slot.
    if (options.KeyboardControl && !options.Headless) {
      const auto bytes = game::EncodeWireInput(viewer->KeyboardInput());
      record.Slots[static_cast<size_t>(options.LocalSlot)].Input.assign(bytes.begin(), bytes.end());
    }
    const lattice::TickResult step = runner.Step(std::move(record));
    if (!step.Ok) return {false, step.Error, result.Ticks, false};
    ++result.Ticks;
    lattice::SimFrame frame = runner.View(false);
    if (viewer->WantsFrame(frame.Number()) && !viewer->Show(frame, &error))
      return {false, error, result.Ticks, false};
    // Once it has given an ending, the check is not asked again. The banner is set after this
    // frame was drawn, so it first appears on the next one shown.
    if (over && overFor < 0) {
      if (const std::optional<std::string> ending = over(frame)) {
        overFor = 0;
        viewer->SetBanner(*ending);
      }
    }
    // The deciding tick already counts as 1, so 120 more ticks are played before the count reaches
    // 121.
    if (overFor >= 0 && ++overFor > 120) break;  // two seconds on the final picture
    if (options.MaxTicks > 0 && result.Ticks >= options.MaxTicks) break;
    viewer->Pace();
  }
  return result;
}

}  // namespace client
