/*
 * Animates values over time through shared TweenCore objects, which Tween and Sequence handles
 * configure and TweenManager drives. Update adds the frame's delta to each active core and calls
 * Goto, which works out loop and progress, eases it and passes it to Apply. A property tween
 * writes the value through its setter; a sequence turns it into a time for its children and moves
 * them with Goto as well. Setters and callbacks may create or kill tweens at any point, so the
 * code rechecks done after calling them and holds new tweens back in added. Coroutines awaiting an
 * end are resumed last.
 */
#include "engine/app/tween.h"

#include <tweeny/easing.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace lattice::app {

// The ends are returned exactly, without asking the library, so a finished tween lands on its end
// value. In between, the Back and Elastic shapes leave the range 0 to 1.
float ApplyEase(Ease ease, float t) {
  if (!(t > 0)) return 0;  // also NaN
  if (t >= 1) return 1;
  using e = tweeny::easing;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::QuadIn:
      return e::quadraticIn.run(t, 0.0f, 1.0f);
    case Ease::QuadOut:
      return e::quadraticOut.run(t, 0.0f, 1.0f);
    case Ease::QuadInOut:
      return e::quadraticInOut.run(t, 0.0f, 1.0f);
    case Ease::CubicIn:
      return e::cubicIn.run(t, 0.0f, 1.0f);
    case Ease::CubicOut:
      return e::cubicOut.run(t, 0.0f, 1.0f);
    case Ease::CubicInOut:
      return e::cubicInOut.run(t, 0.0f, 1.0f);
    case Ease::QuartIn:
      return e::quarticIn.run(t, 0.0f, 1.0f);
    case Ease::QuartOut:
      return e::quarticOut.run(t, 0.0f, 1.0f);
    case Ease::QuartInOut:
      return e::quarticInOut.run(t, 0.0f, 1.0f);
    case Ease::QuintIn:
      return e::quinticIn.run(t, 0.0f, 1.0f);
    case Ease::QuintOut:
      return e::quinticOut.run(t, 0.0f, 1.0f);
    case Ease::QuintInOut:
      return e::quinticInOut.run(t, 0.0f, 1.0f);
    case Ease::SineIn:
      return e::sinusoidalIn.run(t, 0.0f, 1.0f);
    case Ease::SineOut:
      return e::sinusoidalOut.run(t, 0.0f, 1.0f);
    case Ease::SineInOut:
      return e::sinusoidalInOut.run(t, 0.0f, 1.0f);
    case Ease::ExpoIn:
      return e::exponentialIn.run(t, 0.0f, 1.0f);
    case Ease::ExpoOut:
      return e::exponentialOut.run(t, 0.0f, 1.0f);
    case Ease::ExpoInOut:
      return e::exponentialInOut.run(t, 0.0f, 1.0f);
    case Ease::CircIn:
      return e::circularIn.run(t, 0.0f, 1.0f);
    case Ease::CircOut:
      return e::circularOut.run(t, 0.0f, 1.0f);
    case Ease::CircInOut:
      return e::circularInOut.run(t, 0.0f, 1.0f);
    case Ease::BackIn:
      return e::backIn.run(t, 0.0f, 1.0f);
    case Ease::BackOut:
      return e::backOut.run(t, 0.0f, 1.0f);
    case Ease::BackInOut:
      return e::backInOut.run(t, 0.0f, 1.0f);
    case Ease::ElasticIn:
      return e::elasticIn.run(t, 0.0f, 1.0f);
    case Ease::ElasticOut:
      return e::elasticOut.run(t, 0.0f, 1.0f);
    case Ease::ElasticInOut:
      return e::elasticInOut.run(t, 0.0f, 1.0f);
    case Ease::BounceIn:
      return e::bounceIn.run(t, 0.0f, 1.0f);
    case Ease::BounceOut:
      return e::bounceOut.run(t, 0.0f, 1.0f);
    case Ease::BounceInOut:
      return e::bounceInOut.run(t, 0.0f, 1.0f);
  }
  return t;
}

namespace detail {

// One tween, timer or sequence. Time `t` everywhere below is seconds since the tween was started, its
// delay included.
struct TweenCore {
  virtual ~TweenCore() = default;

