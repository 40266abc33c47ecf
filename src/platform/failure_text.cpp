/*
 * Rethrows a stored failure to read its description; a failure not derived from std::exception
 * gets "Unknown error".
 */
#include "platform/failure_text.h"

#include <stdexcept>

namespace quilra {

QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace quilra
