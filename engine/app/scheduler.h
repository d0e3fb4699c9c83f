// Scheduler: resumes main-thread coroutines between frames. The caller's loop calls Pump() once per
// frame; a task awaits the next frame, a delay in seconds or a condition, and continues in the Pump of
// the frame that satisfies it. Waiting on a web request is a condition (see web_requests.h).
//
// Destroying a suspended task is safe: its pending wait is withdrawn and never resumed.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "engine/app/task.h"

namespace lattice {

class Scheduler {
 public:
  using Clock = std::function<double()>;  // seconds, monotonic
  using HookId = uint64_t;

  // A scheduler on the process's monotonic clock, or on a clock the caller provides (tests).
  Scheduler();
  explicit Scheduler(Clock clock);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  double Now() const { return clock(); }
  uint64_t FrameCount() const { return frame; }

  // Starts a task now (it runs to its first suspension) and keeps it until it finishes. An error that
  // escapes it is logged: flows catch their own failures at their top.
  void Spawn(Task<void> task);
  size_t RunningTasks() const { return spawned.size(); }

  // One frame: run the frame hooks, then resume every wait that is due, in the order they began.
  // Waits that begin during this Pump are looked at in the next one.
  void Pump();

  // Starts a task and pumps frames (with a short sleep between them) until it finishes; returns its
  // result or rethrows its error. For tools and tests, never inside the running game's loop.
  template <typename T>
  T RunUntilDone(Task<T> task) {
    task.Start();
    while (!task.Done()) {
      Pump();
      if (!task.Done()) SleepBetweenFrames();
    }
    return task.Result();
  }

  // Called at the start of every Pump (the web request service advances its transfers here).
  HookId AddFrameHook(std::function<void()> hook);
  void RemoveFrameHook(HookId id);

  class Wait;
  Wait NextFrame();
  Wait Delay(double seconds);
  Wait WaitUntil(std::function<bool()> condition);

  // The awaitable of the three waits above.
  class Wait {
   public:
    Wait(Wait&& other) noexcept;
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
    Wait& operator=(Wait&&) = delete;
    ~Wait();

    bool await_ready();
    void await_suspend(std::coroutine_handle<> awaiting);
    void await_resume() noexcept {}

   private:
    friend class Scheduler;
    enum class Kind { NextFrame, Delay, Condition };
    Wait(Scheduler& owner, Kind waitKind) : scheduler(&owner), kind(waitKind) {}

    Scheduler* scheduler;
    Kind kind;
    double seconds = 0;               // Delay: how long
    std::function<bool()> condition;  // Condition: resume once it holds
    uint64_t id = 0;                  // registration, 0 while not suspended
  };

 private:
  struct PendingWait {
    uint64_t id;
    std::coroutine_handle<> handle;
    Wait::Kind kind;
    uint64_t frame;                          // NextFrame: the frame it began in
    double due;                              // Delay: resume at or after this time
    const std::function<bool()>* condition;  // Condition: owned by the suspended Wait
  };

  uint64_t Register(PendingWait wait);
  void Withdraw(uint64_t id);
  std::vector<PendingWait>::iterator FindPending(uint64_t id);
  bool IsDue(const PendingWait& wait) const;
  static void SleepBetweenFrames();
  void ReapFinishedTasks();

  Clock clock;
  uint64_t frame = 0;
  uint64_t nextId = 1;
  std::vector<PendingWait> pending;  // by id, the registration order (a vector: steady frames reuse it)
  std::map<HookId, std::function<void()>> hooks;
  std::list<Task<void>> spawned;
  std::vector<HookId> hookIds;  // Pump's scratch
  std::vector<uint64_t> due;    // Pump's scratch
};

}  // namespace lattice
