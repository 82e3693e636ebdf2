#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// A small object runtime: classes with names and a superclass, a name-keyed table of replaceable methods per class
// (so one implementation can be exchanged for another at run time, for every instance and subclass at once),
// key-value reads returning a typed value, and responds-to tests.
namespace inkvane::runtime {

class Object;

// A value read by key: none, a boolean, an integer, a floating-point number or a string.
using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// The arguments of one message. Each selector documents which fields it reads.
struct Message {
    Object* sender = nullptr; // makeKeyAndOrderFront:, orderFront:
    bool flag = false; // setIsVisible:
    std::shared_ptr<Object> object; // the sheet or child window
    std::function<void(std::int64_t)> completion; // a sheet's completion handler (may be empty)
    std::int64_t ordering = 0; // addChildWindow:ordered: (1 above, -1 below)
    std::any argument; // anything else (setBackgroundColor: takes an appkit::Color)
};

using Implementation = void (*)(Object& self, Message const& message);

class Class {
public:
    // The class named name, created on first call with the given superclass (ignored afterwards). Thread-safe.
    static Class& define(std::string const& name, Class* superclass = nullptr);
    static Class* named(std::string_view name);

    std::string const& name() const { return m_name; }
    Class* superclass() const { return m_superclass; }
    bool isSubclassOf(Class const& other) const;

    // The implementation of selector, searched here and then in the superclasses; null when missing.
    Implementation method(std::string_view selector) const;
    // Adds (or replaces) selector on this class.
    void addMethod(std::string const& selector, Implementation implementation);
    // Exchanges the implementations of two methods (each where lookup finds it). False, and nothing changes, when
    // either is missing or both already have the same implementation.
    bool exchangeImplementations(std::string_view a, std::string_view b);

    Class(std::string name, Class* superclass);

private:
    std::string m_name;
    Class* m_superclass;
};

class Object {
public:
    explicit Object(Class& objectClass);
    virtual ~Object() = default;
    Object(Object const&) = delete;
    Object& operator=(Object const&) = delete;

    Class& objectClass() const { return *m_class; }
    std::string const& className() const { return m_class->name(); }
    bool isKindOf(Class const& cls) const { return m_class->isSubclassOf(cls); }

    // Reads a property by key; nullopt when the object has no such key.
    virtual std::optional<Value> valueForKey(std::string_view key) const;
    bool respondsTo(std::string_view selector) const { return m_class->method(selector) != nullptr; }
    // Sends selector; false when the object does not respond to it.
    bool send(std::string_view selector, Message const& message);

private:
    Class* m_class;
};

} // namespace inkvane::runtime
