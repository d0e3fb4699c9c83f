// Delivery of SimEvents to the view layer, by event type. Handlers are told each event once: early when
// it was raised on a predicted tick, or when its tick is verified. A predicted event that the
// recomputation of its tick no longer raises is withdrawn; one that the verified tick raises again is
// confirmed (not delivered again).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/ecs/events.h"

namespace lattice {

struct EventInfo {
  int32_t Tick = 0;       // number of the frame the tick started from
  bool Verified = false;  // raised on a verified tick
};

enum class EventDelivery { Raised, Withdrawn, Confirmed };

class EventDispatcher {
 public:
  using SubscriptionId = uint64_t;
  using RawHandler = std::function<void(const void* record, const EventInfo& info)>;

  template <SimEventType T>
  SubscriptionId Subscribe(std::function<void(const T&, const EventInfo&)> handler,
                           EventDelivery delivery = EventDelivery::Raised) {
    return SubscribeRaw(T::EVENT_ID, delivery,
                        [handler = std::move(handler)](const void* record, const EventInfo& info) {
                          if constexpr (std::is_empty_v<T>) {
                            handler(T{}, info);
                          } else {
                            handler(*static_cast<const T*>(record), info);
                          }
                        });
  }
  SubscriptionId SubscribeRaw(EventId id, EventDelivery delivery, RawHandler handler);
  void Unsubscribe(SubscriptionId id);

  void Dispatch(EventId id, EventDelivery delivery, const void* record, const EventInfo& info) const;
  size_t HandlerCount() const;

 private:
  struct Subscription {
    SubscriptionId Id;
    EventId Event;
    EventDelivery Delivery;
    RawHandler Handler;
  };
  std::vector<Subscription> subscriptions;
  SubscriptionId nextId = 1;
};

}  // namespace lattice
