/*
 * Carries out the desktop open command. run picks a launch from the number of arguments and the
 * first one; GIO launches go through runOnWorker so their blocking calls leave the calling thread,
 * and each LaunchResult becomes an exit code. reveal asks the file manager over D-Bus to show the
 * file, else opens its parent folder. current gives the command set with setOverride, else one
 * function-static DesktopOpenCommand.
 */
#include "platform/desktop/open_command.h"

#include "platform/async/worker_pool.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QUrl>

#include <atomic>

namespace quilra {

namespace {

// Not owned. Atomic so that setOverride and current may be called from different threads without a
// race on the pointer.
std::atomic<OpenCommand*> g_override{nullptr};

OpenCommandResult fromLaunch(const gio::LaunchResult& result)
{
    // Success is exit code 0 with empty text; failure is exit code 1 with GIO's message.
    return result.ok ? OpenCommandResult{} : OpenCommandResult{1, result.error};
}

QCoro::Task<OpenCommandResult> launchOnWorker(std::function<gio::LaunchResult()> launch)
{
    auto task = runOnWorker(std::move(launch));
    const gio::LaunchResult result = co_await std::move(task);
    co_return fromLaunch(result);
}

} // namespace

OpenCommand& OpenCommand::current()
{
    static DesktopOpenCommand desktop;
    OpenCommand* o = g_override.load();
    return o ? *o : desktop;
}

void OpenCommand::setOverride(OpenCommand* command)
{
    g_override.store(command);
}

DesktopOpenCommand::DesktopOpenCommand(std::function<QDBusConnection()> bus) : _bus(std::move(bus)) {}

QCoro::Task<OpenCommandResult> DesktopOpenCommand::run(QStringList arguments)
{
    std::function<gio::LaunchResult()> launch;
    // {"x.jpg"} opens in the default application and {"-a", "Viewer", "x.jpg"} in the named one. A
    // lone "-R" is a single argument, so it is taken as a path.
    if (arguments.size() == 1) {
        launch = [path = arguments[0]] { return gio::openInDefaultApplication(path); };
    } else if (arguments.size() == 3 && arguments[0] == QLatin1String("-a")) {
        launch = [name = arguments[1], path = arguments[2]] { return gio::openInNamedApplication(name, path); };
    } else if (arguments.size() == 2 && arguments[0] == QLatin1String("-R")) {
        auto task = reveal(arguments[1]);
        co_return co_await std::move(task);
    } else {
        co_return OpenCommandResult{1, QStringLiteral("Unsupported arguments")};
    }
    auto task = launchOnWorker(std::move(launch));
    co_return co_await std::move(task);
}

QCoro::Task<QList<InstalledApplication>> DesktopOpenCommand::applicationsForFile(QString path)
{
    auto task = runOnWorker([path] { return gio::applicationsForFile(path); });
    co_return co_await std::move(task);
}

QCoro::Task<OpenCommandResult> DesktopOpenCommand::reveal(QString path)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    // A missing file fails with exit code 1 before the bus is touched.
    if (!info.exists())
        co_return OpenCommandResult{1, QStringLiteral("The file %1 does not exist.").arg(absolute)};

    // The connection is fetched on each reveal rather than kept.
    QDBusConnection bus = _bus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of URIs and a startup id; the id is sent empty.
        call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
        // The call waits at most revealTimeout, 5000 ms.
        QDBusPendingCall pending = bus.asyncCall(call, int(revealTimeout.count()));
        const QDBusMessage reply = co_await pending;
        // An error reply, a timeout included, falls through to the fallback.
        if (reply.type() == QDBusMessage::ReplyMessage)
            co_return OpenCommandResult{};
    }
    // The fallback opens the folder that holds the file, not the file itself.
    auto task = launchOnWorker([folder = info.absolutePath()] { return gio::openInDefaultApplication(folder); });
    co_return co_await std::move(task);
}

} // namespace quilra
