#include "testing/command_output.hpp"

#include <cstdio>
#include <memory>

namespace inkvane::testing {

std::string outputOf(std::string const& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    return output;
}

} // namespace inkvane::testing
