/*
 * Checks node lifetime, activation, lookup and sibling order by having probes write their hooks
 * into one shared log and comparing that log with the exact expected sequence. Tests clear the log
 * after setup, so the comparison covers the step under test. Enabling runs from parent to child,
 * while disabling and destroying run from child to parent. The log must be declared before the
 * canvas, because nodes still write to it while the canvas is being torn down.
 */
#include "engine/app/ui/node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/ui/canvas.h"

namespace lattice::app::ui {
namespace {

// Records its lifecycle into a shared log.
class Probe : public Node {
 public:
  // Keeps a pointer to the caller's log, which must outlive the probe since the destructor writes
  // to it too.
  Probe(std::string name, std::vector<std::string>& journal) : Node(std::move(name)), log(&journal) {}
  // Runs before the Node base is destroyed, so Name() is still usable and a parent logs its
  // deletion ahead of the children its base still owns.
  ~Probe() override { log->push_back(Name() + ":deleted"); }

 protected:
  void OnEnable() override { log->push_back(Name() + ":enable"); }
  void OnDisable() override { log->push_back(Name() + ":disable"); }
  void OnDestroy() override { log->push_back(Name() + ":destroy"); }

 private:
  std::vector<std::string>* log;
};

class ProbeComponent : public Component {
 public:
  explicit ProbeComponent(std::vector<std::string>& journal) : log(&journal) {}
  void OnEnable() override { log->push_back("component:enable"); }
  void OnDisable() override { log->push_back("component:disable"); }
  void OnDestroy() override { log->push_back("component:destroy"); }

 private:
  std::vector<std::string>* log;
};

TEST(NodeTest, ActiveInHierarchyFollowsTheCanvasAndEveryAncestor) {
  std::vector<std::string> log;
  Canvas canvas;
  auto detached = std::make_unique<Probe>("Screen", log);
  Probe& screen = *detached;
  Probe& panel = screen.Emplace<Probe>("Panel", log);
  EXPECT_FALSE(panel.ActiveInHierarchy()) << "nothing is active before it is under a canvas";
  EXPECT_TRUE(log.empty());

  // Ownership moves to the canvas but the node stays at the same address, so the references taken
  // earlier remain valid.
  canvas.Add(std::move(detached));
  EXPECT_TRUE(panel.ActiveInHierarchy());
  EXPECT_EQ(log, (std::vector<std::string>{"Screen:enable", "Panel:enable"}));

  log.clear();
  screen.SetActive(false);
  EXPECT_FALSE(panel.ActiveInHierarchy());
  EXPECT_TRUE(panel.ActiveSelf());
  EXPECT_EQ(log, (std::vector<std::string>{"Panel:disable", "Screen:disable"}));

  log.clear();
  // The panel is already inactive through its parent, so this changes its own flag without running
  // a hook, and re-enabling the screen then skips it.
  panel.SetActive(false);
  screen.SetActive(true);
  EXPECT_FALSE(panel.ActiveInHierarchy()) << "an inactive child stays inactive under an active parent";
  EXPECT_EQ(log, (std::vector<std::string>{"Screen:enable"}));
}

TEST(NodeTest, DestroyRunsHooksChildrenFirstAndExpiresHandles) {
  std::vector<std::string> log;
  Canvas canvas;
  Probe& screen = canvas.Emplace<Probe>("Screen", log);
  Probe& panel = screen.Emplace<Probe>("Panel", log);
  panel.AddComponent<ProbeComponent>(log);
  NodeRef<Probe> screenRef(&screen);
  NodeRef<> panelRef(&panel);
  std::weak_ptr<const void> life = panel.Liveness();
  log.clear();

  screen.Destroy();
  EXPECT_FALSE(screenRef);
  EXPECT_FALSE(panelRef);
  EXPECT_TRUE(life.expired());
  // Hooks finish for the whole subtree before anything is deleted, and a component's hook runs
  // before the same hook of its node. That lets OnDestroy still reach parents and children.
  EXPECT_EQ(log, (std::vector<std::string>{"component:disable", "Panel:disable", "component:destroy",
                                           "Panel:destroy", "Screen:disable", "Screen:destroy",
                                           "Screen:deleted", "Panel:deleted"}));
  EXPECT_EQ(canvas.FindChild("Screen"), nullptr);
}

TEST(NodeTest, DestroyingTheCanvasNotifiesEveryNode) {
  std::vector<std::string> log;
  {
    Canvas canvas;
    // Emplace returns the new node, so the chained call makes B a child of A.
    canvas.Emplace<Probe>("A", log).Emplace<Probe>("B", log);
    log.clear();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"B:disable", "B:destroy", "A:disable", "A:destroy", "A:deleted",
                                           "B:deleted"}));
}

