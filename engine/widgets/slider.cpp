#include "engine/widgets/slider.hpp"

#include "engine/painting/canvas.hpp"

#include <algorithm>
#include <cmath>

namespace inkvane {

namespace {

constexpr Color kActiveColor {0xFF6750A4};
constexpr Color kInactiveColor {0xFFE7E0EC};
constexpr double kTrackHeight = 4.0;
constexpr double kThumbRadius = 10.0;

class RenderSlider final : public RenderBox {
public:
    explicit RenderSlider(SliderOptions options)
        : m_options(std::move(options))
    {
    }
    void setOptions(SliderOptions options)
    {
        bool const moved
            = options.value != m_options.value || options.min != m_options.min || options.max != m_options.max;
        m_options = std::move(options);
        if (moved)
            markNeedsPaint();
    }

    bool isGestureHandler() const override { return true; }
    void acceptGesture(BoxPointerEvent const& down) override
    {
        if (!(down.buttons & kPrimaryButton))
            return;
        m_dragging = true;
        report(down.localPosition.dx);
    }
    void handleEvent(BoxPointerEvent const& event) override
    {
        if (!m_dragging)
            return;
        if (event.type == PointerEventType::move)
            report(event.localPosition.dx);
        else if (event.type == PointerEventType::up || event.type == PointerEventType::cancel)
            m_dragging = false;
    }

    void paint(Canvas& canvas, Offset offset) override
    {
        double const left = offset.dx + Slider::kTrackInset;
        double const width = std::max(0.0, size().width - 2 * Slider::kTrackInset);
        double const cy = offset.dy + size().height / 2;
        double const span = m_options.max - m_options.min;
        double const fraction = span > 0 ? std::clamp((m_options.value - m_options.min) / span, 0.0, 1.0) : 0.0;
        double const thumbX = left + width * fraction;
        Paint inactive;
        inactive.color = kInactiveColor;
        Paint active;
        active.color = kActiveColor;
        canvas.drawRRect(
            RRect::fromRectAndRadius(Rect::fromLTWH(left, cy - kTrackHeight / 2, width, kTrackHeight), 2), inactive);
        canvas.drawRRect(
            RRect::fromRectAndRadius(Rect::fromLTWH(left, cy - kTrackHeight / 2, thumbX - left, kTrackHeight), 2),
            active);
        canvas.drawCircle({thumbX, cy}, kThumbRadius, active);
    }

protected:
    bool hitTestSelf(Offset) override { return true; }
    void performLayout() override
    {
        double const width = constraints().hasBoundedWidth() ? constraints().maxWidth : Slider::kPreferredWidth;
        setSize(constraints().constrain({width, Slider::kHeight}));
    }
    double computeMinIntrinsicWidth(double) override { return Slider::kPreferredWidth; }
    double computeMaxIntrinsicWidth(double) override { return Slider::kPreferredWidth; }
    double computeMinIntrinsicHeight(double) override { return Slider::kHeight; }
    double computeMaxIntrinsicHeight(double) override { return Slider::kHeight; }

private:
    void report(double x)
    {
        double const value = Slider::valueAt(m_options, x, size().width);
        if (value != m_options.value && m_options.onChanged)
            m_options.onChanged(value);
    }

    SliderOptions m_options;
    bool m_dragging = false;
};

} // namespace

double Slider::valueAt(SliderOptions const& o, double x, double width)
{
    double const track = std::max(1.0, width - 2 * kTrackInset);
    double const fraction = std::clamp((x - kTrackInset) / track, 0.0, 1.0);
    double value = o.min + fraction * (o.max - o.min);
    if (o.divisions && *o.divisions > 0) {
        double const step = (o.max - o.min) / *o.divisions;
        value = o.min + std::round((value - o.min) / step) * step;
    }
    return std::clamp(value, o.min, o.max);
}

std::unique_ptr<RenderBox> Slider::createRenderObject(BuildContext&) const
{
    return std::make_unique<RenderSlider>(m_options);
}

void Slider::updateRenderObject(BuildContext&, RenderBox& box) const
{
    static_cast<RenderSlider&>(box).setOptions(m_options);
}

} // namespace inkvane
