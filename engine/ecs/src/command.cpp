/*
 * Turns commands into bytes and back. A command travels as its kind number in KIND_BITS bits
 * followed by its own fields, and the kind number is its position in the registry's list, so both
 * ends must add kinds in the same order. Encode and Decode wrap WriteEntry and ReadEntry; a
 * compound command calls the same two for its entries, and a failure stays in the shared stream
 * until the outer call reports it.
 */
#include "engine/ecs/command.h"

namespace lattice {

void DebugCommand::Serialize(BitStream& stream) {
  stream.Serialize(Op);
  stream.Serialize(Entity.Index);
  stream.Serialize(Entity.Version);
  stream.Serialize(Position);
}

void CompoundCommand::Serialize(BitStream& stream) {
  if (registry == nullptr) return stream.Fail("compound command without a command list");
  uint8_t count = static_cast<uint8_t>(Commands.size());
  // Tests the vector's size rather than count, because the cast to eight bits wraps: 257 entries
  // would give a count of 1.
  if (stream.IsWriting() && Commands.size() > MAX_ENTRIES)
    return stream.Fail("compound command has too many entries");
  stream.Serialize(count);
  if (stream.IsWriting()) {
    for (const auto& command : Commands)
      registry->WriteEntry(stream, *command);
    return;
  }
  if (count > MAX_ENTRIES) return stream.Fail("compound command has too many entries");
  Commands.clear();
  for (uint8_t i = 0; i < count && stream.Ok(); ++i) {
    auto entry = registry->ReadEntry(stream, false);
    if (entry) Commands.push_back(std::move(entry));
  }
}

CommandRegistry::CommandRegistry() {
  // These two take kinds 0 and 1, so the first kind a game adds is 2.
  AddKind("DebugCommand", typeid(DebugCommand),
          [](const CommandRegistry&) { return std::make_unique<DebugCommand>(); });
  AddKind("CompoundCommand", typeid(CompoundCommand),
          [](const CommandRegistry& registry) { return std::make_unique<CompoundCommand>(&registry); });
}

void CommandRegistry::AddKind(std::string name, std::type_index type,
                              std::function<std::unique_ptr<SimCommand>(const CommandRegistry&)> create) {
  kinds.push_back(Kind{std::move(name), type, std::move(create)});
}

int CommandRegistry::KindOf(const SimCommand& command) const {
  // typeid sees the dynamic type, so a subclass of a listed command that is not listed itself
  // gives -1.
  const std::type_index type = typeid(command);
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i].Type == type) return static_cast<int>(i);
  }
  return -1;
}

std::unique_ptr<SimCommand> CommandRegistry::Create(size_t kind) const {
  return kind < kinds.size() ? kinds[kind].Create(*this) : nullptr;
}

void CommandRegistry::WriteEntry(BitStream& stream, const SimCommand& command) const {
  const int kind = KindOf(command);
  if (kind < 0)
    return stream.Fail(std::string("command kind not in the session's list: ") + typeid(command).name());
  stream.WriteBits(static_cast<uint64_t>(kind), KIND_BITS);
  const_cast<SimCommand&>(command).Serialize(stream);  // writing does not change the command
}

std::unique_ptr<SimCommand> CommandRegistry::ReadEntry(BitStream& stream, bool allowCompound) const {
  const size_t kind = static_cast<size_t>(stream.ReadBits(KIND_BITS));
  if (!stream.Ok()) return nullptr;
  if (kind >= kinds.size()) {
    stream.Fail("unknown command kind " + std::to_string(kind));
    return nullptr;
  }
  // Refusing nested compounds keeps the recursion through Serialize one level deep, whatever the
  // bytes hold.
  if (!allowCompound && kinds[kind].Type == std::type_index(typeid(CompoundCommand))) {
    stream.Fail("a compound command cannot hold another compound command");
    return nullptr;
  }
  auto command = kinds[kind].Create(*this);
  command->Serialize(stream);
  // A command whose fields ran into a stream error is dropped here, so callers do not receive a
  // half-read one.
  return stream.Ok() ? std::move(command) : nullptr;
}

std::vector<uint8_t> CommandRegistry::Encode(const SimCommand& command, std::string* error) const {
  BitStream stream;
  WriteEntry(stream, command);
  std::vector<uint8_t> bytes = stream.ToBytes();
  std::string problem = stream.Ok() ? std::string() : stream.Error();
  // Decode applies the same limit, so bytes returned from here are not refused there for their
  // size.
  if (problem.empty() && bytes.size() > MAX_COMMAND_BYTES)
    problem = "command encodes to more than 1024 bytes";
  if (!problem.empty()) {
    if (error != nullptr) *error = problem;
    return {};
  }
  return bytes;
}

CommandRegistry::Decoded CommandRegistry::Decode(std::span<const uint8_t> bytes) const {
  if (bytes.size() > MAX_COMMAND_BYTES)
    return {nullptr, "command of " + std::to_string(bytes.size()) + " bytes is too large"};
  BitStream stream(bytes);
  auto command = ReadEntry(stream, true);
  if (!stream.Ok()) return {nullptr, stream.Error()};
  return {std::move(command), {}};
}

}  // namespace lattice
