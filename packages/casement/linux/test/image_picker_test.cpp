#include "casement.h"
#include "test_windows.hpp"

#include "platform/appkit/open_panel.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/x11/session.hpp"
#include "testing/temporary_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace casement::testing;
using appkit::OpenPanel;

namespace {

struct Report {
    std::optional<std::string> path;
    void* userData;
    std::thread::id thread;
};
std::vector<Report> g_reports;
std::vector<Report> g_otherReports;
void recordPick(char const* path, void* userData)
{
    g_reports.push_back({path ? std::optional<std::string>(path) : std::nullopt, userData, std::this_thread::get_id()});
}
void recordOtherPick(char const* path, void* userData)
{
    g_otherReports.push_back({path ? std::optional<std::string>(path) : std::nullopt, userData, {}});
}

// A folder of files, some of them images.
class Folder : public inkvane::testing::TemporaryFolder {
public:
    Folder()
        : TemporaryFolder("inkvane-picker")
    {
        for (char const* name : {"b.png", "a.txt", "C.JPG", ".hidden.png", "d.webp"})
            std::ofstream(file(name)) << "x";
        std::filesystem::create_directory(file("folder.png"));
    }
};

std::shared_ptr<OpenPanel> visiblePanel()
{
    for (auto const& w : appkit::Application::shared().windows()) {
        if (w->isKindOf(OpenPanel::openPanelClass()) && w->isVisible())
            return std::static_pointer_cast<OpenPanel>(w);
    }
    return nullptr;
}

std::size_t openPanelCount()
{
    std::size_t n = 0;
    for (auto const& w : appkit::Application::shared().windows())
        n += w->isKindOf(OpenPanel::openPanelClass()) ? 1 : 0;
    return n;
}

void* const kUser = reinterpret_cast<void*>(0x42);

class ImagePicker : public ::testing::Test {
protected:
    void SetUp() override
    {
        inkvane::x11::forceHeadless();
        appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt}});
        initOnce();
        g_reports.clear();
        g_otherReports.clear();
    }
    void TearDown() override
    {
        OpenPanel::setScriptedResponder(nullptr);
        casement_cancel_file_picker();
        closeAllWindows();
    }

    std::shared_ptr<appkit::Window> toolbar()
    {
        auto w = makeEngineWindow({700, 400, 600, 300});
        w->setTitle("Toolbar Window");
        return w;
    }

    Folder folder;
};

} // namespace

TEST_F(ImagePicker, SheetOnTheToolbarOffersImagesAndReportsTheChoiceOnce)
{
    auto parent = makeEngineWindow();
    parent->setTitle("Drawing Window 0");
    auto bar = toolbar();
    std::vector<std::string> offered;
    std::shared_ptr<appkit::Window> sheetParent;
    std::string message;
    bool textDrawn = false;
    OpenPanel::setScriptedResponder([&](OpenPanel& panel) {
        sheetParent = panel.sheetParent();
        message = panel.message;
        // The message line holds dark text pixels on the light panel.
        auto image = panel.contents();
        for (int i = 0; image && !textDrawn && i < image->width * 30; ++i)
            textDrawn = (image->pixels[i] & 0xFF) < 0x80;
        panel.directory = folder.path();
        offered = panel.entries();
        EXPECT_FALSE(panel.choose("a.txt"));
        EXPECT_FALSE(panel.choose("missing.png"));
        EXPECT_TRUE(panel.choose("C.JPG"));
    });
    ASSERT_EQ(casement_pick_image(recordPick, kUser), 0);
    ASSERT_TRUE(pumpUntil([] { return !g_reports.empty(); }));
    EXPECT_EQ(sheetParent, bar);
    EXPECT_EQ(message, "Select an image to open");
    EXPECT_TRUE(textDrawn);
    EXPECT_EQ(offered, (std::vector<std::string> {"C.JPG", "b.png", "d.webp"}));
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].path, folder.file("C.JPG"));
    EXPECT_EQ(g_reports[0].userData, kUser);
    EXPECT_EQ(g_reports[0].thread, std::this_thread::get_id());
    drainMainQueue();
    EXPECT_EQ(openPanelCount(), 0u);
    EXPECT_EQ(g_reports.size(), 1u);
}

