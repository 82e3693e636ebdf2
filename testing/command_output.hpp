#pragma once

#include <string>

namespace inkvane::testing {

// What a shell command prints on standard output; empty when it cannot be started.
std::string outputOf(std::string const& command);

} // namespace inkvane::testing
