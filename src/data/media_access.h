#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quilra {

// The gate that would ask for access to the user's photo library. Here access follows the
// files and folders the user chooses, so it always grants.
class MediaAccess {
public:
    static QCoro::Task<bool> ensure();
    // The platform's default photo folder: there is none here.
    static QCoro::Task<std::optional<QString>> androidDefaultLibraryPath();
};

} // namespace quilra
