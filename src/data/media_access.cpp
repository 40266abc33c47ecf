/*
 * Grants photo-library access without asking and reports no default library folder.
 */
#include "data/media_access.h"

namespace quilra {

QCoro::Task<bool> MediaAccess::ensure()
{
    co_return true;
}

QCoro::Task<std::optional<QString>> MediaAccess::androidDefaultLibraryPath()
{
    co_return std::nullopt;
}

} // namespace quilra
