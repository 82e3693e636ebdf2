#pragma once

#include "testing/temporary_folder.hpp"

#include <fstream>
#include <iterator>
#include <string>

namespace inkvane::glimpser_test {

// A fresh folder for a test's output files, removed with everything in it at the end.
class OutputFolder : public testing::TemporaryFolder {
public:
    OutputFolder()
        : TemporaryFolder("glimpser")
    {
    }

    static void write(std::string const& path, std::string const& content) { std::ofstream(path) << content; }
    static std::string read(std::string const& path)
    {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

} // namespace inkvane::glimpser_test
