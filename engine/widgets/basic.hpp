#pragma once

#include "engine/painting/custom_painter.hpp"
#include "engine/widgets/decoration.hpp"
#include "engine/widgets/render_object_widget.hpp"

#include <memory>
#include <optional>

// Single-child layout and painting widgets, each with the render box that does the work.
namespace inkvane {

// A widget whose render box R is made from, and updated with, one configuration value; Base says whether it has
// one child or many.
template <typename R, typename Config, typename Base = SingleChildRenderObjectWidget>
class ConfiguredWidget : public Base {
public:
    template <typename Children>
    ConfiguredWidget(Config config, Children children, KeyRef key = {})
        : Base(std::move(children), std::move(key))
        , m_config(std::move(config))
    {
    }
    Config const& config() const { return m_config; }
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override
    {
        return std::make_unique<R>(m_config);
    }
    void updateRenderObject(BuildContext&, RenderBox& box) const override { static_cast<R&>(box).setConfig(m_config); }

private:
    Config m_config;
};

// A render box holding one configuration value; a new value relayouts it (or only repaints it, as the box says).
template <typename Config, typename Base = RenderBox> class RenderConfigured : public Base {
public:
    explicit RenderConfigured(Config config)
        : m_config(std::move(config))
    {
    }
    Config const& config() const { return m_config; }
    void setConfig(Config config)
    {
        if constexpr (std::equality_comparable<Config>)
            if (config == m_config)
                return;
        m_config = std::move(config);
        if (paintOnly())
            this->markNeedsPaint();
        else
            this->markNeedsLayout();
    }

protected:
    virtual bool paintOnly() const { return false; }

private:
    Config m_config;
};

// ---- Render boxes --------------------------------------------------------------------------------------------------

class RenderPadding final : public RenderConfigured<EdgeInsets> {
public:
    using RenderConfigured::RenderConfigured;

protected:
    void performLayout() override;
    double computeMinIntrinsicWidth(double h) override;
    double computeMaxIntrinsicWidth(double h) override;
    double computeMinIntrinsicHeight(double w) override;
    double computeMaxIntrinsicHeight(double w) override;
};

class RenderConstrainedBox final : public RenderConfigured<BoxConstraints> {
public:
    using RenderConfigured::RenderConfigured;

protected:
    void performLayout() override;
    double computeMinIntrinsicWidth(double h) override;
    double computeMaxIntrinsicWidth(double h) override;
    double computeMinIntrinsicHeight(double w) override;
    double computeMaxIntrinsicHeight(double w) override;
};

struct AlignConfig {
    Alignment alignment = Alignment::center();
    std::optional<double> widthFactor, heightFactor;
    friend bool operator==(AlignConfig const&, AlignConfig const&) = default;
};

class RenderPositionedBox final : public RenderConfigured<AlignConfig> {
public:
    using RenderConfigured::RenderConfigured;

protected:
    void performLayout() override;
    double computeMinIntrinsicWidth(double h) override;
    double computeMaxIntrinsicWidth(double h) override;
    double computeMinIntrinsicHeight(double w) override;
    double computeMaxIntrinsicHeight(double w) override;
};

// Lays its child out without constraints and aligns it in the size it may take; the overflow is painted.
class RenderUnconstrainedBox final : public RenderConfigured<Alignment> {
public:
    using RenderConfigured::RenderConfigured;

protected:
    void performLayout() override;
};

enum class IntrinsicAxis { width, height };

// Sizes its child to the child's maximum intrinsic width (or height).
class RenderIntrinsicBox final : public RenderConfigured<IntrinsicAxis> {
public:
    using RenderConfigured::RenderConfigured;

protected:
    void performLayout() override;
    double computeMinIntrinsicWidth(double h) override;
    double computeMaxIntrinsicWidth(double h) override;
    double computeMinIntrinsicHeight(double w) override;
    double computeMaxIntrinsicHeight(double w) override;
};

class RenderDecoratedBox final : public RenderConfigured<BoxDecoration, RenderProxyBox> {
public:
    using RenderConfigured::RenderConfigured;
    void paint(Canvas& canvas, Offset offset) override;

protected:
    bool paintOnly() const override { return true; }
    bool hitTestSelf(Offset position) override { return config().contains(size(), position); }
};

class RenderClip final : public RenderConfigured<std::optional<BorderRadius>, RenderProxyBox> {
public:
    using RenderConfigured::RenderConfigured;
    void paint(Canvas& canvas, Offset offset) override;

protected:
    bool paintOnly() const override { return true; }
};

class RenderCustomPaint final : public RenderProxyBox {
public:
    explicit RenderCustomPaint(std::shared_ptr<const CustomPainter> painter)
        : m_painter(std::move(painter))
    {
    }
    void setPainter(std::shared_ptr<const CustomPainter> painter);
    void paint(Canvas& canvas, Offset offset) override;

protected:
    bool hitTestSelf(Offset) override { return m_painter != nullptr; }

private:
    std::shared_ptr<const CustomPainter> m_painter;
};

// ---- Widgets -------------------------------------------------------------------------------------------------------

class Padding final : public ConfiguredWidget<RenderPadding, EdgeInsets> {
public:
    using ConfiguredWidget::ConfiguredWidget;
};

class ConstrainedBox final : public ConfiguredWidget<RenderConstrainedBox, BoxConstraints> {
public:
    using ConfiguredWidget::ConfiguredWidget;
};

// A box of a fixed width and/or height (unset sides follow the child).
class SizedBox final : public ConfiguredWidget<RenderConstrainedBox, BoxConstraints> {
public:
    SizedBox(std::optional<double> width, std::optional<double> height, WidgetRef child = {}, KeyRef key = {})
        : ConfiguredWidget(BoxConstraints::tightFor(width, height), std::move(child), std::move(key))
    {
    }
    static WidgetRef shrink(WidgetRef child = {}) { return make<SizedBox>(0.0, 0.0, std::move(child)); }
    static WidgetRef expand(WidgetRef child = {}) { return make<SizedBox>(kInfinity, kInfinity, std::move(child)); }
};

class Align final : public ConfiguredWidget<RenderPositionedBox, AlignConfig> {
public:
    using ConfiguredWidget::ConfiguredWidget;
};

class Center final : public ConfiguredWidget<RenderPositionedBox, AlignConfig> {
public:
    explicit Center(WidgetRef child, KeyRef key = {})
        : ConfiguredWidget(AlignConfig {}, std::move(child), std::move(key))
    {
    }
};

class UnconstrainedBox final : public ConfiguredWidget<RenderUnconstrainedBox, Alignment> {
public:
    explicit UnconstrainedBox(WidgetRef child, Alignment alignment = Alignment::center(), KeyRef key = {})
        : ConfiguredWidget(alignment, std::move(child), std::move(key))
    {
    }
};

class IntrinsicWidth final : public ConfiguredWidget<RenderIntrinsicBox, IntrinsicAxis> {
public:
    explicit IntrinsicWidth(WidgetRef child, KeyRef key = {})
        : ConfiguredWidget(IntrinsicAxis::width, std::move(child), std::move(key))
    {
    }
};

class IntrinsicHeight final : public ConfiguredWidget<RenderIntrinsicBox, IntrinsicAxis> {
public:
    explicit IntrinsicHeight(WidgetRef child, KeyRef key = {})
        : ConfiguredWidget(IntrinsicAxis::height, std::move(child), std::move(key))
    {
    }
};

class DecoratedBox final : public ConfiguredWidget<RenderDecoratedBox, BoxDecoration> {
public:
    using ConfiguredWidget::ConfiguredWidget;
};

// Fills its box with a colour; hit anywhere inside it.
class ColoredBox final : public ConfiguredWidget<RenderDecoratedBox, BoxDecoration> {
public:
    ColoredBox(Color color, WidgetRef child = {}, KeyRef key = {})
        : ConfiguredWidget(filled(color), std::move(child), std::move(key))
    {
    }
    static BoxDecoration filled(Color color)
    {
        BoxDecoration d;
        d.color = color;
        return d;
    }
};

// Clips its child to its own rectangle.
class ClipRect final : public ConfiguredWidget<RenderClip, std::optional<BorderRadius>> {
public:
    explicit ClipRect(WidgetRef child, KeyRef key = {})
        : ConfiguredWidget(std::nullopt, std::move(child), std::move(key))
    {
    }
};

// Clips its child to its rectangle with rounded corners (anti-aliased).
class ClipRRect final : public ConfiguredWidget<RenderClip, std::optional<BorderRadius>> {
public:
    ClipRRect(BorderRadius radius, WidgetRef child, KeyRef key = {})
        : ConfiguredWidget(radius, std::move(child), std::move(key))
    {
    }
};

// Paints with a custom painter under its child, at the child's size. A new painter repaints only when its
// shouldRepaint says so against the old one (or its type differs).
class CustomPaint final : public SingleChildRenderObjectWidget {
public:
    CustomPaint(std::shared_ptr<const CustomPainter> painter, WidgetRef child = {}, KeyRef key = {})
        : SingleChildRenderObjectWidget(std::move(child), std::move(key))
        , m_painter(std::move(painter))
    {
    }
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
    void updateRenderObject(BuildContext&, RenderBox& box) const override;

private:
    std::shared_ptr<const CustomPainter> m_painter;
};

struct ContainerOptions {
    std::optional<Alignment> alignment;
    std::optional<EdgeInsets> padding;
    std::optional<Color> color;
    std::optional<BoxDecoration> decoration;
    std::optional<double> width, height;
    std::optional<BoxConstraints> constraints;
    std::optional<EdgeInsets> margin;
};

// Padding, decoration, size limits and alignment in one widget, composed in the usual order (margin outermost).
class Container final : public StatelessWidget {
public:
    Container(ContainerOptions options, WidgetRef child = {}, KeyRef key = {})
        : StatelessWidget(std::move(key))
        , m_options(std::move(options))
        , m_child(std::move(child))
    {
    }
    WidgetRef build(BuildContext& context) const override;

private:
    ContainerOptions m_options;
    WidgetRef m_child;
};

} // namespace inkvane
