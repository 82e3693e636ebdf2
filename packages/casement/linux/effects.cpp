#include "casement.h"
#include "registry.hpp"

#include <map>

using namespace casement;
using inkvane::appkit::Color;
using inkvane::appkit::Constraint;
using inkvane::appkit::View;
using inkvane::appkit::VisualEffectView;

namespace {

// The effect view this library added to each window, by sequential number. Main thread only.
std::map<std::int64_t, std::shared_ptr<VisualEffectView>>& effectViews()
{
    static auto& instance = *new std::map<std::int64_t, std::shared_ptr<VisualEffectView>>;
    return instance;
}

struct Material {
    int material;
    VisualEffectView::BlendingMode blending;
};

Material materialFor(int32_t effect)
{
    using Mode = VisualEffectView::BlendingMode;
    switch (effect) {
    case 2: return {21, Mode::behindWindow};
    case 3: return {18, Mode::withinWindow};
    case 4: return {6, Mode::behindWindow};
    case 5: return {7, Mode::behindWindow};
    case 6: return {3, Mode::behindWindow};
    case 7: return {13, Mode::withinWindow};
    case 8: return {17, Mode::behindWindow};
    default: return {12, Mode::behindWindow};
    }
}

void makeLayerClear(View& view)
{
    view.setWantsLayer(true);
    if (auto* layer = view.layer()) {
        layer->backgroundColor = Color::clear();
        layer->opaque = false;
    }
}

void makeViewHierarchyTransparent(View& view)
{
    makeLayerClear(view);
    for (auto const& sub : view.subviews())
        makeViewHierarchyTransparent(*sub);
}

// Tells an engine controller what its view is to clear to, where it answers the message.
void setEngineBackground(Window& w, Color color)
{
    auto controller = w.contentViewController();
    if (!controller || !isEngineControllerClass(controller->className())
        || !controller->respondsTo("setBackgroundColor:"))
        return;
    inkvane::runtime::Message m;
    m.argument = color;
    controller->send("setBackgroundColor:", m);
}

void makeOpaque(Window& w)
{
    w.setOpaque(true);
    w.setBackgroundColor(Color::windowBackground());
    if (auto content = w.contentView()) {
        content->setWantsLayer(true);
        if (auto* layer = content->layer()) {
            layer->backgroundColor = Color::windowBackground();
            layer->opaque = true;
        }
    }
    // The engine draws the whole window: the opaque background only shows once its view clears to it, as the
    // transparent one of the other effects does.
    setEngineBackground(w, Color::windowBackground());
}

void addEffectView(View& content, std::int64_t number, int32_t effect)
{
    auto material = materialFor(effect);
    auto view = std::make_shared<VisualEffectView>();
    view->state = VisualEffectView::State::active;
    view->material = material.material;
    view->blendingMode = material.blending;
    view->setWantsLayer(true);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    View* first = content.subviews().empty() ? nullptr : content.subviews().front().get();
    content.addSubview(view, inkvane::appkit::WindowOrdering::below, first);
    for (auto edge :
        {Constraint::Edge::top, Constraint::Edge::bottom, Constraint::Edge::leading, Constraint::Edge::trailing})
        content.constraints().push_back({edge, view.get(), &content, true});
    effectViews()[number] = std::move(view);
}

void applyEffect(Window& w, std::int64_t number, int32_t effect)
{
    if (auto it = effectViews().find(number); it != effectViews().end()) {
        it->second->removeFromSuperview();
        effectViews().erase(it);
    }
    if (effect == 0) {
        makeOpaque(w);
        return;
    }
    auto content = w.contentView();
    if (!content)
        return;
    double alpha = w.alphaValue();
    bool sheetOrChild = w.parentWindow() || w.sheetParent();
    if (sheetOrChild) {
        w.setStyleMask(0x800B);
        w.setTitlebarAppearsTransparent(true);
        w.setTitleVisibility(1);
    }
    w.setOpaque(false);
    w.setHasShadow(true);
    w.setBackgroundColor(Color::clear());
    if (sheetOrChild)
        w.setAppearance("NSAppearanceNameVibrantDark");
    makeLayerClear(*content);
    if (auto controller = w.contentViewController()) {
        if (auto view = controller->view()) {
            makeLayerClear(*view);
            if (isEngineControllerClass(controller->className())) {
                setEngineBackground(w, Color::clear());
                makeViewHierarchyTransparent(*view);
            }
        }
    }
    if (effect != 1)
        addEffectView(*content, number, effect);
    w.setAlphaValue(alpha);
}

} // namespace

extern "C" {

CASEMENT_API int32_t casement_set_window_effect(int64_t windowNumber, int32_t effect, uint32_t)
{
    return postChange(windowNumber, [windowNumber, effect](Window& w) { applyEffect(w, windowNumber, effect); });
}

} // extern "C"
