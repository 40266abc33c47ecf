/*
 * Checks that failureText turns a captured std::exception_ptr into the failure's own text or a
 * single fixed fallback. A standard exception reads as its what(), decoded as UTF-8. Anything else
 * thrown, such as an int or a bare C string, reads as "Unknown error". Each pointer comes from a
 * real throw made by thrown().
 */
#include "platform/failure_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

using namespace quilra;

namespace {

// std::current_exception yields a non-null pointer only inside a handler, so the value is thrown
// and then captured in the catch.
template <typename E>
std::exception_ptr thrown(E error)
{
    try {
        throw error;
    } catch (...) {
        return std::current_exception();
    }
}

TEST(FailureTextTest, EveryFailureReadsAsItsDescriptionOrOneFallback)
{
    // The system_error expectation is built from its own what(), because that text joins "open"
    // with the platform's message for the error code.
    const struct {
        const char* name;
        std::exception_ptr failure;
        QString expected;
    } cases[] = {
        {"runtime error", thrown(std::runtime_error("Folder not found")), QStringLiteral("Folder not found")},
        {"utf-8 description", thrown(std::runtime_error("Datei \xC3\xBC" "ber")), QStringLiteral("Datei \u00FCber")},
        {"system error", thrown(std::system_error(std::make_error_code(std::errc::permission_denied), "open")),
         QString::fromStdString(std::system_error(std::make_error_code(std::errc::permission_denied), "open").what())},
        {"not an exception class", thrown(42), QStringLiteral("Unknown error")},
        {"a bare text", thrown("boom"), QStringLiteral("Unknown error")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureText(c.failure), c.expected) << c.name;
}

} // namespace
