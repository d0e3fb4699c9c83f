// SimCommands: records a client attaches to its slot's tick. Kinds are numbered on the wire by their
// position in the session's command list: the platform's debug command, the compound command, then the
// game's commands in the order the game adds them.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/bits/bit_stream.h"
#include "engine/ecs/entity.h"

namespace lattice {

class SimCommand {
 public:
  virtual ~SimCommand() = default;
  // Reads or writes the fields, in wire order, according to the stream's direction.
  virtual void Serialize(BitStream& stream) = 0;
};

// The platform's own developer command, run by the platform's debug-command system.
class DebugCommand : public SimCommand {
 public:
  enum Operation : uint8_t { NONE = 0, DESTROY_ENTITY = 1, SET_POSITION = 2 };

  uint8_t Op = NONE;
  EntityHandle Entity;
  FixedVec2 Position;  // for SET_POSITION, world units

  void Serialize(BitStream& stream) override;
};

class CommandRegistry;

// Several commands executed together on one tick.
class CompoundCommand : public SimCommand {
 public:
  static constexpr size_t MAX_ENTRIES = 32;

  explicit CompoundCommand(const CommandRegistry* commandList = nullptr) : registry(commandList) {}
  std::vector<std::unique_ptr<SimCommand>> Commands;

  void Serialize(BitStream& stream) override;

 private:
  const CommandRegistry* registry;
};

class CommandRegistry {
 public:
  static constexpr int KIND_BITS = 16;
  static constexpr size_t MAX_COMMAND_BYTES = 1024;

  CommandRegistry();  // the two platform kinds

  template <typename T>
  void Add(std::string name) {
    AddKind(std::move(name), typeid(T), [](const CommandRegistry&) { return std::make_unique<T>(); });
  }

  size_t Count() const { return kinds.size(); }
  const std::string& Name(size_t kind) const { return kinds[kind].Name; }
  // Wire number of a command's kind, -1 when it is not in the list.
  int KindOf(const SimCommand& command) const;
  std::unique_ptr<SimCommand> Create(size_t kind) const;

  // Kind number then fields. Empty with an error when the kind is unknown or the encoding too large.
  std::vector<uint8_t> Encode(const SimCommand& command, std::string* error = nullptr) const;
  struct Decoded {
    std::unique_ptr<SimCommand> Command;
    std::string Error;
  };
  Decoded Decode(std::span<const uint8_t> bytes) const;

  // Used by the compound command for its entries.
  void WriteEntry(BitStream& stream, const SimCommand& command) const;
  std::unique_ptr<SimCommand> ReadEntry(BitStream& stream, bool allowCompound) const;

 private:
  struct Kind {
    std::string Name;
    std::type_index Type;
    std::function<std::unique_ptr<SimCommand>(const CommandRegistry&)> Create;
  };
  void AddKind(std::string name, std::type_index type,
               std::function<std::unique_ptr<SimCommand>(const CommandRegistry&)> create);

  std::vector<Kind> kinds;
};

}  // namespace lattice
