#pragma once

#include <QString>

#include <exception>

namespace quilra {

// The description a failure carries, as the user sees it.
QString failureText(std::exception_ptr failure);

} // namespace quilra
