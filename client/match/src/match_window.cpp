#include "client/match/match_window.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "client/match/keyboard_input.h"

namespace client {

MatchWindowResult RunMatchWindow(lattice::SessionRunner& runner, const MatchWindowOptions& options,
                                 const TickInputSource& inputs, const MatchOverCheck& over) {
  MatchWindowResult result;
  if (options.Headless && std::getenv("SDL_VIDEODRIVER") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  auto canvas = lattice::app::Canvas::Open({options.Title, options.Width, options.Height, options.Headless}, &error);
  if (!canvas) return {false, error, 0, false};
  MatchRenderer renderer;
  MatchRenderOptions render;
  render.LocalSlot = options.LocalSlot;

  using Clock = std::chrono::steady_clock;
  constexpr auto TICK = std::chrono::microseconds(1000000 / 60);
  auto next = Clock::now();
  int overFor = -1;
  while (true) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
        result.Closed = true;
      }
    }
    if (result.Closed) break;

    lattice::TickInputRecord record;
    record.Tick = runner.VerifiedTick();
    {
      lattice::SimFrame frame = runner.View(false);
      inputs(frame, record);
    }
    if (options.KeyboardControl && !options.Headless) {
      const auto bytes = game::EncodeWireInput(ToWireInput(ReadKeyboard()));
      record.Slots[static_cast<size_t>(options.LocalSlot)].Input.assign(bytes.begin(), bytes.end());
    }
    const lattice::TickResult step = runner.Step(std::move(record));
    if (!step.Ok) return {false, step.Error, result.Ticks, false};
    ++result.Ticks;

    lattice::SimFrame frame = runner.View(false);
    renderer.Draw(*canvas, frame, render);
    canvas->Present();
    if (const auto shot = options.Screenshots.find(frame.Number()); shot != options.Screenshots.end()) {
      if (!canvas->SaveScreenshot(shot->second, &error)) return {false, error, result.Ticks, false};
    }
    if (over && overFor < 0 && over(frame)) overFor = 0;
    if (overFor >= 0 && ++overFor > 120) break;  // two seconds on the final picture
    if (options.MaxTicks > 0 && result.Ticks >= options.MaxTicks) break;

    if (!options.Headless) {
      next += TICK;
      const auto now = Clock::now();
      if (next > now) std::this_thread::sleep_for(next - now);
      else next = now;  // behind: do not try to catch up in a burst
    }
  }
  return result;
}

}  // namespace client
