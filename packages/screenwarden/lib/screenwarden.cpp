#include "packages/screenwarden/lib/screenwarden.hpp"

#include "engine/foundation/errors.hpp"
#include "engine/foundation/text_form.hpp"

#include <algorithm>
#include <functional>

namespace inkvane {

namespace {

template <typename T> void combine(std::size_t& seed, T const& value) { seed = seed * 31 + std::hash<T> {}(value); }

std::vector<ScreenwardenDisplayInfo> recordsOf(display_info_t const* records, std::size_t count)
{
    std::vector<ScreenwardenDisplayInfo> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(ScreenwardenDisplayInfo::fromNative(records[i]));
    return list;
}

} // namespace

ScreenwardenDisplayInfo ScreenwardenDisplayInfo::fromNative(display_info_t const& record)
{
    return {record.id, record.x, record.y, record.width, record.height, record.is_primary != 0, record.scale_factor};
}

std::size_t ScreenwardenDisplayInfo::hash() const
{
    std::size_t seed = 17;
    combine(seed, id);
    combine(seed, x);
    combine(seed, y);
    combine(seed, width);
    combine(seed, height);
    combine(seed, isPrimary);
    // 0.0 and -0.0 are equal, so they must hash alike.
    combine(seed, scaleFactor == 0 ? 0.0 : scaleFactor);
    return seed;
}

std::string ScreenwardenDisplayInfo::toString() const
{
    return "DisplayInfo(id: " + std::to_string(id) + ", x: " + std::to_string(x) + ", y: " + std::to_string(y)
        + ", width: " + std::to_string(width) + ", height: " + std::to_string(height)
        + ", isPrimary: " + boolText(isPrimary) + ", scaleFactor: " + doubleText(scaleFactor) + ")";
}

std::string DisplayChangedEvent::toString() const
{
    std::vector<std::string> texts;
    for (auto const& d : displays)
        texts.push_back(d.toString());
    return "DisplayChangedEvent(displays: " + listText(texts) + ")";
}

Screenwarden& Screenwarden::instance()
{
    static Screenwarden& screenwarden = *new Screenwarden; // the library may call back while the process exits
    return screenwarden;
}

void Screenwarden::init()
{
    if (m_initialized)
        return;
    auto bindings = initBindings(m_library, kScreenwardenLibraryPaths,
        "Could not load libScreenwarden.so. If running from a Flutter macOS bundle, it must exist at: "
        "@executable_path/../Frameworks/libScreenwarden.so. Build the native library first: "
        "cmake --build build --target Screenwarden",
        &ScreenwardenBindings::screenwarden_init);

    // The array is Screenwarden's and valid only during the call, which may come from two threads at once.
    m_displayListener = NativeCallable<void(display_info_t const*, std::int32_t)>::capturing(
        [](display_info_t const* displays, std::int32_t count) -> Task {
            std::vector<display_info_t> copy;
            if (displays && count > 0)
                copy.assign(displays, displays + count);
            return [copy = std::move(copy)] { instance().handleDisplayChanged(copy); };
        });
    bindings->screenwarden_set_callback(m_displayListener->nativeFunction());
    m_bindings = std::move(bindings);
    m_initialized = true;
}

std::vector<ScreenwardenDisplayInfo> Screenwarden::getDisplays()
{
    if (!m_initialized)
        init();
    std::int32_t const n = m_bindings->screenwarden_get_display_count();
    if (n < 0)
        throw StateError("screenwarden_get_display_count failed: " + std::to_string(n));
    std::vector<display_info_t> records(static_cast<std::size_t>(n), display_info_t {});
    std::int32_t count = n;
    callExpectingSuccess(m_bindings->screenwarden_get_displays, records.data(), &count);
    // Screenwarden writes its total, which is larger when a display came in between the two calls.
    std::size_t const listed = static_cast<std::size_t>(std::clamp(count, 0, n));
    return recordsOf(records.data(), listed);
}

void Screenwarden::handleDisplayChanged(std::vector<display_info_t> const& records)
{
    m_events.add(DisplayChangedEvent {recordsOf(records.data(), records.size())});
}

} // namespace inkvane
