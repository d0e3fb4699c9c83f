/*
 * Checks three ways of holding shared objects: one created on first use, a store that owns objects
 * across reloads, and a lookup of the live object of a type. All of them keep state outside the
 * tests, so each test has to take that state into account.
 */
#include "framework/data/singleton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Foundry::Proto {
namespace {

struct Counter : Singleton<Counter> {
  int value = 0;
};

TEST(Singleton, CreatesOnceUntilReset) {
  Counter::Instance().value = 4;
  EXPECT_EQ(Counter::Instance().value, 4);
  EXPECT_EQ(&Counter::Instance(), &Counter::Instance());
  Counter::Reset();
  // HasInstance does not create the object, whereas the Instance call below does, with value back
  // at 0.
  EXPECT_FALSE(Counter::HasInstance());
  EXPECT_EQ(Counter::Instance().value, 0);
}

// Writes its name to the log when destroyed. The log is held by reference and must outlive the
// object.
struct Tracked {
  Tracked(std::vector<std::string>& destroyedLog, std::string objectName)
      : log(destroyedLog), name(std::move(objectName)) {}
  ~Tracked() { log.push_back(name); }
  std::vector<std::string>& log;
  std::string name;
};

TEST(DontDestroyOnLoad, OnlyMarkedObjectsGoAtAReload) {
  std::vector<std::string> destroyed;
  Tracked& keeper = DontDestroyOnLoad::Keep(std::make_unique<Tracked>(destroyed, "keeper"));
  DontDestroyOnLoad::Keep(std::make_unique<Tracked>(destroyed, "menu"), true);
  Tracked& later = DontDestroyOnLoad::Keep(std::make_unique<Tracked>(destroyed, "later"));
  EXPECT_TRUE(DontDestroyOnLoad::SetDestroyOnReload(&later));
  EXPECT_FALSE(DontDestroyOnLoad::SetDestroyOnReload(&destroyed));
  DontDestroyOnLoad::DestroyMarkedObjects();
  // Objects go in the reverse of the order they were kept.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"later", "menu"}));
  EXPECT_TRUE(DontDestroyOnLoad::IsKept(&keeper));
  EXPECT_FALSE(DontDestroyOnLoad::IsKept(&later));
  // Marking the last object empties the store of this test's objects while the vector their
  // destructors write to still exists.
  DontDestroyOnLoad::SetDestroyOnReload(&keeper);
  DontDestroyOnLoad::DestroyMarkedObjects();
  EXPECT_EQ(destroyed.back(), "keeper");
}

struct SceneThing : SceneSingleton<SceneThing> {
  SceneThing() = default;
  explicit SceneThing(Unlisted tag) : SceneSingleton(tag) {}
};

TEST(SceneSingleton, FindsTheFirstLiveObjectAndNeverADeadOne) {
  EXPECT_EQ(SceneThing::Current(), nullptr);
  // Built with the tag, an object does not register itself, so Current cannot return it.
  SceneThing standIn{SceneThing::Unlisted{}};
  EXPECT_FALSE(SceneThing::HasInstance());
  auto first = std::make_unique<SceneThing>();
  SceneThing second;
  EXPECT_EQ(SceneThing::Current(), first.get());
  first.reset();
  EXPECT_EQ(SceneThing::Current(), &second);
}

}  // namespace
}  // namespace Foundry::Proto
