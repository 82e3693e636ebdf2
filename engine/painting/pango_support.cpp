#include "engine/painting/pango_support.hpp"

namespace inkvane {

PangoContextPtr makeTextContext()
{
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContextPtr context(pango_font_map_create_context(map));
    g_object_unref(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context.get(), FALSE);
    return context;
}

} // namespace inkvane