  double duration = 0;  // one loop
  double delay = 0;
  int loops = 1;
  LoopMode loopMode = LoopMode::Restart;
  Ease ease = Ease::QuadOut;
  TweenTime time = TweenTime::Scaled;
  std::weak_ptr<const void> life;
  // Needed besides life, because a weak_ptr that was never set also reports itself as expired.
  bool linked = false;
  const void* target = nullptr;
  std::function<void()> onComplete;
  // Not owning. The manager clears it in its destructor, so a handle that lives longer does not
  // reach into a dead manager.
  TweenManager* manager = nullptr;

  // Advanced by Update with the delay included, and may run past Total. A sequence moves its
  // children through Goto alone, so their elapsed does not follow.
  double elapsed = 0;
  bool started = false;  // the start value was captured
  // Set for every kind of end; killed is set in addition when the tween did not complete.
  bool done = false;
  bool killed = false;
  bool owned = false;  // driven by a sequence, not by the manager
  // Not owned: each awaiter takes itself out when it is destroyed.
  std::vector<Tween::CompletionAwaiter*> waiters;

  double Total() const {
    if (loops == Tween::INFINITE_LOOPS) return std::numeric_limits<double>::infinity();
    // The delay counts once, before the first loop: delay 0.5, duration 2 and 3 loops make 6.5.
    return delay + duration * loops;
  }
  // Total as a sequence child sees it (an endless child counts once).
  double FiniteTotal() const { return delay + duration * std::max(loops, 1); }

  virtual bool Alive() const { return !linked || !life.expired(); }
  // The null test keeps tweens without a target from matching a null key.
  virtual bool Targets(const void* key) const { return target != nullptr && target == key; }
  virtual void Capture() {}
  virtual void Apply(float eased) { (void)eased; }
  // The time inside the current loop advanced from `from` to `to` (sequence callbacks); `wrapped`: a
  // loop boundary was crossed.
  virtual void Advanced(double from, double to, bool wrapped) { (void)from, (void)to, (void)wrapped; }

  // Moves to time `t` and applies the value there. Returns false if the tween died while doing so.
  bool Goto(double t) {
    // During the delay nothing is captured or applied, and the tween still counts as alive.
    if (t < delay) return true;
    // The start value is read when the delay is over, not when the tween is created, so it picks
    // up changes made in between. It is read once; later loops reuse it.
    if (!started) {
      started = true;
      Capture();
    }
    const double inLoops = t - delay;
    int loop = 0;
    double local = duration;
    if (duration > 0) {
      loop = static_cast<int>(std::floor(inLoops / duration));
      local = inLoops - loop * duration;
      const int lastLoop = (loops == Tween::INFINITE_LOOPS) ? std::numeric_limits<int>::max() : loops - 1;
      // Keeps the very end inside the last loop. With duration 2 and 3 loops, t = 5 gives loop 2
      // at 1 second, but t = 6 would give loop 3 at 0 and show the start value; it becomes loop 2
      // at 2 seconds instead.
      if (loop > lastLoop) {
        loop = lastLoop;
        local = duration;
      }
    } else if (loops != Tween::INFINITE_LOOPS) {
      // A tween without length goes straight to its last loop, which decides where Yoyo ends: with
      // 2 loops that is loop 1, backwards, and so the start value.
      loop = std::max(loops - 1, 0);
    }
    const bool backwards = loopMode == LoopMode::Yoyo && (loop % 2) == 1;
    const float progress = duration > 0 ? static_cast<float>(local / duration) : 1.0f;
    // Nothing is applied when the position has not changed, for instance on a frame with a delta
    // of 0.
    if (loop != lastLoopIndex || local != lastLocal) {
      // On entering a loop, from is -1 rather than 0, so that a callback placed at 0 counts as
      // passed.
      const double from = (loop == lastLoopIndex) ? lastLocal : -1;
      const bool wrapped = lastLoopIndex >= 0 && loop != lastLoopIndex;
      if (wrapped && !backwards) Advanced(lastLocal, duration, false);
      lastLoopIndex = loop;
      lastLocal = local;
      // Going backwards mirrors the progress before easing, so the way back follows the same
      // curve: a quarter of the way back is the eased value for 0.75.
      Apply(ApplyEase(ease, backwards ? 1.0f - progress : progress));
      if (done) return false;
      if (!backwards) Advanced(wrapped ? -1 : from, local, wrapped);
    }
    return !done;
  }

