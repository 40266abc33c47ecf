#pragma once

#include "support/temp_dir.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <memory>

namespace quilra::test {

// A dbus-daemon of the test's own, reachable only through connections made here.
class PrivateSessionBus {
public:
    // None when dbus-daemon is not installed or does not start.
    static std::unique_ptr<PrivateSessionBus> start();
    ~PrivateSessionBus();

    // A new named connection to the bus (each name is its own client).
    QDBusConnection connect(const QString& name);

private:
    PrivateSessionBus() = default;

    TempDir _dir;
    QProcess _daemon;
    QString _address;
    QStringList _connections;
};

} // namespace quilra::test
