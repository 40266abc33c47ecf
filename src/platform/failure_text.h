#pragma once

#include <QString>

#include <exception>

namespace quilra {

// The description a failure carries, as the user sees it: the one text for every failure
// that reaches the user, "Unknown error" when it carries none.
QString failureText(std::exception_ptr failure);

} // namespace quilra
