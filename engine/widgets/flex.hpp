#pragma once

#include "engine/widgets/basic.hpp"

// Multi-child layouts: rows and columns with flexible children, stacks with positioned children, and wraps.
namespace inkvane {

enum class Axis { horizontal, vertical };
enum class MainAxisAlignment { start, end, center, spaceBetween };
enum class MainAxisSize { min, max };
enum class CrossAxisAlignment { start, end, center, stretch };

struct FlexConfig {
    Axis direction = Axis::horizontal;
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    // Space between consecutive children.
    double spacing = 0;
    friend bool operator==(FlexConfig const&, FlexConfig const&) = default;
};

class RenderFlex final : public RenderConfigured<FlexConfig> {
public:
    using RenderConfigured::RenderConfigured;

protected:
    void performLayout() override;
    double computeMinIntrinsicWidth(double h) override;
    double computeMaxIntrinsicWidth(double h) override;
    double computeMinIntrinsicHeight(double w) override;
    double computeMaxIntrinsicHeight(double w) override;

private:
    void placeChildren(double allocated);
    double intrinsic(Axis axis, double extent, bool max);
};

class Flex : public ConfiguredWidget<RenderFlex, FlexConfig, MultiChildRenderObjectWidget> {
public:
    using ConfiguredWidget::ConfiguredWidget;
};

// A horizontal flex; the direction in the configuration is ignored.
class Row final : public Flex {
public:
    Row(FlexConfig config, WidgetList children, KeyRef key = {})
        : Flex(withDirection(config, Axis::horizontal), std::move(children), std::move(key))
    {
    }
    explicit Row(WidgetList children)
        : Row(FlexConfig {}, std::move(children))
    {
    }
    static FlexConfig withDirection(FlexConfig c, Axis a)
    {
        c.direction = a;
        return c;
    }
};

class Column final : public Flex {
public:
    Column(FlexConfig config, WidgetList children, KeyRef key = {})
        : Flex(Row::withDirection(config, Axis::vertical), std::move(children), std::move(key))
    {
    }
    explicit Column(WidgetList children)
        : Column(FlexConfig {}, std::move(children))
    {
    }
};

// A child of a row or column that takes a share of the free space, by its flex factor.
class Flexible : public ParentDataWidget {
public:
    Flexible(WidgetRef child, int flex = 1, FlexFit fit = FlexFit::loose, KeyRef key = {})
        : ParentDataWidget(std::move(child), std::move(key))
        , m_flex(flex)
        , m_fit(fit)
    {
    }
    void applyParentData(ParentData& data) const override
    {
        data.flex = m_flex;
        data.fit = m_fit;
    }

private:
    int m_flex;
    FlexFit m_fit;
};

// A flexible child that must fill its share.
class Expanded final : public Flexible {
public:
    explicit Expanded(WidgetRef child, int flex = 1, KeyRef key = {})
        : Flexible(std::move(child), flex, FlexFit::tight, std::move(key))
    {
    }
};

enum class StackFit { loose, expand };
enum class Clip { none, hardEdge, antiAlias };

struct StackConfig {
    Alignment alignment = Alignment::topLeft();
    StackFit fit = StackFit::loose;
    Clip clipBehavior = Clip::hardEdge;
    friend bool operator==(StackConfig const&, StackConfig const&) = default;
};

class RenderStack final : public RenderConfigured<StackConfig> {
public:
    using RenderConfigured::RenderConfigured;
    void paint(Canvas& canvas, Offset offset) override;

protected:
    void performLayout() override;
    double computeMinIntrinsicWidth(double h) override;
    double computeMaxIntrinsicWidth(double h) override;
    double computeMinIntrinsicHeight(double w) override;
    double computeMaxIntrinsicHeight(double w) override;

private:
    double largest(double (RenderBox::*measure)(double), double extent);
};

// Children on top of each other, later ones above; positioned children are placed by their edges.
class Stack final : public ConfiguredWidget<RenderStack, StackConfig, MultiChildRenderObjectWidget> {
public:
    using ConfiguredWidget::ConfiguredWidget;
};

struct PositionedConfig {
    std::optional<double> left, top, right, bottom, width, height;
};

class Positioned final : public ParentDataWidget {
public:
    Positioned(PositionedConfig config, WidgetRef child, KeyRef key = {})
        : ParentDataWidget(std::move(child), std::move(key))
        , m_config(config)
    {
    }
    static WidgetRef fill(WidgetRef child)
    {
        PositionedConfig all;
        all.left = all.top = all.right = all.bottom = 0.0;
        return make<Positioned>(all, std::move(child));
    }
    void applyParentData(ParentData& data) const override
    {
        data.left = m_config.left;
        data.top = m_config.top;
        data.right = m_config.right;
        data.bottom = m_config.bottom;
        data.width = m_config.width;
        data.height = m_config.height;
    }

private:
    PositionedConfig m_config;
};

struct WrapConfig {
    double spacing = 0;
    double runSpacing = 0;
    friend bool operator==(WrapConfig const&, WrapConfig const&) = default;
};

class RenderWrap final : public RenderConfigured<WrapConfig> {
public:
    using RenderConfigured::RenderConfigured;

protected:
    void performLayout() override;
    double computeMinIntrinsicWidth(double h) override;
    double computeMaxIntrinsicWidth(double h) override;
    double computeMinIntrinsicHeight(double w) override;
    double computeMaxIntrinsicHeight(double w) override;
};

// Children left to right, starting a new run below when the width runs out.
class Wrap final : public ConfiguredWidget<RenderWrap, WrapConfig, MultiChildRenderObjectWidget> {
public:
    using ConfiguredWidget::ConfiguredWidget;
};

} // namespace inkvane
