// TaskScope: the coroutines an object started, owned by it. Destroying the scope (or CancelAll) destroys
// every unfinished coroutine: its pending wait is withdrawn from the Scheduler and it never resumes, so
// a screen's flows cannot run on after the screen is gone. Errors that escape a task are logged when it
// is reaped; flows catch their own failures at their top.
#pragma once

#include <list>

#include "engine/app/task.h"

namespace lattice::app {

// Drops the finished tasks of a list, logging the error each one ended with; how many still run.
size_t ReapFinished(std::list<Task<void>>& tasks);

class TaskScope {
 public:
  TaskScope() = default;
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;
  ~TaskScope() { CancelAll(); }

  // Starts the task now (it runs to its first suspension) and keeps it until it finishes.
  void Spawn(Task<void> task);
  // Destroys every task of the scope, finished or not.
  void CancelAll();
  // Drops finished tasks (logging their errors); how many still run.
  size_t Running();

 private:
  std::list<Task<void>> tasks;
};

}  // namespace lattice::app