  // Makes the next Goto apply its value even at the position it had before. The captured start
  // value is kept, so a replay in a new loop begins from the same value.
  void ResetPlayhead() {
    lastLoopIndex = -1;
    lastLocal = -1;
  }

  int lastLoopIndex = -1;
  double lastLocal = -1;
};

template <typename T>
T Lerp(T a, T b, float t);
template <>
float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}
template <>
Vec2 Lerp(Vec2 a, Vec2 b, float t) {
  return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t};
}
template <>
Color Lerp(Color a, Color b, float t) {
  // Computed in float, so a falling channel does not wrap. The clamp matters for shapes that
  // overshoot: from 200 to 250 at 1.2 gives 260, stored as 255.
  auto channel = [t](uint8_t x, uint8_t y) {
    const float v = static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t;
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  return {channel(a.R, b.R), channel(a.G, b.G), channel(a.B, b.B), channel(a.A, b.A)};
}

// The end value is fixed at creation, while from is filled by Capture on the first Goto past the
// delay.
template <typename T>
struct PropertyTween final : TweenCore {
  std::function<T()> get;
  std::function<void(T)> set;
  T from{};
  T to{};

  void Capture() override { from = get(); }
  void Apply(float eased) override { set(Lerp(from, to, eased)); }
};

// A tween whose value is a playback position. Apply moves the children to that position, and
// Advanced runs the callbacks that the playhead passed. Children follow the eased time but
// callbacks the plain loop time, so an ease other than Linear shifts one against the other.
struct SequenceCore final : TweenCore {
  struct Item {
    double Start = 0;
    std::shared_ptr<TweenCore> Child;  // or a callback
    std::function<void()> Callback;
    bool ChildEnded = false;  // its OnComplete ran in this loop
  };
  std::vector<Item> items;
  double lastStart = 0;  // where the last appended item starts (Join's start)

  // One child whose linked owner is gone makes the whole sequence count as dead, and Update then
  // kills it as a unit.
  bool Alive() const override {
    if (!TweenCore::Alive()) return false;
    for (const Item& item : items)
      if (item.Child && !item.Child->Alive()) return false;
    return true;
  }
  // A child cannot be killed by itself, so a match on a child's target makes KillTarget end the
  // whole sequence.
  bool Targets(const void* key) const override {
    if (TweenCore::Targets(key)) return true;
    for (const Item& item : items)
      if (item.Child && item.Child->Targets(key)) return true;
    return false;
  }
  void Apply(float eased) override {
    // Eased progress becomes seconds: 0.25 of a 4 second sequence is 1 second. Items are applied
    // in the order they were added, so of two running children on one property the later one wins.
    const double at = static_cast<double>(eased) * duration;
    for (Item& item : items) {
      if (!item.Child) continue;
      const double childTime = at - item.Start;
      if (childTime < 0) {
        item.ChildEnded = false;
        // Before its start (again, in a new loop): it plays from its start value when reached. It is
        // not applied here, so an earlier item animating the same property is not overridden.
        item.Child->ResetPlayhead();
        continue;
      }
      const double childTotal = item.Child->FiniteTotal();
      // Limiting the time to the child's total keeps an ended child at its end value. A setter run
      // in here may end the sequence, in which case the remaining items are left alone.
      if (!item.Child->Goto(std::min(childTime, childTotal)) || done) return;
      if (childTime >= childTotal) {
        if (!item.ChildEnded) {
          // Set before the callback so that it runs once per pass, although the child is still
          // applied on later frames. The child's done flag is not touched, because Goto must be
          // able to play it again in the next loop.
          item.ChildEnded = true;
          if (item.Child->onComplete) item.Child->onComplete();
          if (done) return;
        }
      } else {
        item.ChildEnded = false;
      }
    }
  }
  void Advanced(double from, double to, bool wrapped) override {
    (void)wrapped;
    for (Item& item : items) {
      if (item.Child || !item.Callback) continue;
      // The start of the range is excluded and its end included, so a callback on a frame border
      // runs once: one at 1.0 fires on the move from 0.9 to 1.0 and not on the one from 1.0 to
      // 1.1.
      if (item.Start > from && item.Start <= to) {
        item.Callback();
        if (done) return;
      } else if (from < 0 && item.Start == 0 && to >= 0) {
        item.Callback();
        if (done) return;
      }
    }
  }
};

}  // namespace detail

