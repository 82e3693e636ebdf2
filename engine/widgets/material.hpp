#pragma once

#include "engine/widgets/basic.hpp"
#include "engine/widgets/pointer_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <chrono>
#include <functional>
#include <optional>

// The application shell and the ink widgets: the parts of the material library the windows use.
namespace inkvane {

// The defaults of the application shell (light theme).
inline constexpr Color kDefaultIconColor {0xDD000000};
inline constexpr Color kDefaultTextColor {0xDD000000};
inline constexpr Color kHintColor {0x99000000};

// The root of a window's content: ambient icon theme and defaults for what is below.
class MaterialApp final : public StatelessWidget {
public:
    explicit MaterialApp(WidgetRef home, KeyRef key = {})
        : StatelessWidget(std::move(key))
        , m_home(std::move(home))
    {
    }
    WidgetRef build(BuildContext& context) const override;

private:
    WidgetRef m_home;
};

// A page: its background colour under the body, filling the window.
class Scaffold final : public StatelessWidget {
public:
    Scaffold(Color backgroundColor, WidgetRef body, KeyRef key = {})
        : StatelessWidget(std::move(key))
        , m_background(backgroundColor)
        , m_body(std::move(body))
    {
    }
    WidgetRef build(BuildContext& context) const override;

private:
    Color m_background;
    WidgetRef m_body;
};

enum class MaterialType { canvas, transparency };

struct MaterialOptions {
    MaterialType type = MaterialType::canvas;
    Color color {0xFFFFFFFF};
    double elevation = 0; // drawn flat whatever its value
    std::chrono::milliseconds animationDuration {200};
};

// A surface for ink: painted in its colour unless transparent.
class Material final : public StatelessWidget {
public:
    Material(MaterialOptions options, WidgetRef child, KeyRef key = {})
        : StatelessWidget(std::move(key))
        , m_options(options)
        , m_child(std::move(child))
    {
    }
    WidgetRef build(BuildContext& context) const override;

private:
    MaterialOptions m_options;
    WidgetRef m_child;
};

enum class BoxHighlightShape { rectangle, circle };

struct InkOptions {
    std::function<void()> onTap;
    std::optional<Color> hoverColor;
    BorderRadius borderRadius;
    // A shape for the hover fill instead of the radius (the swatches' circle splash).
    std::optional<BorderRadius> customBorder;
    BoxHighlightShape highlightShape = BoxHighlightShape::rectangle;
};

// Taps with the hand cursor, and a hover fill under the child in the given shape.
class RenderInkResponse final : public RenderTapBox {
public:
    explicit RenderInkResponse(InkOptions options);
    void setOptions(InkOptions options);
    void paint(Canvas& canvas, Offset offset) override;
    void handleEnter(BoxPointerEvent const& event) override;
    void handleExit(BoxPointerEvent const& event) override;

private:
    InkOptions m_options;
};

class InkResponse : public SingleChildRenderObjectWidget {
public:
    InkResponse(InkOptions options, WidgetRef child, KeyRef key = {})
        : SingleChildRenderObjectWidget(std::move(child), std::move(key))
        , m_options(std::move(options))
    {
    }
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
    void updateRenderObject(BuildContext&, RenderBox& box) const override;

private:
    InkOptions m_options;
};

class InkWell final : public InkResponse {
public:
    using InkResponse::InkResponse;
};

} // namespace inkvane
