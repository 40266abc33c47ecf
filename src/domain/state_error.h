#pragma once

#include <QString>

#include <stdexcept>

namespace quilra {

// An operation that the object's present state does not allow. The description begins
// "Bad state: ".
class StateError : public std::runtime_error {
public:
    explicit StateError(const QString& message)
        : std::runtime_error(QStringLiteral("Bad state: %1").arg(message).toStdString())
    {
    }
};

} // namespace quilra
