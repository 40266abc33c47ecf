/*
 * Runs a dbus-daemon private to the tests and hands out named connections to it. start finds the
 * executable, writes a session config into the object's temporary folder, launches the daemon in
 * the foreground and takes the first line it prints as the bus address; any failure returns null.
 * connect remembers each connection name so that the destructor can drop every connection before
 * killing the daemon.
 */
#include "platform/desktop/private_session_bus.h"

#include <QStandardPaths>

namespace quilra::test {

std::unique_ptr<PrivateSessionBus> PrivateSessionBus::start()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return nullptr;
    // The constructor is private, so make_unique cannot call it.
    std::unique_ptr<PrivateSessionBus> bus(new PrivateSessionBus);
    // No service folders: nothing on this bus can be started on demand.
    const QString config = bus->_dir.write(QStringLiteral("bus.conf"),
                                           "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                           "<busconfig>\n"
                                           "  <type>session</type>\n"
                                           "  <listen>unix:dir=" + bus->_dir.path().toUtf8() + "</listen>\n"
                                           "  <policy context=\"default\">\n"
                                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                           "    <allow eavesdrop=\"true\"/>\n"
                                           "    <allow own=\"*\"/>\n"
                                           "  </policy>\n"
                                           "</busconfig>\n");
    // "--print-address=1" writes the address to file descriptor 1, the standard output that
    // QProcess reads.
    bus->_daemon.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
    if (!bus->_daemon.waitForStarted(5000))
        return nullptr;
    // Data may arrive without a full line, so the loop waits again, up to 5 seconds each time,
    // until a whole line can be read.
    while (!bus->_daemon.canReadLine()) {
        if (!bus->_daemon.waitForReadyRead(5000))
            return nullptr;
    }
    bus->_address = QString::fromUtf8(bus->_daemon.readLine()).trimmed();
    if (bus->_address.isEmpty())
        return nullptr;
    return bus;
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Connections are dropped by name before the daemon is killed, so Qt closes its side first.
    for (const QString& name : _connections)
        QDBusConnection::disconnectFromBus(name);
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.kill();
        _daemon.waitForFinished(5000);
    }
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    _connections.append(name);
    return QDBusConnection::connectToBus(_address, name);
}

} // namespace quilra::test
