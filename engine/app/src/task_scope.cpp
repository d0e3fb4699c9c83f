#include "engine/app/task_scope.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace lattice::app {

void TaskScope::Spawn(Task<void> task) {
  Running();  // reap first, so a long-lived scope does not grow
  tasks.push_back(std::move(task));
  tasks.back().Start();
}

void TaskScope::CancelAll() {
  // Destroy one at a time: a task's destruction may end waits that other tasks of the scope hold.
  while (!tasks.empty())
    tasks.pop_front();
}

size_t ReapFinished(std::list<Task<void>>& tasks) {
  for (auto task = tasks.begin(); task != tasks.end();) {
    if (!task->Done()) {
      ++task;
      continue;
    }
    try {
      task->Result();
    } catch (const std::exception& error) {
      spdlog::error("Unhandled error in a task: {}", error.what());
    } catch (...) {
      spdlog::error("Unhandled error in a task");
    }
    task = tasks.erase(task);
  }
  return tasks.size();
}

size_t TaskScope::Running() {
  return ReapFinished(tasks);
}

}  // namespace lattice::app