TEST(NodeTest, PathsAndSiblingOrder) {
  Canvas canvas;
  Node& menu = canvas.Emplace<Node>("MainMenuView");
  Node& play = menu.Emplace<Node>("Play");
  Node& quit = menu.Emplace<Node>("Quit");
  Node& items = menu.Emplace<Node>("Items");
  Node& red = items.Emplace<Node>("RedBlob");

  EXPECT_EQ(canvas.FindPath("MainMenuView/Play"), &play);
  EXPECT_EQ(canvas.FindPath("MainMenuView/Items/RedBlob"), &red);
  EXPECT_EQ(canvas.FindPath("MainMenuView/Nope"), nullptr);
  // The path starts below the canvas, so it can be passed back to FindPath on the canvas.
  EXPECT_EQ(red.Path(), "MainMenuView/Items/RedBlob");

  quit.SetAsFirstSibling();
  EXPECT_EQ(&menu.Child(0), &quit);
  EXPECT_EQ(&menu.Child(1), &play);
  // The order goes from Play, Quit, Items to Quit, Play, Items and then to Play, Items, Quit; the
  // index is the final position.
  quit.SetSiblingIndex(2);
  EXPECT_EQ(&menu.Child(1), &items);
  EXPECT_EQ(&menu.Child(2), &quit);

  Node& later = canvas.Emplace<Node>("Later");
  EXPECT_EQ(&canvas.Child(canvas.ChildCount() - 1), &canvas.OverlayLayer()) << "the overlay stays on top";
  later.SetAsLastSibling();
  EXPECT_EQ(&canvas.Child(canvas.ChildCount() - 1), &canvas.OverlayLayer());
}

TEST(NodeTest, OpacityMultipliesDownTheTree) {
  Canvas canvas;
  Node& group = canvas.Emplace<Node>("Group");
  Node& child = group.Emplace<Node>("Child");
  group.SetOpacity(0.5f);
  child.SetOpacity(0.5f);
  // The group's 0.5 times the child's own 0.5 gives 0.25.
  EXPECT_FLOAT_EQ(child.OpacityInHierarchy(), 0.25f);
  group.SetOpacity(2);
  EXPECT_FLOAT_EQ(group.Opacity(), 1) << "opacity is clamped to 0..1";
}

TEST(NodeTest, DetachedNodeCanMoveToAnotherParent) {
  std::vector<std::string> log;
  Canvas canvas;
  Node& a = canvas.Emplace<Node>("A");
  Node& b = canvas.Emplace<Node>("B");
  Probe& moving = a.Emplace<Probe>("Moving", log);
  log.clear();
  // The caller owns the subtree while it is detached, and the node survives the move: the log
  // shows a disable and an enable, with no destroy between them.
  std::unique_ptr<Node> taken = moving.Detach();
  EXPECT_FALSE(moving.ActiveInHierarchy());
  b.AddChild(std::move(taken));
  EXPECT_EQ(moving.Parent(), &b);
  EXPECT_EQ(log, (std::vector<std::string>{"Moving:disable", "Moving:enable"}));
}

}  // namespace
}  // namespace lattice::app::ui