using detail::TweenCore;

// --- Tween handle ---

Tween& Tween::SetEase(Ease ease) {
  // As in the other setters, a handle without a core ignores the call, so a chain on an empty
  // Tween does no harm.
  if (core) core->ease = ease;
  return *this;
}
// Delay and loop count belong before the tween is added to a sequence: Insert measures its length
// at that moment and does not look again.
Tween& Tween::SetDelay(double seconds) {
  if (core) core->delay = std::max(0.0, seconds);
  return *this;
}
Tween& Tween::SetLoops(int count, LoopMode mode) {
  if (core) {
    core->loops = (count == INFINITE_LOOPS) ? INFINITE_LOOPS : std::max(count, 1);
    core->loopMode = mode;
  }
  return *this;
}
Tween& Tween::SetTime(TweenTime time) {
  if (core) core->time = time;
  return *this;
}
// Once life expires, the next Update kills the tween before its setter is called. The target
// pointer serves only for comparison in KillTarget and is not followed.
Tween& Tween::LinkTo(std::weak_ptr<const void> life, const void* target) {
  if (core) {
    core->life = std::move(life);
    core->linked = true;
    core->target = target;
  }
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> action) {
  if (core) core->onComplete = std::move(action);
  return *this;
}
bool Tween::IsDone() const {
  return !core || core->done;
}
bool Tween::WasKilled() const {
  return core && core->killed;
}
double Tween::Duration() const {
  return core ? core->duration : 0;
}
double Tween::Elapsed() const {
  return core ? core->elapsed : 0;
}

// With complete, jumps to the end value and runs OnComplete; without it, the value stays where it
// is and the tween counts as killed. A tween whose linked owner is gone is killed in both cases,
// since its setter may no longer be called. Coroutines waiting for it resume during an Update, not
// in here.
void Tween::Kill(bool complete) {
  if (!core || core->done) return;
  if (core->owned) return;  // a sequence's part ends with its sequence
  if (core->manager != nullptr) {
    core->manager->Finish(*core);  // hands over to the manager's bookkeeping below
  }
  // Keeps the core alive if a setter or callback destroys this handle.
  std::shared_ptr<TweenCore> keep = core;
  if (complete && keep->Alive()) {
    double end = keep->Total();
    if (std::isinf(end)) {
      const double inLoops = std::max(0.0, keep->elapsed - keep->delay);
      const double loopsDone = keep->duration > 0 ? std::floor(inLoops / keep->duration) + 1 : 1;
      end = keep->delay + loopsDone * keep->duration;
    }
    keep->elapsed = end;
    keep->Goto(end);
    // The setter called by Goto may have ended this very tween, and then OnComplete must not run
    // here as well.
    if (keep->done) return;
    // Set before the callback, so that a Kill from inside it returns at once.
    keep->done = true;
    if (keep->onComplete) keep->onComplete();
  } else {
    keep->done = true;
    keep->killed = true;
  }
}

Tween::CompletionAwaiter Tween::Completion() const {
  return CompletionAwaiter(core);
}

// The waiters list stores the awaiter's address, so a move is only possible before the coroutine
// suspends.
Tween::CompletionAwaiter::CompletionAwaiter(CompletionAwaiter&& other) noexcept
    : core(std::move(other.core)), handle(other.handle), registered(false) {
  assert(!other.registered && "A suspended completion wait cannot move.");
}

// A coroutine destroyed while it waits takes its entry along, so Update does not resume a dead
// handle.
Tween::CompletionAwaiter::~CompletionAwaiter() {
  if (registered && core) std::erase(core->waiters, this);
}

bool Tween::CompletionAwaiter::await_ready() const noexcept {
  return !core || core->done;
}

void Tween::CompletionAwaiter::await_suspend(std::coroutine_handle<> awaiting) {
  handle = awaiting;
  registered = true;
  core->waiters.push_back(this);
}

// True when the tween reached its end, also through Kill with complete; false when it was killed
// or the handle was empty.
bool Tween::CompletionAwaiter::await_resume() const noexcept {
  return core && core->done && !core->killed;
}

// --- Sequence ---

