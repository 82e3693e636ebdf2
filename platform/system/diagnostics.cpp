#include "platform/system/diagnostics.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace inkvane::system {

bool diagnosticsOn(std::string_view topic)
{
    char const* list = std::getenv("INKVANE_DEBUG");
    if (!list)
        return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        auto const comma = rest.find(',');
        auto const name = rest.substr(0, comma);
        if (name == topic || name == "all")
            return true;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return false;
}

void diagnose(std::string_view topic, std::string_view text)
{
    if (!diagnosticsOn(topic))
        return;
    // One write per line, so lines from several threads do not mix.
    std::string line;
    line.reserve(topic.size() + text.size() + 4);
    line.append("[").append(topic).append("] ").append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace inkvane::system
