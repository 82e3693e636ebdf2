#pragma once

#include <optional>
#include <string>
#include <vector>

namespace inkvane::appkit {

// An absolute URL: a scheme (a letter, then letters, digits, '+', '-' or '.') and a colon, then the rest.
class Url {
public:
    // Nothing when text is not an absolute URL.
    static std::optional<Url> fromString(std::string const& text);
    std::string const& text() const { return m_text; }

private:
    explicit Url(std::string text)
        : m_text(std::move(text))
    {
    }
    std::string m_text;
};

// The shared workspace. Opening a URL hands it to the desktop; the system-settings URLs of the capture library name
// pages this desktop does not have, so the workspace keeps the request (readable by tests) and reports it taken.
class Workspace {
public:
    static Workspace& shared();
    bool openUrl(Url const& url);
    // Every URL opened so far, oldest first. Thread-safe.
    std::vector<std::string> openedUrls() const;
};

} // namespace inkvane::appkit
