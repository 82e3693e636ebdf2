#pragma once

#include "engine/widgets/basic.hpp"

#include <chrono>
#include <functional>
#include <memory>

// Frame-driven animation: curves, tickers and the implicit animations the windows use.
namespace inkvane {

// Maps linear progress 0..1 to eased progress.
class Curve {
public:
    // The cubic Bézier easing through (0, 0), (a, b), (c, d), (1, 1).
    static constexpr Curve cubic(double a, double b, double c, double d) { return Curve(a, b, c, d, false); }
    static constexpr Curve linear() { return Curve(0, 0, 1, 1, true); }
    double transform(double t) const;
    friend constexpr bool operator==(Curve const&, Curve const&) = default;

private:
    constexpr Curve(double a, double b, double c, double d, bool linear)
        : m_a(a)
        , m_b(b)
        , m_c(c)
        , m_d(d)
        , m_linear(linear)
    {
    }
    double m_a, m_b, m_c, m_d;
    bool m_linear;
};

namespace curves {
inline constexpr Curve linear = Curve::linear();
inline constexpr Curve easeInOut = Curve::cubic(0.42, 0.0, 0.58, 1.0);
} // namespace curves

// Calls its callback once per frame while active, with the time since it started.
class Ticker {
public:
    using TickCallback = std::function<void(std::chrono::microseconds elapsed)>;
    explicit Ticker(TickCallback onTick)
        : m_onTick(std::move(onTick))
    {
    }
    ~Ticker() { stop(); }
    Ticker(Ticker const&) = delete;
    Ticker& operator=(Ticker const&) = delete;

    void start();
    void stop();
    bool isActive() const { return m_active; }
    void dispose() { stop(); }

private:
    void schedule();

    TickCallback m_onTick;
    bool m_active = false;
    int m_callbackId = 0;
    std::optional<std::chrono::microseconds> m_startTime;
};

// Something that makes tickers (a state whose animations end with it).
class TickerProvider {
public:
    virtual ~TickerProvider() = default;
    virtual std::unique_ptr<Ticker> createTicker(Ticker::TickCallback onTick)
    {
        return std::make_unique<Ticker>(std::move(onTick));
    }
};

// The state of a stateful widget that provides tickers.
template <typename W> class TickerProviderState : public State<W>, public TickerProvider {
};

// Progress 0..1 over a duration on a curve, driven by a ticker; calls onChanged every frame while running.
class ImplicitAnimation {
public:
    ImplicitAnimation(std::chrono::milliseconds duration, Curve curve, std::function<void()> onChanged);
    void restart();
    void setTiming(std::chrono::milliseconds duration, Curve curve);
    // Eased progress; 1 when idle.
    double value() const;
    bool isRunning() const { return m_ticker.isActive(); }

private:
    std::chrono::milliseconds m_duration;
    Curve m_curve;
    double m_t = 1.0;
    std::function<void()> m_onChanged;
    Ticker m_ticker;
};

struct AnimatedContainerOptions {
    std::chrono::milliseconds duration {200};
    Curve curve = curves::linear;
    std::optional<Color> color;
    std::optional<EdgeInsets> padding;
    std::optional<BoxDecoration> decoration;
    std::optional<double> width, height;
    std::optional<Alignment> alignment;
};

// A container whose colour, padding and decoration move to new values over the duration.
class AnimatedContainer final : public StatefulWidget {
public:
    AnimatedContainer(AnimatedContainerOptions options, WidgetRef child = {}, KeyRef key = {})
        : StatefulWidget(std::move(key))
        , m_options(std::move(options))
        , m_child(std::move(child))
    {
    }
    AnimatedContainerOptions const& options() const { return m_options; }
    WidgetRef const& child() const { return m_child; }
    std::unique_ptr<StateBase> createState() const override;

private:
    AnimatedContainerOptions m_options;
    WidgetRef m_child;
};

struct AnimatedSizeConfig {
    std::chrono::milliseconds duration {200};
    Curve curve = curves::linear;
    Alignment alignment = Alignment::center();
    bool clip = true;
    friend bool operator==(AnimatedSizeConfig const&, AnimatedSizeConfig const&) = default;
};

// Takes its child's size, moving to a new one over the duration; the child sits aligned inside and is clipped.
class RenderAnimatedSize final : public RenderProxyBox {
public:
    explicit RenderAnimatedSize(AnimatedSizeConfig config);
    void setConfig(AnimatedSizeConfig config);
    void paint(Canvas& canvas, Offset offset) override;

protected:
    void performLayout() override;

private:
    AnimatedSizeConfig m_config;
    ImplicitAnimation m_animation;
    std::optional<Size> m_target;
    Size m_from;
};

class AnimatedSize final : public SingleChildRenderObjectWidget {
public:
    AnimatedSize(AnimatedSizeConfig config, WidgetRef child, KeyRef key = {})
        : SingleChildRenderObjectWidget(std::move(child), std::move(key))
        , m_config(config)
    {
    }
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
    void updateRenderObject(BuildContext&, RenderBox& box) const override;

private:
    AnimatedSizeConfig m_config;
};

} // namespace inkvane