namespace {
detail::SequenceCore& AsSequence(const std::shared_ptr<TweenCore>& core) {
  return static_cast<detail::SequenceCore&>(*core);
}
// Ownership passes from the manager to the sequence: Update skips an owned core and afterwards
// drops it from its list, while the sequence's item keeps it alive.
void Adopt(TweenCore& child) {
  assert(!child.owned && "A tween can be part of one sequence only.");
  child.owned = true;
}
}  // namespace

Sequence& Sequence::Insert(double atSeconds, Tween tween) {
  if (!core || !tween.core || tween.core == core) return *this;
  Adopt(*tween.core);
  auto& sequence = AsSequence(core);
  const double start = std::max(0.0, atSeconds);
  sequence.items.push_back({start, tween.core, {}, false});
  // Grows only if the child ends later: in a 3 second sequence, a child of 2.5 seconds inserted at
  // 2 makes it 4.5.
  sequence.duration = std::max(sequence.duration, start + tween.core->FiniteTotal());
  return *this;
}

Sequence& Sequence::Append(Tween tween) {
  if (!core || !tween.core) return *this;
  auto& sequence = AsSequence(core);
  // Remembered before Insert lengthens the sequence, so Join can start beside this tween. After
  // appending 1 and then 2 seconds, a joined tween starts at 1.
  sequence.lastStart = sequence.duration;
  return Insert(sequence.lastStart, std::move(tween));
}

Sequence& Sequence::Join(Tween tween) {
  if (!core) return *this;
  return Insert(AsSequence(core).lastStart, std::move(tween));
}

// Leaves lastStart alone, so a Join after the pause still starts with the last appended tween, not
// after the pause.
Sequence& Sequence::AppendInterval(double seconds) {
  if (core) core->duration += std::max(0.0, seconds);
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> action) {
  if (!core) return *this;
  return InsertCallback(core->duration, std::move(action));
}

Sequence& Sequence::InsertCallback(double atSeconds, std::function<void()> action) {
  if (!core) return *this;
  AsSequence(core).items.push_back({std::max(0.0, atSeconds), nullptr, std::move(action), false});
  core->duration = std::max(core->duration, atSeconds);
  return *this;
}

// --- Manager ---

TweenManager::TweenManager() {
  active.reserve(64);
  added.reserve(16);
  finished.reserve(16);
}

TweenManager::~TweenManager() {
  for (auto* list : {&active, &added, &finished})
    for (auto& core : *list) {
      core->manager = nullptr;
      if (!core->done) {
        core->done = true;
        core->killed = true;
      }
      // Waiters are left suspended: their coroutines belong to scopes that end with the app.
    }
}

// A tween created while Update walks through active waits in added, so the list does not change
// under the loop, and first advances in the next Update.
std::shared_ptr<TweenCore> TweenManager::Register(std::shared_ptr<TweenCore> core) {
  core->manager = this;
  (updating ? added : active).push_back(core);
  return core;
}

// Negative lengths become 0, and such a tween reaches its end value in its first Update.
template <typename T>
static std::shared_ptr<TweenCore> MakeProperty(std::function<T()> get, std::function<void(T)> set, T end,
                                               double seconds) {
  auto core = std::make_shared<detail::PropertyTween<T>>();
  core->get = std::move(get);
  core->set = std::move(set);
  core->to = end;
  core->duration = std::max(0.0, seconds);
  return core;
}

Tween TweenManager::To(std::function<float()> get, std::function<void(float)> set, float end,
                       double seconds) {
  return Tween(Register(MakeProperty(std::move(get), std::move(set), end, seconds)));
}
Tween TweenManager::To(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 end, double seconds) {
  return Tween(Register(MakeProperty(std::move(get), std::move(set), end, seconds)));
}
Tween TweenManager::To(std::function<Color()> get, std::function<void(Color)> set, Color end,
                       double seconds) {
  return Tween(Register(MakeProperty(std::move(get), std::move(set), end, seconds)));
}

// A bare core with empty Capture and Apply: it only lets time pass until its completion.
Tween TweenManager::Delay(double seconds) {
  auto core = std::make_shared<TweenCore>();
  core->duration = std::max(0.0, seconds);
  core->ease = Ease::Linear;
  return Tween(Register(std::move(core)));
}

