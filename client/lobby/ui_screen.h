// The screen framework: every full-screen view of the client is a UIScreen, one live object per screen
// class, reached through class-wide operations that do nothing while no live instance exists. The
// screen's node is its panel: showing switches it on, hiding off, with hooks told whether this is the
// first show or hide since the last reset.
//
// A screen owns what it starts: its coroutines (Tasks()) and subscriptions (Keep()) end when it is
// destroyed, and its class-wide Instance is cleared by its own destructor.
//
// Node names: a screen's root is named after its class ("MainMenuView").
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/subscription.h"
#include "engine/app/task_scope.h"
#include "engine/app/ui/node.h"

namespace client {

class UIScreenBase : public lattice::app::ui::Node {
 public:
  explicit UIScreenBase(std::string name) : Node(std::move(name)) {}
  ~UIScreenBase() override;

  bool StartEnabled = false;  // visible after a reset

  virtual bool VerifyCanShow() { return true; }
  virtual void OnShowScreen(bool first) { (void)first; }
  virtual void OnHideScreen(bool first) { (void)first; }
  virtual void OnScreenDestroy() {}
  // Both first-flags true; shown if StartEnabled, else hidden; with `cascade`, every other active screen
  // below this one is reset too.
  virtual void ResetScreenToStartState(bool cascade);

  bool IsScreenInstanceVisible() const { return ActiveInHierarchy(); }
  // Per-object forms, for buttons.
  void ShowScreenInstance();
  void HideScreenInstance();
  void ToggleScreenInstance();

  lattice::app::TaskScope& Tasks() { return tasks; }
  void Keep(lattice::app::Subscription subscription) { subscriptions.push_back(std::move(subscription)); }

 protected:
  virtual bool& FirstShow() = 0;
  virtual bool& FirstHide() = 0;

 private:
  void ResetBelow(Node& node);

  lattice::app::TaskScope tasks;
  std::vector<lattice::app::Subscription> subscriptions;
};

template <typename T>
class UIScreen : public UIScreenBase {
 public:
  static T* Instance() { return instance; }

  static void ShowScreen() {
    if (instance != nullptr) instance->ShowScreenInstance();
  }
  static void HideScreen() {
    if (instance != nullptr) instance->HideScreenInstance();
  }
  static void ShowScreen(bool show) {
    if (instance != nullptr && instance->IsScreenInstanceVisible() != show)
      show ? ShowScreen() : HideScreen();
  }
  static void ToggleScreen() {
    if (instance != nullptr) instance->ToggleScreenInstance();
  }
  static bool IsScreenVisible() { return instance != nullptr && instance->IsScreenInstanceVisible(); }
  static void DestroyScreen() {
    if (instance == nullptr) return;
    T* dying = instance;
    dying->OnScreenDestroy();
    instance = nullptr;
    if (dying->Parent() != nullptr) dying->Destroy();
  }

  // Makes the screen under `parent`: an older live screen of the class is switched off and destroyed,
  // the new one becomes Instance and is reset (Algorithm: the newest screen object of a class wins).
  template <typename... Args>
  static T& Create(lattice::app::ui::Node& parent, Args&&... args) {
    if (instance != nullptr) {
      T* old = instance;
      old->SetActive(false);
      instance = nullptr;
      if (old->Parent() != nullptr) old->Destroy();
    }
    T& screen = parent.Emplace<T>(std::forward<Args>(args)...);
    instance = &screen;
    screen.ResetScreenToStartState(false);
    return screen;
  }

 protected:
  using UIScreenBase::UIScreenBase;
  ~UIScreen() override {
    if (instance == this) instance = nullptr;
  }
  bool& FirstShow() override { return firstShow; }
  bool& FirstHide() override { return firstHide; }

 private:
  static inline T* instance = nullptr;
  static inline bool firstShow = true;
  static inline bool firstHide = true;
};

}  // namespace client
