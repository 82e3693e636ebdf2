#pragma once

#include "logic/window_v2/services/dialog_positioning_service.hpp"

#include <functional>
#include <memory>

namespace inkvane::testing_support {

// A ticker the test fires by hand, in place of the toolbar's frames.
class ManualTicker final : public FrameTicker {
public:
    ManualTicker(std::function<void(std::chrono::microseconds)> onTick, int& starts)
        : m_onTick(std::move(onTick))
        , m_starts(starts)
    {
    }
    void start() override
    {
        m_active = true;
        ++m_starts;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void fire() { m_onTick(std::chrono::microseconds {0}); }

private:
    std::function<void(std::chrono::microseconds)> m_onTick;
    int& m_starts;
    bool m_active = false;
};

class ManualTickerProvider final : public FrameTickerProvider {
public:
    std::unique_ptr<FrameTicker> createTicker(std::function<void(std::chrono::microseconds)> onTick) override
    {
        auto ticker = std::make_unique<ManualTicker>(std::move(onTick), starts);
        last = ticker.get();
        return ticker;
    }
    ManualTicker* last = nullptr;
    int starts = 0;
};

} // namespace inkvane::testing_support
