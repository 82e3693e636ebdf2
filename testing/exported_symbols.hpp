#pragma once

#include <string>
#include <vector>

namespace inkvane::testing {

// The functions and data a shared object exports (its defined global and weak dynamic symbols, without the
// linker's own markers), sorted. Empty when the file cannot be read as a 64-bit ELF object.
std::vector<std::string> exportedSymbols(std::string const& path);

// The file the shared object holding address was loaded from.
std::string sharedObjectOf(void const* address);

} // namespace inkvane::testing
