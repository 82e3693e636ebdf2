#pragma once

#include "engine/widgets/render_object_widget.hpp"

#include <functional>

namespace inkvane {

// Builds its child during layout, with the constraints its parent gives it.
class LayoutBuilder final : public RenderObjectWidget {
public:
    using BuildFunction = std::function<WidgetRef(BuildContext&, BoxConstraints const&)>;
    explicit LayoutBuilder(BuildFunction builder, KeyRef key = {})
        : RenderObjectWidget(std::move(key))
        , m_builder(std::move(builder))
    {
    }
    BuildFunction const& builder() const { return m_builder; }
    std::unique_ptr<Element> createElement() const override;
    std::unique_ptr<RenderBox> createRenderObject(BuildContext& context) const override;

private:
    BuildFunction m_builder;
};

} // namespace inkvane
