/*
 * Runs the desktop open command to open a photo, open it with a named application, or reveal it.
 * Each call first checks that the file exists and turns a nonzero exit into a ProcessError
 * carrying the command's error output.
 */
#include "data/open_with.h"

#include "platform/desktop/open_command.h"

#include <QFileInfo>

namespace quilra {

ProcessError::ProcessError(QString executable, QStringList arguments, QString message)
    : std::runtime_error(message.toStdString()),
      _executable(std::move(executable)),
      _arguments(std::move(arguments)),
      _message(std::move(message))
{
}

QCoro::Task<> OpenWith::openDefault(QString path)
{
    auto task = _run(QStringList() << path);
    co_await std::move(task);
}

QCoro::Task<> OpenWith::openWithApp(QString path, QString appName)
{
    const QString name = appName.trimmed();
    // The arguments are "-a", the trimmed name, then the path, which keeps the path last as
    // _requireFile needs.
    auto task = name.isEmpty() ? openDefault(path) : _run(QStringList() << QStringLiteral("-a") << name << path);
    co_await std::move(task);
}

QCoro::Task<> OpenWith::revealInFileManager(QString path)
{
    auto task = _run(QStringList() << QStringLiteral("-R") << path);
    co_await std::move(task);
}

void OpenWith::_requireFile(const QStringList& arguments)
{
    // The desktop launcher starts an application even for a path that is gone, so a vanished
    // photo is refused here, as the command itself refuses it.
    const QString path = arguments.last();
    // Every argument list built here ends with the path, which is what this check reads.
    if (!QFileInfo::exists(path))
        throw ProcessError(QStringLiteral("open"), arguments, QStringLiteral("The file %1 does not exist.").arg(path));
}

QCoro::Task<QList<InstalledApplication>> OpenWith::applicationsForFile(QString path)
{
    auto task = OpenCommand::current().applicationsForFile(path);
    co_return co_await std::move(task);
}

QCoro::Task<> OpenWith::_run(QStringList arguments)
{
    _requireFile(arguments);
    auto task = OpenCommand::current().run(arguments);
    const OpenCommandResult result = co_await std::move(task);
    if (result.exitCode == 0)
        co_return;
    // An empty error output falls back to a generic message.
    const QString message = result.errorOutput.trimmed();
    throw ProcessError(QStringLiteral("open"), arguments,
                       message.isEmpty() ? QStringLiteral("Failed to open file") : message);
}

} // namespace quilra
