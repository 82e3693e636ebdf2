#pragma once

#include "engine/foundation/future.hpp"
#include "engine/painting/geometry.hpp"
#include "packages/glimpser/lib/capture_records.hpp"
#include "packages/glimpser/lib/glimpser.hpp"

#include <exception>
#include <memory>
#include <string_view>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inkvane {

class Image;
class WindowV2State;
class PixelRect;

// The capture work of the screenshot modes: the desktop image (the main display) into the shared state, the list of
// windows that can be picked and the one under the pointer, and the PNG files of a selection, a window or the whole
// desktop in $HOME/Pictures/Inkvane. Every saved file and every failure caught while saving ends the screenshot,
// unless a newer screenshot has started since.
//
// Each instance works on the shared state; the root and every overlay window hold one. The capture library keeps one
// process-wide state, so all capture work of all instances runs one operation at a time, in the order asked. UI loop
// only; the operations suspend while capturing, encoding and writing run on workers.
class WindowV2ScreenshotService {
public:
    explicit WindowV2ScreenshotService(WindowV2State& state);

    // Captures the main display, or every display for a selection that may lie on any of them, with the overlay
    // windows showing their annotations alone; the image and where it lies on the desktop go to the shared state.
    Future<bool> captureFullDesktop(Glimpser::DesktopArea area = Glimpser::DesktopArea::mainDisplay);
    Future<void> enumerateWindows();
    // position: the pointer on the desktop, in points.
    void updateHoveredWindow(Offset position);
    // The frontmost cached window containing the point (desktop points).
    std::optional<WindowInfoData> findWindowAt(int x, int y) const;

    // Each gives the written file's path, or none. ofRun: the screenshot run (WindowV2State::screenshotRun) the save
    // belongs to, the current one unless given; a save ends the screenshot only while its run is the current one.
    Future<std::optional<std::string>> saveCapturedImage(std::optional<std::uint64_t> ofRun = std::nullopt);
    Future<std::optional<std::string>> captureHoveredWindow(std::optional<std::uint64_t> ofRun = std::nullopt);
    Future<std::optional<std::string>> saveFullDesktopScreenshot(std::optional<std::uint64_t> ofRun = std::nullopt);

    // Ends a screenshot that a save left running (it returned early, for want of an image, a region or a PNG), so
    // that the overlay windows do not keep taking every click once the cursor tool is back.
    void cancelUnfinishedScreenshot();

    // Releases the desktop image when this service captured it.
    void dispose();

    // $HOME/Pictures/Inkvane; with HOME unset or empty, the home directory of the user's password entry.
    static std::string screenshotFolder();

private:
    double getDevicePixelRatio();
    // Once every held show is answered, puts the overlay windows in their capture pose and has it drawn.
    Future<void> prepareOverlaysForCapture();
    void enumerateWindowsNow();
    // A PNG of the area of the image, encoded on a worker straight from the image's pixels.
    Future<std::optional<std::vector<std::uint8_t>>> encodeToPng(std::shared_ptr<Image> image, PixelRect area);
    Future<std::string> writeFile(std::string prefix, std::vector<std::uint8_t> png);
    // Crops, encodes and writes; none, after saying why, when there are no pixels or no PNG.
    Future<std::optional<std::string>> saveCrop(std::shared_ptr<Image> image, PixelRect crop, std::string prefix);
    // Ends the screenshot of run unless a newer one has started meanwhile.
    void finishSelection(std::uint64_t run);
    // Reports a failure thrown while saving (by its kind) and ends the screenshot of run.
    void recoverFromSaveFailure(
        std::exception_ptr failure, std::uint64_t run, std::string_view rangeError, std::string_view exception);

    WindowV2State& m_state;
    std::weak_ptr<Image> m_capturedImage;
};

} // namespace inkvane