TEST_F(ImagePicker, CancelOrCloseInThePanelReportsNullOnceForSheetAndModal)
{
    for (auto [sheet, close] : {std::pair {true, false}, {false, false}, {true, true}, {false, true}}) {
        SCOPED_TRACE(std::string(sheet ? "sheet" : "modal") + (close ? ", closed" : ", cancelled"));
        g_reports.clear();
        auto bar = sheet ? toolbar() : nullptr;
        bool wasSheet = false;
        OpenPanel::setScriptedResponder([&, close = close](OpenPanel& panel) {
            wasSheet = panel.sheetParent() != nullptr;
            if (close)
                panel.close(); // as the window manager's close button does
            else
                panel.cancel();
        });
        ASSERT_EQ(casement_pick_image(recordPick, kUser), 0);
        ASSERT_TRUE(pumpUntil([] { return !g_reports.empty(); }));
        drainMainQueue();
        EXPECT_EQ(wasSheet, sheet);
        ASSERT_EQ(g_reports.size(), 1u);
        EXPECT_EQ(g_reports[0].path, std::nullopt);
        EXPECT_EQ(openPanelCount(), 0u);
        closeAllWindows();
    }
}

TEST_F(ImagePicker, ModalPanelWithoutAMatchingWindowReportsTheChoice)
{
    auto other = makeEngineWindow();
    other->setTitle("Tool Options");
    OpenPanel::setScriptedResponder([&](OpenPanel& panel) {
        EXPECT_EQ(panel.sheetParent(), nullptr);
        EXPECT_TRUE(panel.choose(folder.file("b.png")));
    });
    ASSERT_EQ(casement_pick_image(recordPick, kUser), 0);
    ASSERT_TRUE(pumpUntil([] { return !g_reports.empty(); }));
    EXPECT_EQ(g_reports[0].path, folder.file("b.png"));
}

TEST_F(ImagePicker, CancelFromTheCallerReportsNullAtOnce)
{
    EXPECT_EQ(casement_pick_image(nullptr, kUser), -1);
    drainMainQueue();
    EXPECT_EQ(openPanelCount(), 0u);
    EXPECT_EQ(casement_cancel_file_picker(), 0);
    EXPECT_TRUE(g_reports.empty());

    // A sheet: NULL at once on the calling thread, the sheet closes on the main thread, nothing more is reported.
    auto bar = toolbar();
    ASSERT_EQ(casement_pick_image(recordPick, kUser), 0);
    ASSERT_TRUE(pumpUntil([] { return visiblePanel() != nullptr; }));
    std::thread([] { casement_cancel_file_picker(); }).join();
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].path, std::nullopt);
    EXPECT_NE(g_reports[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(pumpUntil([] { return openPanelCount() == 0; }));
    bar->close();

    // A modal panel stays open; when the user then chooses, nothing more is reported.
    g_reports.clear();
    bool stillOpen = false;
    OpenPanel::setScriptedResponder([&](OpenPanel& panel) {
        casement_cancel_file_picker();
        std::weak_ptr<appkit::Window> weak = panel.weak_from_this();
        inkvane::dispatch::mainAsync([&, weak] {
            auto p = std::static_pointer_cast<OpenPanel>(weak.lock());
            stillOpen = p && p->isVisible();
            if (p)
                p->choose(folder.file("b.png"));
        });
    });
    ASSERT_EQ(casement_pick_image(recordPick, kUser), 0);
    ASSERT_TRUE(pumpUntil([] { return openPanelCount() == 0 && !g_reports.empty(); }));
    drainMainQueue();
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].path, std::nullopt);
}

TEST_F(ImagePicker, SecondPickTakesOverTheFirstCallback)
{
    auto bar = toolbar();
    ASSERT_EQ(casement_pick_image(recordOtherPick, kUser), 0);
    ASSERT_EQ(casement_pick_image(recordPick, kUser), 0);
    ASSERT_TRUE(pumpUntil([] { return openPanelCount() == 2; }));
    std::vector<std::shared_ptr<OpenPanel>> panels;
    for (auto const& w : appkit::Application::shared().windows()) {
        if (w->isKindOf(OpenPanel::openPanelClass()))
            panels.push_back(std::static_pointer_cast<OpenPanel>(w));
    }
    ASSERT_EQ(panels.size(), 2u);
    panels[0]->directory = folder.path();
    ASSERT_TRUE(panels[0]->choose("b.png"));
    panels[1]->cancel();
    EXPECT_TRUE(g_otherReports.empty());
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].path, folder.file("b.png"));
}
