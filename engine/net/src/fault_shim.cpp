/*
 * Relays UDP datagrams between clients and one upstream server while dropping, duplicating,
 * delaying and reordering them at random. Start binds a loopback port and launches the thread that
 * executes Run, which polls the sockets, hands what it reads to Submit and sends queued datagrams
 * once they fall due. Each client address gets an upstream socket of its own, so a reply arriving
 * there shows which client it belongs to. The thread alone touches routes and queue while it runs;
 * only the configuration and the counters are shared, under the mutex.
 */
#include "engine/net/fault_shim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <queue>
#include <random>
#include <vector>

#include "engine/net/detail/enet_support.h"

namespace relay {

namespace {

// Non-blocking is essential: Run reads each socket until recvfrom fails, and a blocking socket
// would stall the thread there. Port 0 lets the system choose a free one.
int OpenUdp(std::uint16_t port, std::string* error) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (error) *error = std::string("bind: ") + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Address bits sit above the 16 port bits, so two clients on one host still differ. Both stay in
// network byte order, since the key is only compared.
std::uint64_t Key(const sockaddr_in& address) {
  return (static_cast<std::uint64_t>(address.sin_addr.s_addr) << 16) | address.sin_port;
}

}  // namespace

struct FaultShim::Impl {
  struct Pending {
    std::int64_t DueUs = 0;
    std::uint64_t Order = 0;  // keeps equal due times in send order
    int Fd = -1;
    sockaddr_in To{};
    std::vector<std::uint8_t> Data;
    // With std::greater this puts the earliest due datagram on top; at equal due times, Order 5
    // leaves before Order 7.
    bool operator>(const Pending& other) const {
      return DueUs != other.DueUs ? DueUs > other.DueUs : Order > other.Order;
    }
  };
  struct Route {
    int UpstreamFd = -1;  // this client's own socket towards the server
    sockaddr_in Client{};
  };

  ~Impl() {
    if (ListenFd >= 0) ::close(ListenFd);
    for (auto& [key, route] : Routes)
      ::close(route.UpstreamFd);
  }

  // Applies the faults to one datagram and queues what survives.
  void Submit(int fd, const sockaddr_in& to, const std::uint8_t* data, std::size_t size, std::int64_t nowUs) {
    std::lock_guard lock(Mutex);
    // A chance of 0 draws no random number, and 100 always hits because the remainder is at most
    // 99.
    auto chance = [&](std::uint32_t percent) { return percent > 0 && Random() % 100 < percent; };
    if (chance(Config.DropPercent)) {
      ++Stats.Dropped;
      return;
    }
    const int copies = chance(Config.DuplicatePercent) ? 2 : 1;
    if (copies == 2) ++Stats.Duplicated;
    // Each copy draws its own jitter and hold, so the second may overtake the first.
    for (int i = 0; i < copies; ++i) {
      std::int64_t delay = static_cast<std::int64_t>(Config.DelayMs) * 1000;
      if (Config.JitterMs > 0) delay += static_cast<std::int64_t>(Random() % (Config.JitterMs * 1000 + 1));
      // Holding a datagram lets later ones pass: with a 10 ms delay and a 30 ms hold it is due
      // after 40 ms, while one received 5 ms later without a hold leaves at 15 ms.
      if (chance(Config.ReorderPercent)) {
        delay += static_cast<std::int64_t>(Config.ReorderHoldMs) * 1000;
        ++Stats.Reordered;
      }
      Queue.push(Pending{nowUs + delay, NextOrder++, fd, to, std::vector<std::uint8_t>(data, data + size)});
    }
  }

