// The configuration assets of the content: files with a "kind" naming the record, the other keys
// being its fields. Also the bot state-machine roots.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/ecs/asset.h"
#include "tools/content/content_reader.h"

namespace content {

// Names of the kinds a "kind" key may give.
std::vector<std::string> ConfigKinds();
bool IsConfigKind(std::string_view kind);

// Builds the asset of a file whose "kind" is `kind`; null after reporting the problems.
std::unique_ptr<lattice::Asset> ReadConfig(const Place& place, const std::string& kind,
                                           const JsonValue& object);

// A state-machine root:
//   {"kind": "HFSMRoot", "initial": "RUN", "states": [
//     {"name": "RUN", "parent": "MOVE", "actions": ["RunAction"],
//      "transitions": [{"decision": "RunJumpTransitionDecision", "to": "JUMP"}]}, ...]}
// A decision is a type name, {"all": [...]}, {"any": [...]} or {"not": decision}; a transition without
// one always fires. Actions and decisions are the bot behaviour's types (simulation/bots).
std::unique_ptr<lattice::Asset> ReadHFSMRoot(const Place& place, const JsonValue& object);

}  // namespace content
