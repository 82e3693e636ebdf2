#include "platform/appkit/open_panel.hpp"

#include "platform/appkit/panel_text.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/dispatch/run_loop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace inkvane::appkit {

namespace {

std::mutex g_responderMutex;
OpenPanel::Responder g_responder;

std::string homeDirectory()
{
    if (char const* home = std::getenv("HOME"); home && *home)
        return home;
    if (passwd const* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::string lowerExtension(std::string const& path)
{
    std::string ext = fs::path(path).extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

void fill(PixelImage& image, PixelRect box, std::uint32_t colour)
{
    PixelRect const inside = box.intersection(PixelRect::fromXYWH(0, 0, image.width, image.height));
    for (int y = inside.top(); y < inside.bottom(); ++y) {
        for (int x = inside.left(); x < inside.right(); ++x)
            image.pixels[static_cast<std::size_t>(y) * image.width + x] = colour;
    }
}

constexpr std::uint32_t kBackground = 0xFFEDEDED;
constexpr std::uint32_t kListBackground = 0xFFFFFFFF;
constexpr std::uint32_t kText = 0xFF1E1E1E;
constexpr std::uint32_t kDimText = 0xFF8A8A8A;
constexpr std::uint32_t kSelection = 0xFF2F6FD0;
constexpr std::uint32_t kSelectedText = 0xFFFFFFFF;
constexpr std::uint32_t kBorder = 0xFFB4B4B4;

constexpr double kPanelWidth = 480;
constexpr double kPanelHeight = 360;
constexpr double kDoubleClickSeconds = 0.5;

} // namespace

// Where things are, in points from the panel's top-left corner.
struct OpenPanel::Layout {
    static constexpr double margin = 12;
    static constexpr double messageTop = 10;
    static constexpr double directoryTop = 32;
    static constexpr double listTop = 54;
    static constexpr double rowHeight = 22;
    static constexpr double buttonWidth = 84;
    static constexpr double buttonHeight = 28;

    double width;
    double height;

    double listBottom() const { return height - margin - buttonHeight - margin; }
    std::size_t visibleRows() const { return static_cast<std::size_t>((listBottom() - listTop) / rowHeight); }
    Rect openButton() const
    {
        return {width - margin - buttonWidth, height - margin - buttonHeight, buttonWidth, buttonHeight};
    }
    Rect cancelButton() const
    {
        Rect open = openButton();
        return {open.x - margin - buttonWidth, open.y, buttonWidth, buttonHeight};
    }
};

ContentType const& ContentType::image()
{
    static ContentType const type {
        "public.image", {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp", "heic", "heif", "ico"}};
    return type;
}

bool ContentType::conforms(std::string const& path) const { return extensions.count(lowerExtension(path)) != 0; }

runtime::Class& OpenPanel::openPanelClass()
{
    static runtime::Class& cls = runtime::Class::define("NSOpenPanel", &Panel::panelClass());
    return cls;
}

OpenPanel::OpenPanel()
    : Panel(openPanelClass(), {0, 0, kPanelWidth, kPanelHeight}, style::titled | style::closable)
    , directory(homeDirectory())
{
}

std::shared_ptr<OpenPanel> OpenPanel::openPanel()
{
    std::shared_ptr<OpenPanel> panel(new OpenPanel());
    if (auto screen = Screen::mainScreen()) {
        Rect v = screen->visibleFrame();
        panel->setFrame(
            {v.x + (v.width - kPanelWidth) / 2, v.y + (v.height - kPanelHeight) / 2, kPanelWidth, kPanelHeight});
    }
    attach(panel);
    return panel;
}

void OpenPanel::setScriptedResponder(Responder responder)
{
    std::lock_guard lock(g_responderMutex);
    g_responder = std::move(responder);
}

std::vector<std::string> OpenPanel::entries() const
{
    std::vector<std::string> names;
    if (!canChooseFiles)
        return names;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.empty() || name[0] == '.' || !it->is_regular_file(typeError))
            continue;
        bool allowed = allowedContentTypes.empty()
            || std::any_of(allowedContentTypes.begin(), allowedContentTypes.end(),
                [&](ContentType const& type) { return type.conforms(name); });
        if (allowed)
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool OpenPanel::choose(std::string const& nameOrPath)
{
    fs::path path = nameOrPath.find('/') == std::string::npos ? fs::path(directory) / nameOrPath : fs::path(nameOrPath);
    fs::path folder = path.parent_path();
    std::string name = path.filename().string();
    std::string const previous = directory;
    directory = folder.string();
    auto offered = entries();
    directory = previous;
    if (std::find(offered.begin(), offered.end(), name) == offered.end())
        return false;
    m_url = (folder / name).string();
    answer(kModalResponseOK);
    return true;
}

void OpenPanel::cancel() { answer(kModalResponseCancel); }

// A sheet ends through its parent, which orders it out and runs the completion handler; a modal run ends its loop.
void OpenPanel::answer(std::int64_t response)
{
    if (auto parent = sheetParent()) {
        parent->endSheet(std::static_pointer_cast<Window>(shared_from_this()), response);
        return;
    }
    if (m_modal) {
        m_modalResponse = response;
        return;
    }
    orderOut();
}

std::int64_t OpenPanel::runModal()
{
    m_modal = true;
    m_modalResponse.reset();
    orderWindow(WindowOrdering::above, 0);
    makeKeyWindow();
    while (!m_modalResponse)
        dispatch::runOnce(std::chrono::milliseconds(500));
    m_modal = false;
    orderOut();
    return *m_modalResponse;
}

void OpenPanel::visibilityChanged(bool visible)
{
    if (!visible) {
        // Hidden without an answer (closed by the window manager): that is a cancel.
        if (m_modal && !m_modalResponse)
            m_modalResponse = kModalResponseCancel;
        else if (sheetParent())
            answer(kModalResponseCancel);
        return;
    }
    m_shownEntries = entries();
    m_selected.reset();
    m_firstRow = 0;
    render();
    Responder responder;
    {
        std::lock_guard lock(g_responderMutex);
        responder = g_responder;
    }
    if (responder) {
        std::weak_ptr<Window> weak = weak_from_this();
        dispatch::mainAsync([weak, responder] {
            if (auto panel = weak.lock(); panel && panel->isVisible())
                responder(static_cast<OpenPanel&>(*panel));
        });
    }
}

void OpenPanel::render()
{
    Layout const layout {frame().width, frame().height};
    double const s = Screen::scale();
    auto px = [s](double points) { return static_cast<int>(std::lround(points * s)); };
    auto box = [&](Rect r) { return PixelRect::fromXYWH(px(r.x), px(r.y), px(r.width), px(r.height)); };
    PixelImage image;
    image.width = std::max(px(layout.width), 1);
    image.height = std::max(px(layout.height), 1);
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, kBackground);
    int const textWidth = px(layout.width - 2 * Layout::margin);
    paneltext::draw(image, px(Layout::margin), px(Layout::messageTop), message, px(14), kText, textWidth);
    paneltext::draw(image, px(Layout::margin), px(Layout::directoryTop), directory, px(11), kDimText, textWidth);

    Rect list {
        Layout::margin, Layout::listTop, layout.width - 2 * Layout::margin, layout.listBottom() - Layout::listTop};
    fill(image, box(list), kListBackground);
    for (std::size_t i = 0; i < layout.visibleRows() && m_firstRow + i < m_shownEntries.size(); ++i) {
        std::size_t entry = m_firstRow + i;
        Rect row {list.x, Layout::listTop + static_cast<double>(i) * Layout::rowHeight, list.width, Layout::rowHeight};
        bool selected = m_selected == entry;
        if (selected)
            fill(image, box(row), kSelection);
        paneltext::draw(image, px(row.x + 8), px(row.y + 3), m_shownEntries[entry], px(13),
            selected ? kSelectedText : kText, px(row.width - 16));
    }
    struct Button {
        Rect rect;
        char const* label;
        bool enabled;
    };
    for (Button const& b : {Button {layout.cancelButton(), "Cancel", true},
             Button {layout.openButton(), "Open", m_selected.has_value()}}) {
        fill(image, box(b.rect), kBorder);
        fill(image, box({b.rect.x + 1, b.rect.y + 1, b.rect.width - 2, b.rect.height - 2}), kListBackground);
        paneltext::draw(image, px(b.rect.x + 20), px(b.rect.y + 6), b.label, px(13), b.enabled ? kText : kDimText,
            px(b.rect.width - 24));
    }
    present(image.pixels.data(), image.width, image.height, image.width * 4);
}

std::optional<std::size_t> OpenPanel::rowAt(Point p) const
{
    Layout const layout {frame().width, frame().height};
    if (p.x < Layout::margin || p.x >= layout.width - Layout::margin || p.y < Layout::listTop
        || p.y >= Layout::listTop + static_cast<double>(layout.visibleRows()) * Layout::rowHeight)
        return std::nullopt;
    std::size_t entry = m_firstRow + static_cast<std::size_t>((p.y - Layout::listTop) / Layout::rowHeight);
    return entry < m_shownEntries.size() ? std::optional(entry) : std::nullopt;
}

// Clicks select a row, a second click on it within half a second or Open chooses it, Cancel cancels; the wheel
// scrolls the list.
void OpenPanel::sendEvent(Event const& event)
{
    Layout const layout {frame().width, frame().height};
    Point const p {event.locationInWindow.x, layout.height - event.locationInWindow.y}; // from the top-left corner
    if (event.type == EventType::scrollWheel) {
        std::size_t const last
            = m_shownEntries.size() > layout.visibleRows() ? m_shownEntries.size() - layout.visibleRows() : 0;
        if (event.scrollingDeltaY > 0 && m_firstRow > 0)
            --m_firstRow;
        else if (event.scrollingDeltaY < 0 && m_firstRow < last)
            ++m_firstRow;
        render();
        return;
    }
    if (event.type != EventType::leftMouseDown)
        return;
    auto within = [&](Rect r) { return r.contains(p); };
    if (within(layout.cancelButton()))
        return cancel();
    if (within(layout.openButton())) {
        if (m_selected)
            choose(m_shownEntries[*m_selected]);
        return;
    }
    auto row = rowAt(p);
    if (!row)
        return;
    bool const again = m_selected == row && event.timestamp - m_lastClickTime < kDoubleClickSeconds;
    m_lastClickTime = event.timestamp;
    m_selected = row;
    if (again) {
        choose(m_shownEntries[*row]);
        return;
    }
    render();
}

} // namespace inkvane::appkit
