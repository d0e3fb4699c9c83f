// SimEventHub: the app-wide place screens hear SimEvents from. A screen subscribes once, for its whole
// life; the current session's runner feeds the hub (Attach), so a screen outlives a session and hears
// the next one without subscribing again. Subscriptions end with their Subscription object.
//
// The owner of a session attaches its runner's dispatcher when the session starts and detaches it
// (Attach(nullptr)) before the runner is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/app/subscription.h"
#include "engine/session/event_dispatcher.h"

namespace client {

class SimEventHub {
 public:
  using RawHandler = std::function<void(const void* record, const lattice::EventInfo& info)>;

  SimEventHub() = default;
  ~SimEventHub() { Attach(nullptr); }
  SimEventHub(const SimEventHub&) = delete;
  SimEventHub& operator=(const SimEventHub&) = delete;

  template <lattice::SimEventType T>
  lattice::app::Subscription Subscribe(std::function<void(const T&, const lattice::EventInfo&)> handler,
                                       lattice::EventDelivery delivery = lattice::EventDelivery::Raised) {
    return SubscribeRaw(T::EVENT_ID, delivery,
                        [handler = std::move(handler)](const void* record, const lattice::EventInfo& info) {
                          if constexpr (std::is_empty_v<T>) {
                            handler(T{}, info);
                          } else {
                            handler(*static_cast<const T*>(record), info);
                          }
                        });
  }
  lattice::app::Subscription SubscribeRaw(lattice::EventId id, lattice::EventDelivery delivery,
                                          RawHandler handler);

  // The dispatcher of the session whose events the hub forwards now; null for none.
  void Attach(lattice::EventDispatcher* dispatcher);
  lattice::EventDispatcher* Attached() const { return attached; }
  size_t HandlerCount() const;

 private:
  using Key = std::pair<lattice::EventId, lattice::EventDelivery>;
  struct Channel {
    std::map<uint64_t, std::shared_ptr<RawHandler>> Handlers;  // by subscription order
    lattice::EventDispatcher::SubscriptionId Forwarder = 0;    // on the attached dispatcher, 0 for none
  };

  void Forward(const Key& key, Channel& channel);
  void Remove(const Key& key, uint64_t id);
  void Dispatch(const Channel& channel, const void* record, const lattice::EventInfo& info);

  std::map<Key, Channel> channels;
  lattice::EventDispatcher* attached = nullptr;
  uint64_t nextId = 1;
  std::vector<std::weak_ptr<RawHandler>> dispatchBuffer;
  bool dispatching = false;
  std::shared_ptr<int> life = std::make_shared<int>(0);  // subscriptions that outlive the hub do nothing
};

}  // namespace client
