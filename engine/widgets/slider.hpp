#pragma once

#include "engine/widgets/render_object_widget.hpp"

#include <functional>
#include <optional>

namespace inkvane {

struct SliderOptions {
    double value = 0;
    double min = 0;
    double max = 1;
    // Values snap to min + k · (max − min) / divisions.
    std::optional<int> divisions;
    std::function<void(double)> onChanged;
};

// A horizontal slider: a press or a drag on it picks the value under the pointer (snapped to the divisions) and
// reports it when it differs from the current one. It is as wide as it may be (192 points when unbounded) and
// 48 points high.
class Slider final : public LeafRenderObjectWidget {
public:
    static constexpr double kPreferredWidth = 192.0;
    static constexpr double kHeight = 48.0;
    // The track ends this far from each side, so that the thumb fits at both ends.
    static constexpr double kTrackInset = 24.0;

    explicit Slider(SliderOptions options, KeyRef key = {})
        : LeafRenderObjectWidget(std::move(key))
        , m_options(std::move(options))
    {
    }
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
    void updateRenderObject(BuildContext&, RenderBox& box) const override;

    // The value at x (from the slider's left edge) for a slider of the given width.
    static double valueAt(SliderOptions const& options, double x, double width);

private:
    SliderOptions m_options;
};

} // namespace inkvane
