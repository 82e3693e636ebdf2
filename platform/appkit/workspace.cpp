#include "platform/appkit/workspace.hpp"

#include <cctype>
#include <mutex>

namespace inkvane::appkit {

namespace {

struct Opened {
    std::mutex mutex;
    std::vector<std::string> urls;
};

Opened& opened()
{
    static Opened o;
    return o;
}

} // namespace

std::optional<Url> Url::fromString(std::string const& text)
{
    auto const colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        auto const c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    return Url(text);
}

Workspace& Workspace::shared()
{
    static Workspace w;
    return w;
}

bool Workspace::openUrl(Url const& url)
{
    auto& o = opened();
    std::lock_guard lock(o.mutex);
    o.urls.push_back(url.text());
    return true;
}

std::vector<std::string> Workspace::openedUrls() const
{
    auto& o = opened();
    std::lock_guard lock(o.mutex);
    return o.urls;
}

} // namespace inkvane::appkit
