#include "casement.h"
#include "registry.hpp"

#include "platform/appkit/application.hpp"
#include "platform/appkit/open_panel.hpp"

#include <mutex>
#include <utility>

using namespace casement;
namespace appkit = inkvane::appkit;
using appkit::OpenPanel;

namespace {

// The running pick. Its lock is held only while these fields are read or written, never around a callback or a
// panel call.
struct Picker {
    std::mutex lock;
    CasementImagePickCallback callback = nullptr;
    void* userData = nullptr;
    std::shared_ptr<OpenPanel> currentPanel;
};

Picker& picker()
{
    static Picker& instance = *new Picker;
    return instance;
}

struct Pick {
    CasementImagePickCallback callback;
    void* userData;
    std::shared_ptr<OpenPanel> panel;
};

// Takes the running pick out of the store, which is then idle.
Pick takePick()
{
    auto& p = picker();
    std::lock_guard lock(p.lock);
    return {
        std::exchange(p.callback, nullptr), std::exchange(p.userData, nullptr), std::exchange(p.currentPanel, nullptr)};
}

// The first window whose title contains "Inkvane" or "Toolbar".
WindowPointer sheetParentCandidate()
{
    for (auto const& w : appkit::Application::shared().windows()) {
        std::string title = w->title();
        if (title.find("Inkvane") != std::string::npos || title.find("Toolbar") != std::string::npos)
            return w;
    }
    return nullptr;
}

// Reports the panel's answer to whichever callback is stored now (a later pick may have replaced the first); the
// panel, which is done, then closes. Main thread.
void finish(std::int64_t response, std::shared_ptr<OpenPanel> const& panel)
{
    Pick pick = takePick();
    if (pick.callback) {
        bool chosen = response == appkit::kModalResponseOK && panel->url();
        pick.callback(chosen ? panel->url()->c_str() : nullptr, pick.userData);
    }
    // Later, as the answer may come from inside the panel's own close.
    inkvane::dispatch::mainAsync([panel] { panel->close(); });
}

void showPanel()
{
    auto panel = OpenPanel::openPanel();
    panel->allowsMultipleSelection = false;
    panel->canChooseDirectories = false;
    panel->canChooseFiles = true;
    panel->allowedContentTypes = {appkit::ContentType::image()};
    panel->message = "Select an image to open";
    {
        auto& p = picker();
        std::lock_guard lock(p.lock);
        p.currentPanel = panel;
    }
    if (auto parent = sheetParentCandidate()) {
        std::weak_ptr<OpenPanel> weak = panel;
        parent->beginSheet(panel, [weak](std::int64_t response) {
            if (auto strong = weak.lock())
                finish(response, strong);
        });
        return;
    }
    std::int64_t response = panel->runModal();
    finish(response, panel);
}

} // namespace

extern "C" {

CASEMENT_API int32_t casement_pick_image(CasementImagePickCallback callback, void* userData)
{
    if (!callback)
        return -1;
    {
        auto& p = picker();
        std::lock_guard lock(p.lock);
        p.callback = callback;
        p.userData = userData;
    }
    inkvane::dispatch::mainAsync(showPanel);
    return 0;
}

CASEMENT_API int32_t casement_cancel_file_picker(void)
{
    Pick pick = takePick();
    if (pick.panel) {
        inkvane::dispatch::mainAsync([panel = pick.panel] {
            if (auto parent = panel->sheetParent())
                parent->endSheet(panel, appkit::kModalResponseCancel);
        });
    }
    if (pick.callback)
        pick.callback(nullptr, pick.userData);
    return 0;
}

} // extern "C"
