#pragma once

#include "engine/foundation/future.hpp"

// A value that counts the copies it went through, for the tests of values handed over without a copy.
namespace inkvane::testing {

struct Counted {
    int copies = 0;
    Counted() = default;
    Counted(Counted const& other)
        : copies(other.copies + 1)
    {
    }
    Counted(Counted&&) = default;
    Counted& operator=(Counted const&) = delete;
};

// The copies the value of input went through by the time an await took it.
inline Future<int> copiesSeen(Future<Counted> input)
{
    Counted const value = co_await input;
    co_return value.copies;
}

} // namespace inkvane::testing
