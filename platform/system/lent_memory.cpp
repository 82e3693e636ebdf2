#include "platform/system/lent_memory.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace inkvane::system {

namespace {

struct Loan {
    std::uintptr_t begin = 0;
    std::size_t size = 0;
    std::weak_ptr<void const> owner;
};

struct Loans {
    std::mutex mutex;
    std::vector<Loan> loans;
};

Loans& loans()
{
    // Never destroyed: a library's worker may still lend while the process exits.
    static Loans& l = *new Loans;
    return l;
}

} // namespace

void lendMemory(void const* data, std::size_t size, std::weak_ptr<void const> owner)
{
    auto& l = loans();
    std::lock_guard lock(l.mutex);
    std::erase_if(l.loans, [](Loan const& loan) { return loan.owner.expired(); });
    l.loans.push_back({reinterpret_cast<std::uintptr_t>(data), size, std::move(owner)});
}

std::shared_ptr<void const> borrowMemory(void const* data, std::size_t size)
{
    auto const begin = reinterpret_cast<std::uintptr_t>(data);
    auto& l = loans();
    std::lock_guard lock(l.mutex);
    // The latest loan first: an address freed and used again belongs to the newer owner.
    for (auto loan = l.loans.rbegin(); loan != l.loans.rend(); ++loan) {
        if (begin < loan->begin || begin - loan->begin > loan->size || size > loan->size - (begin - loan->begin))
            continue;
        if (auto owner = loan->owner.lock())
            return owner;
    }
    return nullptr;
}

} // namespace inkvane::system
