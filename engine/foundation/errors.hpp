#pragma once

#include <exception>
#include <stdexcept>
#include <string>

// The UI framework's error kinds. what() is the error's text form, which log lines print as it stands.
namespace inkvane {

// "Bad state: <message>": an operation called when the object is not ready for it.
class StateError : public std::logic_error {
public:
    explicit StateError(std::string const& message)
        : std::logic_error("Bad state: " + message)
    {
    }
};

// "Unsupported operation: <message>".
class UnsupportedError : public std::logic_error {
public:
    explicit UnsupportedError(std::string const& message)
        : std::logic_error("Unsupported operation: " + message)
    {
    }
};

// "Invalid argument(s): <message>".
class ArgumentError : public std::invalid_argument {
public:
    explicit ArgumentError(std::string const& message)
        : std::invalid_argument("Invalid argument(s): " + message)
    {
    }
};

// "Exception: <message>": the plain exception of the framework.
class Exception : public std::runtime_error {
public:
    explicit Exception(std::string const& message)
        : std::runtime_error("Exception: " + message)
    {
    }
};

// The text a caught error prints as: what() of a standard exception, "Unknown error" for anything else thrown.
std::string errorText(std::exception_ptr error);

} // namespace inkvane
