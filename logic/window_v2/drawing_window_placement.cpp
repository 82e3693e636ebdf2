#include "logic/window_v2/drawing_window_placement.hpp"

#include "engine/foundation/errors.hpp"
#include "engine/foundation/text_form.hpp"
#include "logic/window_v2/drawing_window_log.hpp"
#include "logic/window_v2/services/casement_service.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "packages/casement/lib/casement.hpp"

#include <exception>
#include <string>

namespace inkvane::drawing_window {

namespace {
constexpr int kWindowNumberCandidates = 10;
}

std::optional<std::int64_t> findWindowNumberByFlutterViewId(std::int64_t viewId)
{
    std::string const prefix = "findWindowNumberByFlutterViewId - ";
    log(prefix + "searching for flutterViewId: " + std::to_string(viewId));
    auto& casement = Casement::instance();
    for (std::int64_t k = 1; k <= kWindowNumberCandidates; ++k) {
        try {
            std::int64_t const found = casement.getFlutterViewId(k);
            log(prefix + "window #" + std::to_string(k) + " has flutterViewId: " + std::to_string(found));
            if (found == viewId) {
                log(prefix + "MATCH! Returning " + std::to_string(k));
                return k;
            }
        } catch (...) {
            log(prefix + "window #" + std::to_string(k) + " error: " + errorText(std::current_exception()));
        }
    }
    // Dialogs come and go with new numbers, so an overlay window made later may be numbered above the first ten:
    // its own number beats the guess below, which may name another window.
    try {
        for (std::int64_t k : casement.getTrackedWindows()) {
            if (k > kWindowNumberCandidates && casement.getFlutterViewId(k) == viewId) {
                log(prefix + "MATCH! Returning " + std::to_string(k));
                return k;
            }
        }
    } catch (...) {
    }
    log(prefix + "No match found, returning null");
    return std::nullopt;
}

void logFrame(std::int64_t n)
{
    try {
        auto const frame = Casement::instance().getFrame(n);
        std::string frameText = kNullText.data();
        if (frame)
            frameText = listText(
                {doubleText((*frame)[0]), doubleText((*frame)[1]), doubleText((*frame)[2]), doubleText((*frame)[3])});
        log("didChangeDependencies - getFrame result for window #" + std::to_string(n) + ": " + frameText);
    } catch (...) {
        log("didChangeDependencies - getFrame error for window #" + std::to_string(n) + ": "
            + errorText(std::current_exception()));
    }
}

void updateWindowPosition(WindowV2State& state, std::int64_t windowNumber)
{
    auto const frame = Casement::instance().getFrame(windowNumber);
    if (!frame)
        return;
    auto const [x, y, width, height] = *frame;
    Offset const position = CasementService::convertMacOSFrameToTopLeft(x, y, height);
    state.setWindowPosition(windowNumber, position);
    log("Window position: " + position.toString() + " (frame: (" + doubleText(x) + "," + doubleText(y) + ","
        + doubleText(width) + "," + doubleText(height) + "))");
}

} // namespace inkvane::drawing_window
