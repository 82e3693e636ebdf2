#include "engine/foundation/errors.hpp"

namespace inkvane {

std::string errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (std::exception const& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace inkvane
