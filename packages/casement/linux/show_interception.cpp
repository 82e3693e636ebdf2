#include "show_interception.hpp"

#include "casement.h"
#include "registry.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

using namespace casement;
using inkvane::runtime::Implementation;
using inkvane::runtime::Message;
using inkvane::runtime::Object;

namespace {

// Written by casement_set_callback on any thread, read inside show requests on the main thread.
std::atomic<CasementShowCallback> g_showCallback {nullptr};

// Each table has a lock of its own, taken only around one lookup, insertion or removal; never nested, and never
// held across a callback, a continuation or a window call.
template <typename T> struct Guarded {
    std::mutex mutex;
    T value;
};

using Continuation = std::function<void(bool show)>;

Guarded<std::map<std::int64_t, Continuation>>& pendingShows()
{
    static auto& instance = *new Guarded<std::map<std::int64_t, Continuation>>;
    return instance;
}

Guarded<std::set<std::int64_t>>& interceptedWindows()
{
    static auto& instance = *new Guarded<std::set<std::int64_t>>;
    return instance;
}

Guarded<std::set<std::int64_t>>& processingWindows()
{
    static auto& instance = *new Guarded<std::set<std::int64_t>>;
    return instance;
}

Guarded<std::set<std::int64_t>>& sheetParents()
{
    static auto& instance = *new Guarded<std::set<std::int64_t>>;
    return instance;
}

// Windows whose show found them on screen already (an overlay made active again): held and restyled like any other,
// but left at their opacity, since hiding them would only blink what they show.
Guarded<std::set<std::int64_t>>& shownWhileHeld()
{
    static auto& instance = *new Guarded<std::set<std::int64_t>>;
    return instance;
}

Guarded<std::map<std::int64_t, double>>& savedOpacities()
{
    static auto& instance = *new Guarded<std::map<std::int64_t, double>>;
    return instance;
}

// The opacity a performed show gives its window back 50 ms later, under the native number, with the restore's
// ticket. A newer hold takes it over (the window is transparent only for the moment, and its own opacity is this
// one); a caller's own set cancels it.
struct PendingRestore {
    std::uint64_t ticket;
    double opacity;
};

Guarded<std::map<std::int64_t, PendingRestore>>& pendingRestores()
{
    static auto& instance = *new Guarded<std::map<std::int64_t, PendingRestore>>;
    return instance;
}

std::atomic<std::uint64_t> g_nextRestoreTicket {1};

// Removes the entry under key from a table and gives its value, in one critical section.
template <typename Value> std::optional<Value> take(Guarded<std::map<std::int64_t, Value>>& table, std::int64_t key)
{
    std::lock_guard lock(table.mutex);
    auto it = table.value.find(key);
    if (it == table.value.end())
        return std::nullopt;
    Value value = std::move(it->second);
    table.value.erase(it);
    return value;
}

std::optional<double> takePendingRestore(std::int64_t native)
{
    if (auto restore = take(pendingRestores(), native))
        return restore->opacity;
    return std::nullopt;
}

// True, and the restore forgotten, when ticket is still the window's pending restore.
bool takeRestoreTicket(std::int64_t native, std::uint64_t ticket)
{
    auto& t = pendingRestores();
    std::lock_guard lock(t.mutex);
    auto it = t.value.find(native);
    if (it == t.value.end() || it->second.ticket != ticket)
        return false;
    t.value.erase(it);
    return true;
}

bool contains(Guarded<std::set<std::int64_t>>& set, std::int64_t n)
{
    std::lock_guard lock(set.mutex);
    return set.value.count(n) != 0;
}

void insert(Guarded<std::set<std::int64_t>>& set, std::int64_t n)
{
    std::lock_guard lock(set.mutex);
    set.value.insert(n);
}

// Removes n; true when it was there (one critical section).
bool erase(Guarded<std::set<std::int64_t>>& set, std::int64_t n)
{
    std::lock_guard lock(set.mutex);
    return set.value.erase(n) != 0;
}

// Inserts n unless present; true when it was inserted (one critical section).
bool testAndInsert(Guarded<std::set<std::int64_t>>& set, std::int64_t n)
{
    std::lock_guard lock(set.mutex);
    return set.value.insert(n).second;
}

std::optional<double> takeSavedOpacity(std::int64_t native) { return take(savedOpacities(), native); }

enum class ShowPath { makeKeyAndOrderFront, orderFront, setIsVisible };

void restoreOpacityLater(std::int64_t native, std::function<std::shared_ptr<Window>()> find, double opacity)
{
    std::uint64_t const ticket = g_nextRestoreTicket.fetch_add(1);
    {
        auto& t = pendingRestores();
        std::lock_guard lock(t.mutex);
        t.value[native] = {ticket, opacity};
    }
    inkvane::dispatch::mainAfter(std::chrono::milliseconds(50), [native, ticket, find = std::move(find), opacity] {
        if (!takeRestoreTicket(native, ticket))
            return;
        if (auto w = find())
            w->setAlphaValue(opacity);
    });
}

// The steps every path shares once its own exemptions are passed: the window is marked intercepted (or let through
// when it already is, or when no show callback is set), made transparent with its opacity saved, and announced
// under key with continuation pending. False means: let the operation through.
bool holdForAnswer(Window& window, std::int64_t key, Continuation continuation)
{
    std::int64_t native = window.windowNumber();
    if (!testAndInsert(interceptedWindows(), native))
        return false;
    CasementShowCallback callback = g_showCallback.load();
    if (!callback)
        return false;
    insert(processingWindows(), native);
    // A show that comes while an earlier one's opacity is still to be restored finds the window transparent for that
    // moment only: what it must give back is the opacity the earlier one was going to restore.
    double opacity = takePendingRestore(native).value_or(window.alphaValue());
    if (window.isVisible())
        insert(shownWhileHeld(), native);
    else
        window.setAlphaValue(0);
    {
        auto& t = savedOpacities();
        std::lock_guard lock(t.mutex);
        t.value[native] = opacity;
    }
    {
        auto& t = pendingShows();
        std::lock_guard lock(t.mutex);
        t.value[key] = std::move(continuation);
    }
    callback(key, reinterpret_cast<void*>(1));
    return true;
}

// A continuation, shared by every path. The processing mark of native is cleared when markOwnerExists() (the path's
// window, or for a child its parent). "Drop" leaves the window off screen at opacity 0; "show" runs perform() and
// 50 ms later gives the window found by find() back its saved opacity.
Continuation makeContinuation(std::int64_t native, std::function<bool()> markOwnerExists, std::function<void()> perform,
    std::function<std::shared_ptr<Window>()> find)
{
    return [=](bool show) {
        if (markOwnerExists())
            erase(processingWindows(), native);
        bool const wasShown = erase(shownWhileHeld(), native);
        if (!show) {
            erase(interceptedWindows(), native);
            takeSavedOpacity(native);
            // A dropped show leaves its window transparent, on screen already or not.
            if (auto w = find(); w && wasShown)
                w->setAlphaValue(0);
            return;
        }
        double opacity = takeSavedOpacity(native).value_or(1.0);
        perform();
        erase(interceptedWindows(), native);
        restoreOpacityLater(native, find, opacity);
    };
}

// Sends selector with message to the window, if it still exists.
std::function<void()> sendIfAlive(std::weak_ptr<Window> weak, char const* selector, Message message)
{
    return [weak, selector, message] {
        if (auto w = weak.lock())
            w->send(selector, message);
    };
}

std::function<std::shared_ptr<Window>()> byNativeNumber(std::int64_t native)
{
    return [native] { return findWindowByNativeNumber(native); };
}

// Holds back a show of an engine window until casement_proceed answers; everything else is let through, which
// runs the system implementation (now under the swizzled_ selector) at once.
void interceptShow(Window& window, Message const& message, char const* systemSelector, ShowPath path)
{
    auto letThrough = [&] { window.send(systemSelector, message); };
    std::int64_t native = window.windowNumber();
    std::int64_t sequential = getOrCreateSequentialNumber(window);
    if (sequential == -1 || contains(processingWindows(), native) || !isEngineWindow(window))
        return letThrough();
    if (path == ShowPath::orderFront && contains(sheetParents(), native))
        return letThrough();
    std::weak_ptr<Window> weak = window.weak_from_this();
    auto continuation = makeContinuation(
        native, [weak] { return !weak.expired(); }, sendIfAlive(weak, systemSelector, message),
        [weak] { return weak.lock(); });
    if (!holdForAnswer(window, sequential, std::move(continuation)))
        letThrough();
}

Window& asWindow(Object& self) { return static_cast<Window&>(self); }

std::shared_ptr<Window> windowArgument(Message const& m)
{
    if (!m.object || !m.object->isKindOf(Window::windowClass()))
        return nullptr;
    return std::static_pointer_cast<Window>(m.object);
}

void swizzledMakeKeyAndOrderFront(Object& self, Message const& m)
{
    interceptShow(asWindow(self), m, "swizzled_makeKeyAndOrderFront:", ShowPath::makeKeyAndOrderFront);
}

void swizzledOrderFront(Object& self, Message const& m)
{
    interceptShow(asWindow(self), m, "swizzled_orderFront:", ShowPath::orderFront);
}

void swizzledSetIsVisible(Object& self, Message const& m)
{
    if (!m.flag) {
        asWindow(self).send("swizzled_setIsVisible:", m);
        return;
    }
    interceptShow(asWindow(self), m, "swizzled_setIsVisible:", ShowPath::setIsVisible);
}

// Runs the system sheet begin on the parent, if it still exists, and ends the parent's exemption from orderFront:
// interception 100 ms later (the window system orders the parent forward while it presents the sheet).
void beginSheetNow(
    std::weak_ptr<Window> const& parent, std::int64_t parentNative, char const* systemSelector, Message const& message)
{
    auto p = parent.lock();
    if (!p)
        return;
    p->send(systemSelector, message);
    inkvane::dispatch::mainAfter(
        std::chrono::milliseconds(100), [parentNative] { erase(sheetParents(), parentNative); });
}

// Sheets are announced and answered under the sheet's native number; no sequential number is given out.
void interceptSheet(Window& parent, Message const& message, char const* systemSelector)
{
    std::int64_t parentNative = parent.windowNumber();
    insert(sheetParents(), parentNative);
    std::weak_ptr<Window> weakParent = parent.weak_from_this();
    auto sheet = windowArgument(message);
    if (!sheet)
        return beginSheetNow(weakParent, parentNative, systemSelector, message);
    std::int64_t native = sheet->windowNumber();
    if (contains(processingWindows(), native) || !isEngineWindow(*sheet))
        return beginSheetNow(weakParent, parentNative, systemSelector, message);
    std::weak_ptr<Window> weakSheet = sheet;
    auto continuation = makeContinuation(
        native, [weakSheet] { return !weakSheet.expired(); },
        [=] { beginSheetNow(weakParent, parentNative, systemSelector, message); }, byNativeNumber(native));
    if (!holdForAnswer(*sheet, native, std::move(continuation)))
        beginSheetNow(weakParent, parentNative, systemSelector, message);
}

void swizzledBeginSheet(Object& self, Message const& m)
{
    interceptSheet(asWindow(self), m, "swizzled_beginSheet:completionHandler:");
}

void swizzledBeginCriticalSheet(Object& self, Message const& m)
{
    interceptSheet(asWindow(self), m, "swizzled_beginCriticalSheet:completionHandler:");
}

// Child windows are announced and answered under the child's native number, like sheets.
void swizzledAddChildWindow(Object& self, Message const& m)
{
    char const* systemSelector = "swizzled_addChildWindow:ordered:";
    Window& parent = asWindow(self);
    auto letThrough = [&] { parent.send(systemSelector, m); };
    auto child = windowArgument(m);
    if (!child)
        return letThrough();
    std::int64_t native = child->windowNumber();
    if (contains(processingWindows(), native) || !isEngineWindow(*child))
        return letThrough();
    std::weak_ptr<Window> weakParent = parent.weak_from_this();
    auto continuation = makeContinuation(
        native, [weakParent] { return !weakParent.expired(); }, sendIfAlive(weakParent, systemSelector, m),
        byNativeNumber(native));
    if (!holdForAnswer(*child, native, std::move(continuation)))
        letThrough();
}

struct ExchangePair {
    char const* system;
    char const* replacement;
    Implementation implementation; // added under the replacement selector, then exchanged
    std::once_flag once;
};

ExchangePair g_pairs[] = {
    {"makeKeyAndOrderFront:", "swizzled_makeKeyAndOrderFront:", swizzledMakeKeyAndOrderFront, {}},
    {"orderFront:", "swizzled_orderFront:", swizzledOrderFront, {}},
    {"beginSheet:completionHandler:", "swizzled_beginSheet:completionHandler:", swizzledBeginSheet, {}},
    {"beginCriticalSheet:completionHandler:", "swizzled_beginCriticalSheet:completionHandler:",
        swizzledBeginCriticalSheet, {}},
    {"setIsVisible:", "swizzled_setIsVisible:", swizzledSetIsVisible, {}},
    {"addChildWindow:ordered:", "swizzled_addChildWindow:ordered:", swizzledAddChildWindow, {}},
};

} // namespace

