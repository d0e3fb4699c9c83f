/*
 * Switches a screen's node, then calls its hook with a first-time flag that UIScreen stores per
 * class and a reset raises again.
 */
#include "client/lobby/ui_screen.h"

namespace client {

UIScreenBase::~UIScreenBase() {
  // Coroutines and subscriptions go before the nodes they may touch.
  tasks.CancelAll();
  subscriptions.clear();
}

void UIScreenBase::ShowScreenInstance() {
  if (!VerifyCanShow()) return;
  SetActive(true);
  const bool first = FirstShow();
  OnShowScreen(first);
  // Cleared after the hook, so a show nested inside it also counts as first.
  FirstShow() = false;
}

void UIScreenBase::HideScreenInstance() {
  SetActive(false);
  const bool first = FirstHide();
  OnHideScreen(first);
  FirstHide() = false;
}

void UIScreenBase::ToggleScreenInstance() {
  if (IsScreenInstanceVisible()) {
    HideScreenInstance();
  } else {
    ShowScreenInstance();
  }
}

void UIScreenBase::ResetScreenToStartState(bool cascade) {
  // With StartEnabled false, the hide below uses up its own flag and the next show still counts as
  // first.
  FirstShow() = true;
  FirstHide() = true;
  if (StartEnabled) {
    ShowScreenInstance();
  } else {
    HideScreenInstance();
  }
  if (cascade) ResetBelow(*this);
}

void UIScreenBase::ResetBelow(Node& node) {
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    Node& child = node.Child(i);
    // An inactive child is skipped together with its whole subtree.
    if (!child.ActiveInHierarchy()) continue;
    if (auto* screen = dynamic_cast<UIScreenBase*>(&child)) {
      screen->ResetScreenToStartState(false);
    } else {
      ResetBelow(child);
    }
  }
}

}  // namespace client
