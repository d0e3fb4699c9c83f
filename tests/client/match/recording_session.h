// A match session that records the commands it is sent: input and tool tests without a simulation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/match/match_session.h"
#include "simulation/model/commands.h"

namespace client::testing {

// A session that records the commands it is sent.
class RecordingSession final : public MatchSession {
 public:
  bool IsRunning() const override { return running; }
  bool SendCommand(std::unique_ptr<lattice::SimCommand> command) override {
    sent.push_back(std::move(command));
    return true;
  }
  const lattice::CommandRegistry& Commands() const override { return registry; }
  lattice::SessionRunner* Runner() override { return nullptr; }
  int LocalSlot() const override { return 0; }
  bool Advance(const lattice::app::FrameClock&) override { return true; }
  const std::string& Failure() const override { return failure; }
  float TickFraction() const override { return 0; }

  // The system switched by command i, and whether on; -1 for another kind of command.
  int SwitchedSystem(size_t i) const {
    auto* command = dynamic_cast<const game::EnableSystemCommand*>(sent.at(i).get());
    return command != nullptr ? command->SystemSignal : -1;
  }

  bool running = true;
  std::vector<std::unique_ptr<lattice::SimCommand>> sent;
  lattice::CommandRegistry registry;
  std::string failure;
};

}  // namespace client::testing