bool casement::noteOpacitySet(Window& window, double opacity)
{
    std::int64_t const native = window.windowNumber();
    if (!contains(processingWindows(), native)) {
        takePendingRestore(native);
        return true;
    }
    // Transparency while held is what the hold shows already (the show's own styling restates it), and a window
    // held on screen does not take it; any other opacity is the caller's, which the show must end at (a fade-in
    // that fired meanwhile).
    if (opacity == 0)
        return !contains(shownWhileHeld(), native);
    auto& t = savedOpacities();
    std::lock_guard lock(t.mutex);
    if (auto it = t.value.find(native); it != t.value.end())
        it->second = opacity;
    return true;
}

extern "C" {

CASEMENT_API int32_t casement_init(void)
{
    auto& cls = Window::windowClass();
    for (auto& pair : g_pairs) {
        std::call_once(pair.once, [&] {
            if (pair.implementation && !cls.method(pair.replacement))
                cls.addMethod(pair.replacement, pair.implementation);
            cls.exchangeImplementations(pair.system, pair.replacement);
        });
    }
    registerObservers();
    return 0;
}

CASEMENT_API void casement_set_callback(CasementShowCallback callback) { g_showCallback.store(callback); }

CASEMENT_API void casement_proceed(int32_t windowNumber, int32_t shouldShow)
{
    // Run after the lock is released.
    if (auto continuation = take(pendingShows(), static_cast<std::int64_t>(windowNumber)))
        (*continuation)(shouldShow != 0);
}

} // extern "C"
