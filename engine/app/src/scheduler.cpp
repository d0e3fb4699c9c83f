/*
 * Runs coroutine tasks on the thread that calls Pump, one frame per call. A task that awaits a
 * Wait is suspended and entered in the pending list; Pump runs the frame hooks, picks the waits
 * that are due, resumes their coroutines and then reaps finished tasks. A Wait carries the id of
 * its entry and withdraws it when destroyed, so a task can be dropped while it waits. The
 * Scheduler has to outlive its Waits, since they point back to it.
 */
#include "engine/app/scheduler.h"

#include "engine/app/task_scope.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

namespace lattice {

namespace {
double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Scheduler::Scheduler() : Scheduler(MonotonicSeconds) {}

Scheduler::Scheduler(Clock source) : clock(std::move(source)) {}

Scheduler::~Scheduler() {
  // Tasks withdraw their waits as they are destroyed, so they go while the wait table still exists.
  spawned.clear();
}

void Scheduler::Spawn(Task<void> task) {
  spawned.push_back(std::move(task));
  spawned.back().Start();
}

void Scheduler::Pump() {
  ++frame;
  // Scratch lists kept between frames, so a steady frame allocates nothing.
  hookIds.clear();
  for (const auto& entry : hooks)
    hookIds.push_back(entry.first);
  // Going by the copied ids lets a hook add or remove hooks: one removed earlier in this pass is
  // skipped, and one added now first runs in the next frame.
  for (HookId hookId : hookIds) {
    auto hook = hooks.find(hookId);
    if (hook != hooks.end()) hook->second();
  }

  due.clear();
  for (const PendingWait& wait : pending) {
    if (IsDue(wait)) due.push_back(wait.id);
  }
  for (uint64_t id : due) {
    auto wait = FindPending(id);
    if (wait == pending.end()) continue;  // withdrawn by a task resumed before it
    // The handle is copied and the entry erased before resuming, because the coroutine may
    // register new waits and so move the contents of the list.
    std::coroutine_handle<> handle = wait->handle;
    pending.erase(wait);
    handle.resume();
  }
  ReapFinishedTasks();
}

bool Scheduler::IsDue(const PendingWait& wait) const {
  switch (wait.kind) {
    case Wait::Kind::NextFrame:
      // A wait made in frame 5 is due once Pump has raised the counter to 6, so a task started by
      // a hook cannot run on within the same Pump.
      return wait.frame < frame;
    case Wait::Kind::Delay:
      return Now() >= wait.due;
    case Wait::Kind::Condition:
      return (*wait.condition)();
  }
  return false;
}

void Scheduler::ReapFinishedTasks() {
  app::ReapFinished(spawned);
}

void Scheduler::SleepBetweenFrames() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Scheduler::HookId Scheduler::AddFrameHook(std::function<void()> hook) {
  HookId id = nextId++;
  hooks.emplace(id, std::move(hook));
  return id;
}

void Scheduler::RemoveFrameHook(HookId id) {
  hooks.erase(id);
}

uint64_t Scheduler::Register(PendingWait wait) {
  wait.id = nextId++;
  pending.push_back(wait);  // ids only grow: the list stays sorted
  return wait.id;
}

// Binary search, valid because Register appends growing ids and erasing keeps the order.
std::vector<Scheduler::PendingWait>::iterator Scheduler::FindPending(uint64_t id) {
  auto found = std::lower_bound(pending.begin(), pending.end(), id,
                                [](const PendingWait& wait, uint64_t key) { return wait.id < key; });
  return found != pending.end() && found->id == id ? found : pending.end();
}

void Scheduler::Withdraw(uint64_t id) {
  if (auto found = FindPending(id); found != pending.end()) pending.erase(found);
}

Scheduler::Wait Scheduler::NextFrame() {
  return Wait(*this, Wait::Kind::NextFrame);
}

Scheduler::Wait Scheduler::Delay(double seconds) {
  Wait wait(*this, Wait::Kind::Delay);
  wait.seconds = seconds;
  return wait;
}

Scheduler::Wait Scheduler::WaitUntil(std::function<bool()> condition) {
  Wait wait(*this, Wait::Kind::Condition);
  wait.condition = std::move(condition);
  return wait;
}

Scheduler::Wait::Wait(Wait&& other) noexcept
    : scheduler(other.scheduler),
      kind(other.kind),
      seconds(other.seconds),
      condition(std::move(other.condition)),
      id(std::exchange(other.id, 0)) {}

Scheduler::Wait::~Wait() {
  if (id != 0) scheduler->Withdraw(id);
}

// A condition that already holds does not suspend at all. The other kinds do, even a delay of 0
// seconds.
bool Scheduler::Wait::await_ready() {
  return kind == Kind::Condition && condition();
}

void Scheduler::Wait::await_suspend(std::coroutine_handle<> awaiting) {
  PendingWait wait{0, awaiting, kind, scheduler->frame, 0.0, nullptr};
  // The delay counts from the moment of suspension, not from the call that created the Wait.
  if (kind == Kind::Delay) wait.due = scheduler->Now() + seconds;
  // The entry points into this Wait, so the Wait must stay where it is while suspended.
  if (kind == Kind::Condition) wait.condition = &condition;
  id = scheduler->Register(wait);
}

}  // namespace lattice
