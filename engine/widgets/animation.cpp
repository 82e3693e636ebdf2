#include "engine/widgets/animation.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/widgets/binding.hpp"

#include <algorithm>
#include <cmath>

namespace inkvane {

// ---- Curves --------------------------------------------------------------------------------------------------------

double Curve::transform(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    if (m_linear || t == 0.0 || t == 1.0)
        return t;
    auto bezier = [](double p1, double p2, double m) {
        return 3 * p1 * (1 - m) * (1 - m) * m + 3 * p2 * (1 - m) * m * m + m * m * m;
    };
    // Find the curve parameter whose x is t by bisection, then take its y.
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        double const mid = (lo + hi) / 2;
        double const x = bezier(m_a, m_c, mid);
        if (std::abs(t - x) < 1e-7)
            return bezier(m_b, m_d, mid);
        (x < t ? lo : hi) = mid;
    }
    return bezier(m_b, m_d, (lo + hi) / 2);
}

// ---- Ticker --------------------------------------------------------------------------------------------------------

void Ticker::start()
{
    if (m_active)
        return;
    m_active = true;
    m_startTime.reset();
    schedule();
}

void Ticker::stop()
{
    if (!m_active)
        return;
    m_active = false;
    WidgetsBinding::instance().cancelFrameCallback(m_callbackId);
}

void Ticker::schedule()
{
    m_callbackId = WidgetsBinding::instance().scheduleFrameCallback([this](std::chrono::microseconds now) {
        if (!m_active)
            return;
        if (!m_startTime)
            m_startTime = now;
        // Scheduled before the tick so that a tick that stops the ticker cancels the next one.
        schedule();
        m_onTick(now - *m_startTime);
    });
}

// ---- ImplicitAnimation ---------------------------------------------------------------------------------------------

ImplicitAnimation::ImplicitAnimation(std::chrono::milliseconds duration, Curve curve, std::function<void()> onChanged)
    : m_duration(duration)
    , m_curve(curve)
    , m_onChanged(std::move(onChanged))
    , m_ticker([this](std::chrono::microseconds elapsed) {
        m_t = m_duration.count() > 0 ? std::min(1.0, static_cast<double>(elapsed.count()) / 1000.0 / m_duration.count())
                                     : 1.0;
        if (m_t >= 1.0)
            m_ticker.stop();
        m_onChanged();
    })
{
}

void ImplicitAnimation::restart()
{
    m_ticker.stop();
    m_t = 0.0;
    m_ticker.start();
}

void ImplicitAnimation::setTiming(std::chrono::milliseconds duration, Curve curve)
{
    m_duration = duration;
    m_curve = curve;
}

double ImplicitAnimation::value() const { return m_curve.transform(m_t); }

// ---- AnimatedContainer ---------------------------------------------------------------------------------------------

namespace {

template <typename T> struct Tween {
    std::optional<T> begin, end;
};

Color lerp(Color a, Color b, double t) { return lerpColor(a, b, t); }
EdgeInsets lerp(EdgeInsets const& a, EdgeInsets const& b, double t) { return EdgeInsets::lerp(a, b, t); }
BoxDecoration lerp(BoxDecoration const& a, BoxDecoration const& b, double t) { return BoxDecoration::lerp(a, b, t); }
double lerp(double a, double b, double t) { return a + (b - a) * t; }

template <typename T> std::optional<T> evaluate(Tween<T> const& tween, double t)
{
    if (!tween.end)
        return std::nullopt;
    return tween.begin ? lerp(*tween.begin, *tween.end, t) : tween.end;
}

// Starts the tween from its present value towards target; returns whether the target changed.
template <typename T> bool retarget(Tween<T>& tween, std::optional<T> const& target, double t)
{
    if (tween.end == target)
        return false;
    tween.begin = evaluate(tween, t);
    tween.end = target;
    return true;
}

class AnimatedContainerState final : public TickerProviderState<AnimatedContainer> {
public:
    void initState() override
    {
        auto const& o = widget().options();
        m_animation = std::make_unique<ImplicitAnimation>(o.duration, o.curve, [this] { setState(); });
        m_color.end = o.color;
        m_padding.end = o.padding;
        m_decoration.end = o.decoration;
        m_width.end = o.width;
        m_height.end = o.height;
    }
    void didUpdateWidget(Widget const&) override
    {
        auto const& o = widget().options();
        m_animation->setTiming(o.duration, o.curve);
        double const t = m_animation->value();
        bool changed = retarget(m_color, o.color, t);
        changed = retarget(m_padding, o.padding, t) || changed;
        changed = retarget(m_decoration, o.decoration, t) || changed;
        changed = retarget(m_width, o.width, t) || changed;
        changed = retarget(m_height, o.height, t) || changed;
        if (changed)
            m_animation->restart();
    }
    WidgetRef build(BuildContext&) override
    {
        double const t = m_animation->value();
        ContainerOptions o;
        o.color = evaluate(m_color, t);
        o.padding = evaluate(m_padding, t);
        o.decoration = evaluate(m_decoration, t);
        o.width = evaluate(m_width, t);
        o.height = evaluate(m_height, t);
        o.alignment = widget().options().alignment;
        return make<Container>(o, widget().child());
    }

private:
    std::unique_ptr<ImplicitAnimation> m_animation;
    Tween<Color> m_color;
    Tween<EdgeInsets> m_padding;
    Tween<BoxDecoration> m_decoration;
    Tween<double> m_width, m_height;
};

} // namespace

std::unique_ptr<StateBase> AnimatedContainer::createState() const { return std::make_unique<AnimatedContainerState>(); }

// ---- AnimatedSize --------------------------------------------------------------------------------------------------

RenderAnimatedSize::RenderAnimatedSize(AnimatedSizeConfig config)
    : m_config(config)
    , m_animation(config.duration, config.curve, [this] { markNeedsLayout(); })
{
}

void RenderAnimatedSize::setConfig(AnimatedSizeConfig config)
{
    if (config == m_config)
        return;
    m_config = config;
    m_animation.setTiming(config.duration, config.curve);
    markNeedsLayout();
}

void RenderAnimatedSize::performLayout()
{
    if (!child()) {
        setSize(constraints().smallest());
        return;
    }
    child()->layout(constraints());
    Size const childSize = child()->size();
    if (!m_target) {
        m_target = childSize;
        m_from = childSize;
    } else if (childSize != *m_target) {
        // Start from what is shown now.
        m_from = hasSize() ? size() : childSize;
        m_target = childSize;
        m_animation.restart();
    }
    double const t = m_animation.value();
    Size const shown {
        m_from.width + (m_target->width - m_from.width) * t, m_from.height + (m_target->height - m_from.height) * t};
    setSize(constraints().constrain(shown));
    child()->parentData().offset = m_config.alignment.alongSize(size(), childSize);
}

void RenderAnimatedSize::paint(Canvas& canvas, Offset offset) { paintChildrenClipped(canvas, offset, m_config.clip); }

std::unique_ptr<RenderBox> AnimatedSize::createRenderObject(BuildContext&) const
{
    return std::make_unique<RenderAnimatedSize>(m_config);
}

void AnimatedSize::updateRenderObject(BuildContext&, RenderBox& box) const
{
    static_cast<RenderAnimatedSize&>(box).setConfig(m_config);
}

} // namespace inkvane
