// Subscription and Signal: listeners that cannot dangle. Subscribing returns a Subscription; destroying
// it (or Reset) removes the listener, so an object that owns its subscriptions is never called after it
// dies. Either side may go first: a Subscription that outlives its Signal does nothing when destroyed.
// Listeners added during an Emit are called from the next Emit on; listeners removed during an Emit are
// not called after their removal.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace lattice::app {

class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancelFn(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancelFn(std::exchange(other.cancelFn, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Reset();
      cancelFn = std::exchange(other.cancelFn, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }

  void Reset() {
    if (auto cancel = std::exchange(cancelFn, {})) cancel();
  }
  bool Active() const { return static_cast<bool>(cancelFn); }

 private:
  std::function<void()> cancelFn;
};

template <typename... Args>
class Signal {
 public:
  using Listener = std::function<void(Args...)>;

  Signal() : state(std::make_shared<State>()) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  Subscription Subscribe(Listener listener) {
    const uint64_t id = state->nextId++;
    state->listeners.push_back({id, std::make_shared<Listener>(std::move(listener))});
    std::weak_ptr<State> weak = state;
    return Subscription([weak, id] {
      if (auto alive = weak.lock()) alive->Remove(id);
    });
  }

  void Emit(Args... args) {
    // A snapshot, so listeners may subscribe or unsubscribe from inside a call. The state is held for
    // the whole call: a listener may destroy the object that owns this signal (a button's click that
    // closes its screen).
    const std::shared_ptr<State> keep = state;
    const size_t count = keep->listeners.size();
    std::vector<std::pair<uint64_t, std::weak_ptr<Listener>>>& snapshot = keep->Snapshot(count);
    for (auto& [id, weak] : snapshot) {
      if (auto listener = weak.lock()) (*listener)(args...);
    }
    keep->ReleaseSnapshot();
  }

  size_t ListenerCount() const { return state->listeners.size(); }

 private:
  struct Entry {
    uint64_t Id;
    std::shared_ptr<Listener> Call;
  };
  struct State {
    std::vector<Entry> listeners;
    // One per nested Emit; a deque, so a nested Emit never moves the snapshot an outer one is reading.
    std::deque<std::vector<std::pair<uint64_t, std::weak_ptr<Listener>>>> snapshots;
    size_t depth = 0;
    uint64_t nextId = 1;

    void Remove(uint64_t id) {
      std::erase_if(listeners, [id](const Entry& entry) { return entry.Id == id; });
    }
    std::vector<std::pair<uint64_t, std::weak_ptr<Listener>>>& Snapshot(size_t count) {
      if (snapshots.size() <= depth) snapshots.emplace_back();
      auto& snapshot = snapshots[depth++];
      snapshot.clear();
      for (size_t i = 0; i < count; ++i)
        snapshot.emplace_back(listeners[i].Id, listeners[i].Call);
      return snapshot;
    }
    void ReleaseSnapshot() { --depth; }
  };
  std::shared_ptr<State> state;
};

}  // namespace lattice::app
