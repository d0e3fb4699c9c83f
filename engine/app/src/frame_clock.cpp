#include "engine/app/frame_clock.h"

#include <chrono>
#include <thread>

namespace lattice::app {

double SystemTimeSource::Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The app loop's frame pacing: the only sleep of the client.
void SystemTimeSource::WaitUntil(double seconds) {
  const double wait = seconds - Now();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

}  // namespace lattice::app
