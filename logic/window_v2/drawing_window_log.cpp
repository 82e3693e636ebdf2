#include "logic/window_v2/drawing_window_log.hpp"

#include "engine/foundation/print.hpp"

#include <string>

namespace inkvane::drawing_window {

void logParts(std::initializer_list<std::string_view> parts)
{
    constexpr std::string_view kTag = "[DrawingWindow] ";
    [[gnu::tls_model("initial-exec")]] thread_local std::string line;
    line.assign(kTag);
    for (std::string_view part : parts)
        line.append(part);
    printLine(line);
}

} // namespace inkvane::drawing_window
