// Task<T>: a lazily started C++20 coroutine that produces a T or an error. Awaiting a task starts it
// and resumes the awaiter when it finishes; an exception thrown inside travels to whoever awaits it.
// Tasks run on the main thread only; the Scheduler (scheduler.h) resumes them between frames.
#pragma once

#include <cassert>
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace lattice {

template <typename T = void>
class Task;

namespace detail {

class TaskPromiseBase {
 public:
  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> finished) noexcept {
      std::coroutine_handle<> next = finished.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }

  void unhandled_exception() noexcept { error = std::current_exception(); }
  void RethrowIfFailed() const {
    if (error) std::rethrow_exception(error);
  }

  std::coroutine_handle<> continuation;  // resumed when this task finishes
  std::exception_ptr error;
};

template <typename T>
class TaskPromise : public TaskPromiseBase {
 public:
  Task<T> get_return_object() noexcept;
  template <typename U>
  void return_value(U&& result) {
    value.emplace(std::forward<U>(result));
  }
  T TakeResult() {
    RethrowIfFailed();
    assert(value.has_value() && "Task finished without a value. Did the coroutine co_return one?");
    return std::move(*value);
  }

 private:
  std::optional<T> value;
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
 public:
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void TakeResult() const { RethrowIfFailed(); }
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle(h) {}
  Task(Task&& other) noexcept : handle(std::exchange(other.handle, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      Destroy();
      handle = std::exchange(other.handle, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Destroy(); }

  bool Valid() const { return static_cast<bool>(handle); }
  bool Done() const { return handle && handle.done(); }

  // Runs the task until its first suspension. For the scheduler and for code outside any coroutine.
  void Start() {
    assert(handle && !handle.done() && "Task::Start on an empty or finished task.");
    handle.resume();
  }

  // The result of a finished task; rethrows the error it ended with.
  T Result() {
    assert(Done() && "Task::Result before the task finished. Pump the scheduler until Done().");
    return handle.promise().TakeResult();
  }

  auto operator co_await() && noexcept {
    struct Awaiter {
      Handle task;
      bool await_ready() const noexcept { return !task || task.done(); }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        task.promise().continuation = awaiting;
        return task;
      }
      T await_resume() { return task.promise().TakeResult(); }
    };
    assert(handle && "co_await on an empty Task.");
    return Awaiter{handle};
  }

 private:
  void Destroy() {
    if (handle) handle.destroy();
    handle = {};
  }

  Handle handle;
};

namespace detail {
template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
}  // namespace detail

}  // namespace lattice
