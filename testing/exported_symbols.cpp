#include "testing/exported_symbols.hpp"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>

namespace inkvane::testing {

std::vector<std::string> exportedSymbols(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> const image {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> result;
    if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0)
        return result;
    auto const* header = reinterpret_cast<Elf64_Ehdr const*>(image.data());
    bool const sectionsFit = header->e_shoff + header->e_shnum * sizeof(Elf64_Shdr) <= image.size();
    if (header->e_ident[EI_CLASS] != ELFCLASS64 || !sectionsFit)
        return result;
    auto const* sections = reinterpret_cast<Elf64_Shdr const*>(image.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        Elf64_Shdr const& symbols = sections[i];
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= header->e_shnum)
            continue;
        Elf64_Shdr const& names = sections[symbols.sh_link];
        if (symbols.sh_offset + symbols.sh_size > image.size() || names.sh_offset + names.sh_size > image.size())
            return result;
        auto const* symbol = reinterpret_cast<Elf64_Sym const*>(image.data() + symbols.sh_offset);
        std::size_t const count = symbols.sh_size / sizeof(Elf64_Sym);
        for (std::size_t s = 0; s < count; ++s) {
            unsigned const bind = ELF64_ST_BIND(symbol[s].st_info);
            unsigned const type = ELF64_ST_TYPE(symbol[s].st_info);
            bool const defined = symbol[s].st_shndx != SHN_UNDEF && symbol[s].st_shndx != SHN_ABS;
            if (defined && (bind == STB_GLOBAL || bind == STB_WEAK) && type != STT_NOTYPE
                && symbol[s].st_name < names.sh_size)
                result.emplace_back(image.data() + names.sh_offset + symbol[s].st_name);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::string sharedObjectOf(void const* address)
{
    Dl_info info {};
    if (dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

} // namespace inkvane::testing
