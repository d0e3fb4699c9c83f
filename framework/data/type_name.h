// A readable name of a type for messages: T::TYPE_NAME when the type declares one, else its demangled
// C++ name without namespaces.
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

namespace Foundry::Proto {

template <typename T>
std::string TypeName() {
  if constexpr (requires { T::TYPE_NAME; }) {
    return std::string(T::TYPE_NAME);
  } else {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : typeid(T).name();
    std::free(demangled);
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
  }
}

}  // namespace Foundry::Proto
