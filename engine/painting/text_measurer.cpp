#include "engine/painting/text_measurer.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "engine/painting/pango_support.hpp"

namespace inkvane {

namespace {

template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};

using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;
using FontDescriptionPtr
    = std::unique_ptr<PangoFontDescription, Deleter<PangoFontDescription, pango_font_description_free>>;

// Past this many distinct texts the cache starts over: stored strokes are few, typing makes many short-lived ones.
constexpr std::size_t kCacheLimit = 4096;

} // namespace

struct TextMeasurer::Impl {
    std::mutex mutex;
    PangoContextPtr context = makeTextContext();
    using Key = std::tuple<std::string, double, int, double>;
    std::map<Key, TextMetrics, std::less<>> cache;
};

TextMeasurer& TextMeasurer::shared()
{
    static TextMeasurer measurer;
    return measurer;
}

TextMeasurer::TextMeasurer()
    : m_impl(std::make_unique<Impl>())
{
}

TextMeasurer::~TextMeasurer() = default;

TextMetrics TextMeasurer::measure(
    std::string_view text, double fontSize, FontWeight weight, std::optional<double> maxWidth)
{
    std::lock_guard lock(m_impl->mutex);
    Impl::Key key {std::string(text), fontSize, static_cast<int>(weight), maxWidth.value_or(-1)};
    if (auto it = m_impl->cache.find(key); it != m_impl->cache.end())
        return it->second;

    LayoutPtr layout(pango_layout_new(m_impl->context.get()));
    FontDescriptionPtr font(pango_font_description_from_string(kDefaultFontFamilies));
    pango_font_description_set_absolute_size(font.get(), fontSize * PANGO_SCALE);
    pango_font_description_set_weight(font.get(), static_cast<PangoWeight>(weight));
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    if (maxWidth) {
        pango_layout_set_width(layout.get(), static_cast<int>(*maxWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    PangoRectangle logical {};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    TextMetrics metrics {
        static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};

    if (m_impl->cache.size() >= kCacheLimit)
        m_impl->cache.clear();
    m_impl->cache.emplace(std::move(key), metrics);
    return metrics;
}

} // namespace inkvane
