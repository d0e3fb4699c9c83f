/*
 * Keeps event subscriptions in one place while the dispatcher that feeds them is swapped or
 * absent. Handlers are grouped by event id and delivery, and a group holds at most one forwarding
 * subscription on the attached dispatcher, which fans a record out to the whole group.
 * Subscriptions made with no dispatcher wait until Attach connects them.
 */
#include "client/match/sim_event_hub.h"

#include <vector>

namespace client {

lattice::app::Subscription SimEventHub::SubscribeRaw(lattice::EventId id, lattice::EventDelivery delivery,
                                                     RawHandler handler) {
  const Key key{id, delivery};
  Channel& channel = channels[key];
  const uint64_t subscription = nextId++;
  channel.Handlers.emplace(subscription, std::make_shared<RawHandler>(std::move(handler)));
  // A Forwarder of 0 means the channel is not connected, so a second handler for the same key adds
  // no second forwarder.
  if (attached != nullptr && channel.Forwarder == 0) Forward(key, channel);
  std::weak_ptr<int> alive = life;
  // The cancel function may outlive the hub: once life has expired, it returns without touching
  // this.
  return lattice::app::Subscription([this, alive, key, subscription] {
    if (alive.lock()) Remove(key, subscription);
  });
}

void SimEventHub::Forward(const Key& key, Channel& channel) {
  channel.Forwarder = attached->SubscribeRaw(key.first, key.second,
                                             [this, key](const void* record, const lattice::EventInfo& info) {
                                               auto found = channels.find(key);
                                               if (found == channels.end()) return;
                                               Dispatch(found->second, record, info);
                                             });
}

void SimEventHub::Dispatch(const Channel& channel, const void* record, const lattice::EventInfo& info) {
  // A copy of the handler list: handlers may subscribe and unsubscribe while they run. The outermost
  // dispatch reuses one buffer, so steady frames do not allocate; a nested one has its own.
  std::vector<std::weak_ptr<RawHandler>> nested;
  std::vector<std::weak_ptr<RawHandler>>& handlers = dispatching ? nested : dispatchBuffer;
  const bool outermost = !dispatching;
  dispatching = true;
  const size_t base = handlers.size();
  // Weak pointers let a handler removed before its turn be skipped, while the lock below keeps a
  // running one alive if it unsubscribes itself. The channel is not read after this loop.
  for (const auto& [id, handler] : channel.Handlers)
    handlers.push_back(handler);
  for (size_t i = base; i < handlers.size(); ++i) {
    if (auto handler = handlers[i].lock()) (*handler)(record, info);
  }
  handlers.resize(base);
  if (outermost) dispatching = false;
}

void SimEventHub::Remove(const Key& key, uint64_t id) {
  auto found = channels.find(key);
  if (found == channels.end()) return;
  found->second.Handlers.erase(id);
  if (found->second.Handlers.empty()) {
    if (attached != nullptr && found->second.Forwarder != 0) attached->Unsubscribe(found->second.Forwarder);
    channels.erase(found);
  }
}

// The previous dispatcher must still be alive here, because its forwarders are unsubscribed before
// the new one is connected.
void SimEventHub::Attach(lattice::EventDispatcher* dispatcher) {
  if (dispatcher == attached) return;
  if (attached != nullptr) {
    for (auto& [key, channel] : channels) {
      if (channel.Forwarder != 0) attached->Unsubscribe(channel.Forwarder);
      channel.Forwarder = 0;
    }
  }
  attached = dispatcher;
  if (attached != nullptr) {
    for (auto& [key, channel] : channels)
      Forward(key, channel);
  }
}

size_t SimEventHub::HandlerCount() const {
  size_t count = 0;
  for (const auto& [key, channel] : channels)
    count += channel.Handlers.size();
  return count;
}

}  // namespace client
