#include "glimpser_state.hpp"

#include "platform/system/lent_memory.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace inkvane::glimpser {

State& state()
{
    // Never destroyed: another thread may still be in an export while the process exits.
    static State& s = *new State;
    return s;
}

void State::releaseFrame()
{
    frameMemory.reset();
    frame = {};
}

CaptureFrame* State::setFrame(CaptureFrame record, std::shared_ptr<void const> memory)
{
    frameMemory = std::move(memory);
    frame = record;
    // The application may keep the pixels instead of copying them; captures then write elsewhere while it does.
    if (record.data && record.stride > 0 && record.height > 0)
        system::lendMemory(record.data,
            static_cast<std::size_t>(record.stride) * static_cast<std::size_t>(record.height), frameMemory);
    return &frame;
}

void State::releaseList()
{
    std::free(list.windows);
    list = {};
}

bool State::requireInitialised()
{
    if (!initialised)
        fail("Not initialized");
    return initialised;
}

std::optional<std::uint32_t> windowNumber(std::int64_t id)
{
    if (id < 0 || id > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(id);
}

} // namespace inkvane::glimpser
