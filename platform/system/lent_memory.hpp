#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Memory that a library of this process hands out by address alone (a plain C record carries nothing else), which
// the receiver may keep alive instead of copying it. The library lends the memory with what owns it; a receiver that
// finds the address borrows a share of that owner, and the memory then stays as it is while the receiver holds the
// share, whatever the library does next. A receiver that finds nothing copies, as it would have to anyway.
namespace inkvane::system {

// Lends [data, data + size) while owner lives. The library must not write to the memory again while a share of the
// owner is out (it can tell by the owner's use count).
void lendMemory(void const* data, std::size_t size, std::weak_ptr<void const> owner);

// A share of the owner of lent memory that holds [data, data + size) whole; null when none is lent or its owner is
// gone.
std::shared_ptr<void const> borrowMemory(void const* data, std::size_t size);

} // namespace inkvane::system