  FaultConfig Config;
  FaultStats Stats;
  std::mutex Mutex;  // guards Config and Stats against SetConfig and Stats from the owner's thread
  std::mt19937_64 Random;
  int ListenFd = -1;
  sockaddr_in Upstream{};
  std::map<std::uint64_t, Route> Routes;  // by client address
  std::map<int, std::uint64_t> RouteOfFd;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> Queue;
  std::uint64_t NextOrder = 0;
};

FaultShim::FaultShim() : impl_(std::make_unique<Impl>()) {}
FaultShim::~FaultShim() {
  Stop();
}

bool FaultShim::Start(const FaultConfig& config, const std::string& upstreamHost, std::uint16_t upstreamPort,
                      std::string* error) {
  if (thread_.joinable()) return false;
  // A fresh Impl closes the previous run's sockets and zeroes its counters, which stay readable
  // after Stop until then.
  impl_ = std::make_unique<Impl>();
  impl_->Config = config;
  impl_->Random.seed(config.Seed);
  impl_->Upstream.sin_family = AF_INET;
  impl_->Upstream.sin_port = htons(upstreamPort);
  if (::inet_pton(AF_INET, upstreamHost == "localhost" ? "127.0.0.1" : upstreamHost.c_str(),
                  &impl_->Upstream.sin_addr) != 1) {
    if (error) *error = "upstream must be an IPv4 address";
    return false;
  }
  impl_->ListenFd = OpenUdp(0, error);
  if (impl_->ListenFd < 0) return false;
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(impl_->ListenFd, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = ntohs(bound.sin_port);
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void FaultShim::Stop() {
  if (!thread_.joinable()) return;
  // Run tests this flag once per round, so the join waits for about one poll timeout. Datagrams
  // still queued are discarded.
  stop_ = true;
  thread_.join();
}

void FaultShim::SetConfig(const FaultConfig& config) {
  std::lock_guard lock(impl_->Mutex);
  impl_->Config = config;
}

FaultStats FaultShim::Stats() const {
  std::lock_guard lock(impl_->Mutex);
  return impl_->Stats;
}

void FaultShim::Run() {
  Impl& d = *impl_;
  std::vector<std::uint8_t> buffer(65536);
  while (!stop_) {
    std::vector<pollfd> fds{{d.ListenFd, POLLIN, 0}};
    for (const auto& [key, route] : d.Routes)
      fds.push_back({route.UpstreamFd, POLLIN, 0});
    std::int64_t now = detail::NowUs();
    // At most 5 ms, so that Stop is noticed soon; a datagram due in 3'200 us shortens the wait to
    // 3 ms, an overdue one to 0.
    int waitMs = 5;
    if (!d.Queue.empty())
      waitMs = static_cast<int>(std::clamp<std::int64_t>((d.Queue.top().DueUs - now) / 1000, 0, 5));
    ::poll(fds.data(), fds.size(), waitMs);
    now = detail::NowUs();
    for (const pollfd& p : fds) {
      if ((p.revents & POLLIN) == 0) continue;
      while (true) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            ::recvfrom(p.fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0) break;
        if (p.fd == d.ListenFd) {
          auto& route = d.Routes[Key(from)];
          // The map has just created this entry if the descriptor is still -1. When no socket can
          // be opened the entry is erased again, so the client's next datagram retries.
          if (route.UpstreamFd < 0) {
            route.UpstreamFd = OpenUdp(0, nullptr);
            route.Client = from;
            if (route.UpstreamFd < 0) {
              d.Routes.erase(Key(from));
              continue;
            }
            d.RouteOfFd[route.UpstreamFd] = Key(from);
          }
          d.Submit(route.UpstreamFd, d.Upstream, buffer.data(), static_cast<std::size_t>(got), now);
        } else {
          // Replies leave through the listening socket, so the client sees them come from the
          // address it sent to.
          const auto it = d.RouteOfFd.find(p.fd);
          if (it == d.RouteOfFd.end()) continue;
          d.Submit(d.ListenFd, d.Routes[it->second].Client, buffer.data(), static_cast<std::size_t>(got),
                   now);
        }
      }
    }
    while (!d.Queue.empty() && d.Queue.top().DueUs <= now) {
      // This reference into the queue dies with the pop, which therefore comes last.
      const Impl::Pending& next = d.Queue.top();
      ::sendto(next.Fd, next.Data.data(), next.Data.size(), 0, reinterpret_cast<const sockaddr*>(&next.To),
               sizeof next.To);
      {
        std::lock_guard lock(d.Mutex);
        ++d.Stats.Forwarded;
      }
      d.Queue.pop();
    }
  }
}

}  // namespace relay
