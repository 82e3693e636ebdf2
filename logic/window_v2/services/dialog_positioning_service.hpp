#pragma once

#include "engine/painting/geometry.hpp"
#include "engine/widgets/animation.hpp"
#include "logic/models/tools.hpp"
#include "packages/casement/lib/casement.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace inkvane {

// Calls its callback once in every frame while started.
class FrameTicker {
public:
    virtual ~FrameTicker() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// What makes the follow animation's ticker: the toolbar's state, whose frames drive it. Dropping the ticker disposes
// of it.
class FrameTickerProvider {
public:
    virtual ~FrameTickerProvider() = default;
    virtual std::unique_ptr<FrameTicker> createTicker(std::function<void(std::chrono::microseconds elapsed)> onTick)
        = 0;
};

// The engine's frame ticker behind the placement service's ticker interface: while active it ticks once a frame.
class FrameSchedulerTicker final : public FrameTicker {
public:
    explicit FrameSchedulerTicker(std::function<void(std::chrono::microseconds elapsed)> onTick)
        : m_ticker(std::move(onTick))
    {
    }

    void start() override { m_ticker.start(); }
    void stop() override { m_ticker.stop(); }
    bool isActive() const override { return m_ticker.isActive(); }

private:
    Ticker m_ticker;
};

// Makes tickers driven by the engine's frames.
class FrameSchedulerTickerProvider final : public FrameTickerProvider {
public:
    std::unique_ptr<FrameTicker> createTicker(std::function<void(std::chrono::microseconds elapsed)> onTick) override
    {
        return std::make_unique<FrameSchedulerTicker>(std::move(onTick));
    }
};

// What a tool-options dialog's placement needs at run time: the tool buttons' offsets in the toolbar, each tool's
// dialog size, the toolbar's orientation and display; and the spring that moves a dialog after the toolbar.
//
// Native coordinates are Casement's (origin at the bottom-left of the main display, y upwards, a frame given by its
// bottom-left corner); placement itself is computed relative to one display's top-left corner, y downwards. UI loop
// only.
class DialogPositioningService {
public:
    static constexpr Size kDefaultDialogSize {450, 500};
    static constexpr double kToolButtonSize = 32;
    static constexpr double kGap = 16;
    static constexpr double kStiffness = 180;
    static constexpr double kDamping = 12;
    static constexpr double kTimeStep = 0.016;
    static constexpr double kSnapDistance = 1.5;

    static DialogPositioningService& instance();

    void setToolButtonOffset(Tools tool, Offset offset) { m_toolButtonOffsets[tool] = offset; }
    std::optional<Offset> getToolButtonOffset(Tools tool) const;
    void setDialogSize(Size size, Tools tool) { m_dialogSizes[tool] = size; }
    std::optional<Size> getDialogSize(Tools tool) const;
    bool isToolbarVertical() const { return m_isToolbarVertical; }
    void setToolbarVertical(bool vertical) { m_isToolbarVertical = vertical; }

    // A native frame [x, y, width, height] as a rectangle relative to the display's top-left corner.
    static Rect convertFrameToTopLeft(Casement::Frame const& frame, CasementDisplayInfo const& display);
    // The native origin of a window of `size` whose display-relative top-left corner is `position`.
    static Offset convertPositionToNative(Offset position, Size size, CasementDisplayInfo const& display);

    // The dialog's display-relative top-left corner beside the tool's button of a toolbar at toolbarRect.
    Offset calculateDialogPositionForToolbar(
        Tools tool, Rect toolbarRect, std::optional<Size> dialogSize = std::nullopt);
    // Moves dialog window n after the toolbar (window 1), by the spring.
    void repositionDialogOnToolbarMove(std::int64_t n, Tools tool);

    void setupDialogAnimation(FrameTickerProvider& provider);
    void startDialogFollowAnimation(std::int64_t n, Offset nativeTarget);
    void stopDialogAnimation();
    void cleanupDialogAnimation();

    // The follow animation's state, for its observers.
    Offset currentPosition() const { return m_currentPosition; }
    Offset velocity() const { return m_velocity; }
    std::optional<std::int64_t> animatingWindowNumber() const { return m_animatingWindowNumber; }

    // One fixed step of the spring; the ticker calls it every frame.
    void tick();

    // The index of the first display whose native frame holds the point (low edges included).
    static std::optional<int> getDisplayForPoint(Offset nativePoint);

private:
    std::optional<int> m_currentDisplayIndex;
    bool m_isToolbarVertical = false;
    std::map<Tools, Size> m_dialogSizes;
    std::map<Tools, Offset> m_toolButtonOffsets;
    Offset m_targetPosition;
    Offset m_currentPosition;
    Offset m_velocity;
    std::unique_ptr<FrameTicker> m_ticker;
    std::optional<std::int64_t> m_animatingWindowNumber;
};

} // namespace inkvane
