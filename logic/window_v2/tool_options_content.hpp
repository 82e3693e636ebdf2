#pragma once

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"
#include "logic/models/tool_options.hpp"

#include <optional>
#include <string>

namespace inkvane {

// The tool-options panel of one tool: a title and the controls of the tool's options. Every control writes its change
// at once into the shared tool options; the panel rebuilds whenever they change, whoever changed them.
class ToolOptionsContent final : public StatelessWidget {
public:
    explicit ToolOptionsContent(std::optional<Tools> tool, KeyRef key = {})
        : StatelessWidget(std::move(key))
        , m_tool(tool)
    {
    }
    WidgetRef build(BuildContext& context) const override;

    // "Draw Options" ... "Tool Options" for a tool without options.
    static std::string title(std::optional<Tools> tool);
    // The colour of a selected swatch's check mark: black on a light colour (relative luminance above 0.5).
    static Color checkMarkColor(Color swatch);

private:
    std::optional<Tools> m_tool;
};

// Writes a tool's new record into the shared options (a new ToolOptions value, which always notifies). The stroke
// writer stores `draw`, `line` or `arrows` by tool and nothing for any other tool.
void updateStrokeOptions(Tools tool, StrokeToolOptions const& options);
void updateShapeOptions(ShapeToolOptions const& options);
void updateTextOptions(TextToolOptions const& options);
void updateHighlightOptions(HighlightToolOptions const& options);

} // namespace inkvane
