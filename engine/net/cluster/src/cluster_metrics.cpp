/*
 * Renders the counters of a role as Prometheus text, with HELP, TYPE and value lines for each
 * metric.
 */
#include "engine/net/cluster/cluster_metrics.h"

#include <fmt/format.h>

namespace relay::cluster {

namespace {
template <typename T>
void Metric(std::string& out, const char* name, const char* type, const char* help,
            const std::atomic<T>& value) {
  // Placeholder 0 is used three times so that the name is the same on all three lines. Relaxed
  // loads read each value whole, but values changed by another thread meanwhile need not belong to
  // one moment.
  out += fmt::format("# HELP {0} {1}\n# TYPE {0} {2}\n{0} {3}\n", name, help, type,
                     value.load(std::memory_order_relaxed));
}
}  // namespace

std::string ClusterMetrics::RenderPrometheus(const std::string& role) const {
  // The role is text, so it travels as a label on a gauge fixed at 1; doubled braces print as
  // single ones.
  std::string out = fmt::format(
      "# HELP relay_role The process's role in the cluster.\n# TYPE relay_role gauge\n"
      "relay_role{{role=\"{}\"}} 1\n",
      role);
  Metric(out, "relay_directory_up", "gauge", "1 while the room directory answers.", DirectoryUp);
  Metric(out, "relay_directory_errors_total", "counter", "Room directory calls that failed.",
         DirectoryErrors);
  Metric(out, "relay_placements_total", "counter", "Operations handed to a game node.", Placements);
  Metric(out, "relay_reservations_total", "counter", "Places reserved in existing rooms.", Reservations);
  Metric(out, "relay_ticket_refusals_total", "counter", "Room operations refused for their ticket.",
         TicketRefusals);
  Metric(out, "relay_tickets_admitted_total", "counter", "Join tickets admitted.", TicketsAdmitted);
  return out;
}

}  // namespace relay::cluster
