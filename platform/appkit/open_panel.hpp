#pragma once

#include "platform/appkit/window.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The open panel: a small window that lists the files of one folder that the panel may choose (by content type), and
// lets the user choose one (click a row and Open, or double-click it) or cancel. It runs modally (a nested run loop
// on the main thread) or as a sheet of another window. A scripted responder stands in for the user in tests.
// Main thread only, like every panel.
namespace inkvane::appkit {

// A content type a panel can be limited to, as the set of file-name extensions that conform to it (lower case).
struct ContentType {
    std::string identifier;
    std::set<std::string> extensions;

    // Any image file.
    static ContentType const& image();
    bool conforms(std::string const& path) const;
};

// The responses of a panel.
inline constexpr std::int64_t kModalResponseCancel = 0;
inline constexpr std::int64_t kModalResponseOK = 1;

class OpenPanel : public Panel {
public:
    static runtime::Class& openPanelClass(); // "NSOpenPanel"
    // A new panel listing the user's home folder, centred on the main screen; not shown.
    static std::shared_ptr<OpenPanel> openPanel();

    bool allowsMultipleSelection = false;
    bool canChooseDirectories = false;
    bool canChooseFiles = true;
    std::vector<ContentType> allowedContentTypes; // empty: any file
    std::string message;
    std::string directory;

    // The path chosen by the last OK answer.
    std::optional<std::string> const& url() const { return m_url; }
    // The names of the files in directory that the panel offers, sorted.
    std::vector<std::string> entries() const;

    // Shows the panel and runs the main loop until the user answers; the panel is then ordered out. The response.
    std::int64_t runModal();

    // The user's answers. choose answers OK with the file name (an entry) or path; false, and nothing happens, when
    // the panel does not offer it.
    bool choose(std::string const& nameOrPath);
    void cancel();

    // Called on the main queue with each panel that is shown, in place of the user. Null: the user answers.
    using Responder = std::function<void(OpenPanel&)>;
    static void setScriptedResponder(Responder responder);

    void sendEvent(Event const& event) override;

protected:
    OpenPanel();
    void visibilityChanged(bool visible) override;

private:
    struct Layout;
    void answer(std::int64_t response);
    void render();
    std::optional<std::size_t> rowAt(Point inWindow) const;

    std::optional<std::string> m_url;
    std::vector<std::string> m_shownEntries;
    std::optional<std::size_t> m_selected;
    std::size_t m_firstRow = 0;
    bool m_modal = false;
    std::optional<std::int64_t> m_modalResponse;
    double m_lastClickTime = -1;
};

} // namespace inkvane::appkit