// Linear replaces the default QuadOut, which would bend the time of all children. The sequence is
// registered at once with length 0, so fill it before the next Update, which would otherwise
// complete it.
Sequence TweenManager::CreateSequence() {
  auto core = std::make_shared<detail::SequenceCore>();
  core->ease = Ease::Linear;
  return Sequence(Register(std::move(core)));
}

// Looks up the shared pointer behind the reference, so that finished keeps the core alive until
// its waiters have been resumed.
void TweenManager::Finish(TweenCore& core) {
  // The awaiters are resumed at the end of the current (or next) Update, never from inside a Kill.
  for (auto& entry : active)
    if (entry.get() == &core) {
      finished.push_back(entry);
      return;
    }
  for (auto& entry : added)
    if (entry.get() == &core) {
      finished.push_back(entry);
      return;
    }
}

void TweenManager::Update(const FrameClock& clock) {
  Update(clock.DeltaTime(), clock.UnscaledDeltaTime());
}

void TweenManager::Update(double scaledDelta, double unscaledDelta) {
  updating = true;
  // Indexing, not iterators: callbacks may create tweens (they go to `added`) or kill any tween.
  for (size_t i = 0; i < active.size(); ++i) {
    TweenCore& core = *active[i];
    if (core.done || core.owned) continue;
    // Checked before Goto, so that a setter does not touch an object that is already gone.
    if (!core.Alive()) {
      core.done = true;
      core.killed = true;
      finished.push_back(active[i]);
      continue;
    }
    core.elapsed += (core.time == TweenTime::Scaled) ? scaledDelta : unscaledDelta;
    const double total = core.Total();
    // Stops at the end exactly: at 1.03 seconds, a tween of 1 second is applied at 1.0.
    const double at = std::min(core.elapsed, total);
    if (!core.Goto(at)) continue;  // killed from inside (it is in `finished` already)
    if (core.elapsed >= total) {
      // Marked and queued before the callback, so a Kill from inside OnComplete finds it done and
      // does not queue it again.
      core.done = true;
      finished.push_back(active[i]);
      if (core.onComplete) core.onComplete();
    }
  }
  updating = false;
  std::erase_if(active, [](const std::shared_ptr<TweenCore>& core) { return core->done || core->owned; });
  for (auto& core : added)
    if (!core->done && !core->owned) active.push_back(std::move(core));
  added.clear();
  // Resume coroutines last, so they see a consistent manager. One waiter at a time: a resumed coroutine
  // may destroy other waiters (they withdraw themselves) or end more tweens (appended, handled here).
  for (size_t i = 0; i < finished.size(); ++i) {
    // A copy, because a resumed coroutine may end further tweens and make finished reallocate.
    std::shared_ptr<TweenCore> core = finished[i];
    while (!core->waiters.empty()) {
      Tween::CompletionAwaiter* waiter = core->waiters.back();
      // The entry is removed and the flag cleared before resuming, as the coroutine may destroy
      // the awaiter while it runs. Taking from the back resumes the latest waiter first.
      core->waiters.pop_back();
      waiter->registered = false;
      waiter->handle.resume();
    }
  }
  finished.clear();
}

// Returns how many tweens it ended; a sequence counts as one, whatever number of its children
// match. The size is read again on each step and the core is held by a copy, because completing a
// tween runs callbacks that may add more.
int TweenManager::KillTarget(const void* target, bool complete) {
  int count = 0;
  for (auto* list : {&active, &added})
    for (size_t i = 0; i < list->size(); ++i) {
      std::shared_ptr<TweenCore> core = (*list)[i];
      if (core->done || core->owned || !core->Targets(target)) continue;
      Tween(core).Kill(complete);
      ++count;
    }
  return count;
}

void TweenManager::KillAll(bool complete) {
  for (auto* list : {&active, &added})
    for (size_t i = 0; i < list->size(); ++i) {
      std::shared_ptr<TweenCore> core = (*list)[i];
      if (!core->done && !core->owned) Tween(core).Kill(complete);
    }
}

// Ended and adopted cores stay in the lists until an Update clears them out, so the flags have to
// be tested here.
int TweenManager::ActiveCount() const {
  int count = 0;
  for (const auto* list : {&active, &added})
    for (const auto& core : *list)
      if (!core->done && !core->owned) ++count;
  return count;
}

}  // namespace lattice::app
