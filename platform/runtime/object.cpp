#include "platform/runtime/object.hpp"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace inkvane::runtime {

namespace {

// All classes and method tables behind one lock: lookups are frequent and short, exchanges rare.
struct Registry {
    std::shared_mutex mutex;
    std::map<std::string, std::unique_ptr<Class>, std::less<>> classes;
    std::map<Class const*, std::map<std::string, Implementation, std::less<>>> methods;
};

Registry& registry()
{
    static Registry& instance = *new Registry;
    return instance;
}

// The table entry that lookup finds for selector, or null. Caller holds the lock.
Implementation* findEntry(Registry& r, Class const* cls, std::string_view selector)
{
    for (; cls; cls = cls->superclass()) {
        auto table = r.methods.find(cls);
        if (table == r.methods.end())
            continue;
        if (auto it = table->second.find(selector); it != table->second.end())
            return &it->second;
    }
    return nullptr;
}

} // namespace

Class::Class(std::string name, Class* superclass)
    : m_name(std::move(name))
    , m_superclass(superclass)
{
}

Class& Class::define(std::string const& name, Class* superclass)
{
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    auto it = r.classes.find(name);
    if (it == r.classes.end())
        it = r.classes.emplace(name, std::make_unique<Class>(name, superclass)).first;
    return *it->second;
}

Class* Class::named(std::string_view name)
{
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.classes.find(name);
    return it == r.classes.end() ? nullptr : it->second.get();
}

bool Class::isSubclassOf(Class const& other) const
{
    for (Class const* c = this; c; c = c->m_superclass) {
        if (c == &other)
            return true;
    }
    return false;
}

Implementation Class::method(std::string_view selector) const
{
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    Implementation* entry = findEntry(r, this, selector);
    return entry ? *entry : nullptr;
}

void Class::addMethod(std::string const& selector, Implementation implementation)
{
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    r.methods[this][selector] = implementation;
}

bool Class::exchangeImplementations(std::string_view a, std::string_view b)
{
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    Implementation* first = findEntry(r, this, a);
    Implementation* second = findEntry(r, this, b);
    if (!first || !second || *first == *second)
        return false;
    std::swap(*first, *second);
    return true;
}

Object::Object(Class& objectClass)
    : m_class(&objectClass)
{
}

std::optional<Value> Object::valueForKey(std::string_view) const { return std::nullopt; }

bool Object::send(std::string_view selector, Message const& message)
{
    Implementation implementation = m_class->method(selector);
    if (!implementation)
        return false;
    implementation(*this, message);
    return true;
}

} // namespace inkvane::runtime
