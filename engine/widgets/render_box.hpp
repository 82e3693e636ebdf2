#pragma once

#include "engine/widgets/box_constraints.hpp"
#include "engine/widgets/box_pointer_event.hpp"

#include <map>
#include <optional>
#include <vector>

namespace inkvane {

class Canvas;
class RenderBox;
class RenderMouseRegion;
class RenderView;
class WidgetView;

enum class FlexFit { tight, loose };

// What a parent keeps on each child: where it put it, and the layout hints of the widgets that wrap it.
struct ParentData {
    Offset offset;
    int flex = 0;
    FlexFit fit = FlexFit::tight;
    std::optional<double> left, top, right, bottom, width, height;
    bool isPositioned() const { return left || top || right || bottom || width || height; }
};

struct HitTestEntry {
    RenderBox* target;
};

// The boxes under a position, deepest first.
class HitTestResult {
public:
    void add(RenderBox* target) { m_path.push_back({target}); }
    std::vector<HitTestEntry> const& path() const { return m_path; }

private:
    std::vector<HitTestEntry> m_path;
};

// How a box that handles pointers takes part in hit testing.
enum class HitTestBehavior { deferToChild, opaque, translucent };

// A box in the render tree: it takes constraints from its parent, picks its size, places its children, paints and
// answers hit tests. Positions are translations only. Children are owned by elements; the tree keeps raw pointers
// and a box leaving it (destroyed) detaches itself.
class RenderBox {
public:
    RenderBox();
    virtual ~RenderBox();
    RenderBox(RenderBox const&) = delete;
    RenderBox& operator=(RenderBox const&) = delete;

    // What repaint requests and pointer events ask of every box, answered without a dynamic_cast: this box as the
    // root of a view, and as a mouse region.
    virtual RenderView* asRenderView() { return nullptr; }
    virtual RenderMouseRegion* asMouseRegion() { return nullptr; }

    RenderBox* parent() const { return m_parent; }
    std::vector<RenderBox*> const& children() const { return m_children; }
    RenderBox* child() const { return m_children.empty() ? nullptr : m_children.front(); }
    void setChildren(std::vector<RenderBox*> children);

    ParentData& parentData() { return m_parentData; }
    ParentData const& parentData() const { return m_parentData; }
    Size size() const { return m_size; }
    BoxConstraints const& constraints() const { return m_constraints; }
    bool hasSize() const { return m_hasSize; }
    bool needsLayout() const { return m_needsLayout; }

    // Lays the box out under the constraints unless it is clean and they are the ones of its last layout.
    void layout(BoxConstraints const& constraints);
    void markNeedsLayout();
    // Asks for a repaint of the whole view.
    void markNeedsPaint();
    // Asks for a repaint of only this region of the box (its own coordinates): nothing else it paints changed.
    void markNeedsPaint(Rect region);

    double getMinIntrinsicWidth(double height);
    double getMaxIntrinsicWidth(double width);
    double getMinIntrinsicHeight(double width);
    double getMaxIntrinsicHeight(double width);

    // Paints the box with its top-left corner at offset (in the canvas's current coordinates).
    virtual void paint(Canvas& canvas, Offset offset);
    // Adds this box and the boxes below it that contain position (local) to the result; true when this box was hit.
    virtual bool hitTest(HitTestResult& result, Offset position);
    virtual void handleEvent(BoxPointerEvent const& /*event*/) {}
    // Whether this box takes part in the pointer's gesture arena (the deepest such box wins a press).
    virtual bool isGestureHandler() const { return false; }
    virtual void acceptGesture(BoxPointerEvent const& /*down*/) {}

    // Global = the position in the view; local = relative to this box's top-left corner.
    Offset localToGlobal(Offset local) const;
    Offset globalToLocal(Offset global) const;
    RenderView* renderView() const;

protected:
    virtual void performLayout();
    virtual double computeMinIntrinsicWidth(double height);
    virtual double computeMaxIntrinsicWidth(double height);
    virtual double computeMinIntrinsicHeight(double width);
    virtual double computeMaxIntrinsicHeight(double width);
    virtual bool hitTestSelf(Offset /*position*/) { return false; }
    virtual bool hitTestChildren(HitTestResult& result, Offset position);
    void paintChildren(Canvas& canvas, Offset offset);
    // The children, clipped to this box (when clip is set).
    void paintChildrenClipped(Canvas& canvas, Offset offset, bool clip = true);
    void setSize(Size size) { m_size = size; }
    // Lays out the only child (if any) with the constraints and returns its size, or the smallest size.
    Size layoutChild(BoxConstraints const& constraints);

private:
    double cachedIntrinsic(int kind, double extent);
    void clearIntrinsics();

    RenderBox* m_parent = nullptr;
    std::vector<RenderBox*> m_children;
    ParentData m_parentData;
    BoxConstraints m_constraints;
    Size m_size;
    bool m_hasSize = false;
    bool m_needsLayout = true;
    std::map<std::pair<int, double>, double> m_intrinsics;
};

// Whether the box still exists (events may outlive the boxes they were aimed at).
bool isLiveRenderBox(RenderBox const* box);

// Passes layout, painting and hit testing through to its one child; without a child it is as small as allowed.
class RenderProxyBox : public RenderBox {
protected:
    void performLayout() override { setSize(layoutChild(constraints())); }
};

// The root of a view's render tree: its child gets the view's size as tight constraints.
class RenderView final : public RenderBox {
public:
    explicit RenderView(WidgetView& owner)
        : m_owner(&owner)
    {
    }
    WidgetView* owner() const { return m_owner; }
    RenderView* asRenderView() override { return this; }
    void setConfiguration(Size size);
    bool needsPaint() const { return m_needsPaint; }
    // True: the whole view needs painting; false: nothing does.
    void setNeedsPaint(bool value)
    {
        m_needsPaint = value;
        m_damage.reset();
    }
    // Adds a region of the view to repaint, unless all of it is to be painted already.
    void addDamage(Rect region);
    // What to repaint: a region of the view, or none for all of it (while needsPaint).
    std::optional<Rect> damage() const { return m_damage; }
    // Lays out what changed; returns whether anything was laid out.
    bool flushLayout();

protected:
    void performLayout() override;

private:
    WidgetView* m_owner;
    Size m_viewSize;
    bool m_needsPaint = true;
    std::optional<Rect> m_damage;
};

} // namespace inkvane
