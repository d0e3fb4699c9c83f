// The client framework's application-wide objects, in their C++ form.
//
// Singleton<T>::Instance() creates one T on first use and returns it ever after (until Reset(), which
// tests and the reload use). Main thread only.
//
// SceneSingleton<T>::Current() is the first live object of T (the earliest made of those alive), null
// when none lives: an object registers itself when made and leaves when destroyed, so the accessor never
// hands out a dead one.
//
// DontDestroyOnLoad keeps objects alive across scene changes: the app hands it the object, and it owns
// the object until the process ends; objects marked destroy-on-reload are destroyed by
// DestroyMarkedObjects(), which the reload calls.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Foundry::Proto {

template <typename T>
class Singleton {
 public:
  static T& Instance() {
    if (!instance) instance.reset(new T());
    return *instance;
  }
  static bool HasInstance() { return static_cast<bool>(instance); }
  static void Reset() { instance.reset(); }

 protected:
  Singleton() = default;

 private:
  static inline std::unique_ptr<T> instance;
};

template <typename T>
class SceneSingleton {
 public:
  static T* Current() { return live.empty() ? nullptr : static_cast<T*>(live.front()); }
  static bool HasInstance() { return !live.empty(); }
  // Tags a stand-in object that must never be found (an inert default behind an accessor).
  struct Unlisted {};

  SceneSingleton(const SceneSingleton&) = delete;
  SceneSingleton& operator=(const SceneSingleton&) = delete;

 protected:
  SceneSingleton() { live.push_back(this); }
  explicit SceneSingleton(Unlisted) {}
  ~SceneSingleton() { std::erase(live, this); }

 private:
  static inline std::vector<SceneSingleton*> live;
};

class DontDestroyOnLoad {
 public:
  // Takes ownership of the object; with `destroyOnReload` it is also marked for DestroyMarkedObjects().
  template <typename T>
  static T& Keep(std::unique_ptr<T> object, bool destroyOnReload = false) {
    T& kept = *object;
    Entries().push_back({std::shared_ptr<void>(std::move(object)), destroyOnReload});
    return kept;
  }
  // Marks a kept object for destruction at the next reload. False when the object is not kept here.
  static bool SetDestroyOnReload(const void* object) {
    for (auto& entry : Entries()) {
      if (entry.object.get() == object) {
        entry.destroyOnReload = true;
        return true;
      }
    }
    return false;
  }
  static bool IsKept(const void* object) {
    return std::any_of(Entries().begin(), Entries().end(),
                       [object](const Entry& e) { return e.object.get() == object; });
  }
  // Destroys every marked object (latest first) and forgets them.
  static void DestroyMarkedObjects() {
    std::vector<std::shared_ptr<void>> doomed;
    auto& entries = Entries();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      if (entry->destroyOnReload) doomed.push_back(std::move(entry->object));
    }
    std::erase_if(entries, [](const Entry& e) { return e.object == nullptr; });
    doomed.clear();
  }

 private:
  struct Entry {
    std::shared_ptr<void> object;
    bool destroyOnReload;
  };
  static std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
  }
};

}  // namespace Foundry::Proto
