/*
 * Checks that a handler subscribed once on the hub follows it from one dispatcher to the next, and
 * that its handle can be reset after the hub is destroyed. Raise sends events straight to a
 * dispatcher, so they reach the handler only while the hub is attached there.
 */
#include "client/match/sim_event_hub.h"

#include <gtest/gtest.h>

#include <vector>

#include "simulation/model/events.h"

namespace client {
namespace {

void Raise(lattice::EventDispatcher& dispatcher, uint8_t position) {
  game::EventPlayerQualified event{};
  event.Position = position;
  dispatcher.Dispatch(game::EventPlayerQualified::EVENT_ID, lattice::EventDelivery::Raised, &event, {});
}

TEST(SimEventHub, AScreenSubscribesOnceAndHearsEverySessionItIsAttachedTo) {
  SimEventHub hub;
  std::vector<int> heard;
  lattice::app::Subscription screen = hub.Subscribe<game::EventPlayerQualified>(
      [&](const game::EventPlayerQualified& e, const lattice::EventInfo&) { heard.push_back(e.Position); });
  {
    lattice::EventDispatcher first;
    Raise(first, 1);  // not attached yet
    hub.Attach(&first);
    Raise(first, 2);
    hub.Attach(nullptr);  // the session ends: detach before its runner goes
    // Detaching has to remove the hub's handler even though the screen is still subscribed.
    EXPECT_EQ(first.HandlerCount(), 0u);
  }
  lattice::EventDispatcher second;
  hub.Attach(&second);
  Raise(second, 3);
  screen.Reset();
  // Raised after the reset, so a 4 in heard would mean the handler outlived its subscription.
  Raise(second, 4);
  EXPECT_EQ(heard, (std::vector<int>{2, 3}));
  EXPECT_EQ(second.HandlerCount(), 0u);  // the last subscriber gone, the forwarder went too
  hub.Attach(nullptr);
}

TEST(SimEventHub, ASubscriptionThatOutlivesTheHubIsHarmless) {
  lattice::app::Subscription late;
  {
    SimEventHub hub;
    late = hub.Subscribe<game::EventPlayerQualified>([](const auto&, const auto&) {});
  }
  late.Reset();  // asan: nothing dangles
  SUCCEED();
}

}  // namespace
}  // namespace client
