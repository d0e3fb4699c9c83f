/*
 * Keeps a flat list of subscriptions and calls, in the order they were made, those whose event id
 * and delivery kind both match a dispatched event.
 */
#include "engine/session/event_dispatcher.h"

#include <algorithm>

namespace lattice {

EventDispatcher::SubscriptionId EventDispatcher::SubscribeRaw(EventId id, EventDelivery delivery,
                                                              RawHandler handler) {
  const SubscriptionId subscription = nextId++;
  subscriptions.push_back(Subscription{subscription, id, delivery, std::move(handler)});
  return subscription;
}

void EventDispatcher::Unsubscribe(SubscriptionId id) {
  // An id that is no longer subscribed removes nothing.
  std::erase_if(subscriptions, [id](const Subscription& s) { return s.Id == id; });
}

void EventDispatcher::Dispatch(EventId id, EventDelivery delivery, const void* record,
                               const EventInfo& info) const {
  // A handler may unsubscribe while being called: walk a snapshot of the matching handlers.
  std::vector<RawHandler> handlers;
  for (const Subscription& s : subscriptions) {
    // The handler itself is copied, so one unsubscribed during this dispatch is still called, and
    // one added waits for the next.
    if (s.Event == id && s.Delivery == delivery) handlers.push_back(s.Handler);
  }
  for (const RawHandler& handler : handlers)
    handler(record, info);
}

size_t EventDispatcher::HandlerCount() const {
  return subscriptions.size();
}

}  // namespace lattice
