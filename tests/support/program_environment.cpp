/*
 * Copies this process's environment and points the offscreen platform, HOME and the XDG
 * configuration, data and cache variables at the test's folder, without creating those subfolders.
 */
#include "support/program_environment.h"

namespace quilra::test {

QProcessEnvironment programEnvironment(const TempDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.file(QStringLiteral(".cache")));
    return env;
}

} // namespace quilra::test
