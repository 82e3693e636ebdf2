#pragma once

#include <memory>

namespace inkvane {

// Whether the pointer held is to the object, and not to another made where an earlier one was.
template <typename T> bool sameObject(std::weak_ptr<T const> const& held, std::shared_ptr<T const> const& object)
{
    return !held.expired() && !held.owner_before(object) && !object.owner_before(held);
}

} // namespace inkvane
