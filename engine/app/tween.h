// Tweens: animate any float, Vec2 or Color property through a getter and a setter, with tweeny's easing
// curves. A TweenManager owns every running tween and advances them once per frame from the FrameClock,
// each on scaled or unscaled time. Tweens chain into sequences (append, join in parallel, intervals,
// callbacks), loop (a count or forever, restarting or yoyo) and are killed by target.
//
// Nothing calls into a dead object: a tween linked to a liveness token (LinkTo, the ui helpers link a
// node's) is killed, silently, once the token expires, before it touches its setter or callbacks again.
//
// Handles (Tween, Sequence) are cheap shared references; dropping a handle does not stop the tween.
// A finished or killed tween's handle stays valid and reports IsDone(). Await one from a coroutine:
//     bool completed = co_await tween.Completion();   // false when it was killed
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/app/frame_clock.h"
#include "engine/app/geometry.h"

namespace lattice::app {

// The easing curves (tweeny's). Interface motion eases out: QuintInOut for slides, BackOut for pop-ins.
enum class Ease : uint8_t {
  Linear,
  QuadIn,
  QuadOut,
  QuadInOut,
  CubicIn,
  CubicOut,
  CubicInOut,
  QuartIn,
  QuartOut,
  QuartInOut,
  QuintIn,
  QuintOut,
  QuintInOut,
  SineIn,
  SineOut,
  SineInOut,
  ExpoIn,
  ExpoOut,
  ExpoInOut,
  CircIn,
  CircOut,
  CircInOut,
  BackIn,
  BackOut,
  BackInOut,
  ElasticIn,
  ElasticOut,
  ElasticInOut,
  BounceIn,
  BounceOut,
  BounceInOut,
};

// The eased progress at `t` in [0, 1] (t is clamped); 0 -> 0 and 1 -> 1 for every curve.
float ApplyEase(Ease ease, float t);

enum class TweenTime : uint8_t {
  Scaled,    // game time: stops while FrameClock's time scale is 0
  Unscaled,  // real frame time: runs on in a paused game (menus, button feedback)
};

enum class LoopMode : uint8_t {
  Restart,  // every loop starts again from the start value
  Yoyo,     // every other loop runs backwards
};

class TweenManager;

namespace detail {
struct TweenCore;
}

// A handle to a tween or a sequence. The setters configure it; call them before the first Update after
// creation (the usual fluent chain), or the change applies from the next frame.
class Tween {
 public:
  static constexpr int INFINITE_LOOPS = -1;

  Tween() = default;

  Tween& SetEase(Ease ease);
  Tween& SetDelay(double seconds);                                // before the first loop only
  Tween& SetLoops(int count, LoopMode mode = LoopMode::Restart);  // count >= 1, or INFINITE_LOOPS
  Tween& SetTime(TweenTime time);                                 // scaled (the default) or unscaled
  Tween& SetUnscaled() { return SetTime(TweenTime::Unscaled); }
  // The tween dies, without calling anything, when `life` expires. `target` is the key KillTarget looks
  // for (the object animated); it is never dereferenced.
  Tween& LinkTo(std::weak_ptr<const void> life, const void* target = nullptr);
  Tween& OnComplete(std::function<void()> action);  // after the last loop (not on Kill unless asked)

  // Stops it now. With `complete`, the property jumps to its end value and OnComplete runs first.
  void Kill(bool complete = false);
  // Jumps to the end now, as if every loop had run (an infinite tween ends its current loop).
  void Complete() { Kill(true); }

  bool Valid() const { return static_cast<bool>(core); }
  bool IsDone() const;  // finished or killed (an empty handle counts as done)
  bool IsPlaying() const { return !IsDone(); }
  bool WasKilled() const;   // ended by Kill or by its target's death rather than by completing
  double Duration() const;  // one loop, seconds, without the delay
  double Elapsed() const;   // seconds advanced since it started, the delay included

  // Awaitable: resumes the coroutine when the tween ends (inside TweenManager::Update); yields true if
  // it completed, false if it was killed. A destroyed coroutine's wait is withdrawn.
  class CompletionAwaiter;
  CompletionAwaiter Completion() const;

 protected:
  friend class TweenManager;
  friend class Sequence;
  explicit Tween(std::shared_ptr<detail::TweenCore> tweenCore) : core(std::move(tweenCore)) {}
  std::shared_ptr<detail::TweenCore> core;
};

// A timeline of tweens and callbacks. Append places an item after everything so far; Join runs it in
// parallel with the last appended item (same start); Insert places it at an absolute time. A tween that
// joins a sequence is driven by the sequence only (its own loops and delay still apply inside it).
class Sequence : public Tween {
 public:
  Sequence() = default;

  Sequence& Append(Tween tween);
  Sequence& Join(Tween tween);
  Sequence& Insert(double atSeconds, Tween tween);
  Sequence& AppendInterval(double seconds);
  Sequence& AppendCallback(std::function<void()> action);
  Sequence& InsertCallback(double atSeconds, std::function<void()> action);

 private:
  friend class TweenManager;
  explicit Sequence(std::shared_ptr<detail::TweenCore> tweenCore) : Tween(std::move(tweenCore)) {}
};

class Tween::CompletionAwaiter {
 public:
  explicit CompletionAwaiter(std::shared_ptr<detail::TweenCore> tweenCore) : core(std::move(tweenCore)) {}
  CompletionAwaiter(CompletionAwaiter&& other) noexcept;
  CompletionAwaiter(const CompletionAwaiter&) = delete;
  CompletionAwaiter& operator=(const CompletionAwaiter&) = delete;
  CompletionAwaiter& operator=(CompletionAwaiter&&) = delete;
  ~CompletionAwaiter();

  bool await_ready() const noexcept;
  void await_suspend(std::coroutine_handle<> awaiting);
  bool await_resume() const noexcept;

 private:
  friend struct detail::TweenCore;
  friend class TweenManager;
  std::shared_ptr<detail::TweenCore> core;
  std::coroutine_handle<> handle;
  bool registered = false;
};

class TweenManager {
 public:
  TweenManager();
  ~TweenManager();  // kills everything silently (no callbacks, no resumes)
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  // A property tween from the value `get` reads when the tween starts (after its delay) to `end`.
  Tween To(std::function<float()> get, std::function<void(float)> set, float end, double seconds);
  Tween To(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 end, double seconds);
  Tween To(std::function<Color()> get, std::function<void(Color)> set, Color end, double seconds);
  // A tween that only waits (a timer): OnComplete fires after `seconds`.
  Tween Delay(double seconds);
  Sequence CreateSequence();

  // Advances every tween by its clock's delta; runs setters, callbacks and resumes awaiting coroutines.
  // Tweens created during Update start in the next one. No allocation in steady state.
  void Update(const FrameClock& clock);
  void Update(double scaledDelta, double unscaledDelta);

  // Kills the top-level tweens animating `target` (or containing a tween that does). Returns how many.
  int KillTarget(const void* target, bool complete = false);
  void KillAll(bool complete = false);
  int ActiveCount() const;  // top-level tweens not yet done

 private:
  friend class Tween;
  std::shared_ptr<detail::TweenCore> Register(std::shared_ptr<detail::TweenCore> core);
  void Finish(detail::TweenCore& core);

  std::vector<std::shared_ptr<detail::TweenCore>> active;
  std::vector<std::shared_ptr<detail::TweenCore>> added;     // created during the current Update
  std::vector<std::shared_ptr<detail::TweenCore>> finished;  // ended this Update: awaiters to resume
  bool updating = false;
};

}  // namespace lattice::app
