/*
 * Keeps one pointer per thread to the log fields in force and falls back to a shared empty set
 * while it is null.
 */
#include "engine/net/log_fields.h"

namespace relay {
namespace {

const LogFields NO_FIELDS{};
thread_local const LogFields* current = nullptr;

}  // namespace

const LogFields& CurrentLogFields() {
  return current != nullptr ? *current : NO_FIELDS;
}

// Stores the pointer itself, so the fields must outlive their use here; null restores the empty
// set.
void detail::SetLogFields(const LogFields* fields) {
  current = fields;
}

}  // namespace relay
