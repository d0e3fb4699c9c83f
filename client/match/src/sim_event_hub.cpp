#include "client/match/sim_event_hub.h"

#include <vector>

namespace client {

lattice::app::Subscription SimEventHub::SubscribeRaw(lattice::EventId id, lattice::EventDelivery delivery,
                                                     RawHandler handler) {
  const Key key{id, delivery};
  Channel& channel = channels[key];
  const uint64_t subscription = nextId++;
  channel.Handlers.emplace(subscription, std::make_shared<RawHandler>(std::move(handler)));
  if (attached != nullptr && channel.Forwarder == 0) Forward(key, channel);
  std::weak_ptr<int> alive = life;
  return lattice::app::Subscription([this, alive, key, subscription] {
    if (alive.lock()) Remove(key, subscription);
  });
}

void SimEventHub::Forward(const Key& key, Channel& channel) {
  channel.Forwarder = attached->SubscribeRaw(key.first, key.second,
                                             [this, key](const void* record, const lattice::EventInfo& info) {
                                               auto found = channels.find(key);
                                               if (found == channels.end()) return;
                                               // A copy of the handler list: handlers may subscribe and
                                               // unsubscribe while they run.
                                               std::vector<std::weak_ptr<RawHandler>> handlers;
                                               handlers.reserve(found->second.Handlers.size());
                                               for (const auto& [id, handler] : found->second.Handlers)
                                                 handlers.push_back(handler);
                                               for (const auto& weak : handlers) {
                                                 if (auto handler = weak.lock()) (*handler)(record, info);
                                               }
                                             });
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
