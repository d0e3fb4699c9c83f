/*
 * Points `instance` at the newest console; destroying an older one leaves it.
 */
#include "framework/services/debug/log_console.h"

namespace Foundry::Proto {

LogConsole::LogConsole() {
  instance = this;
}

LogConsole::~LogConsole() {
  if (instance == this) instance = nullptr;
}

}  // namespace Foundry::Proto
