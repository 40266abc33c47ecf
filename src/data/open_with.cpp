#include "data/open_with.h"

#include "platform/desktop/open_command.h"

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
    auto task = name.isEmpty() ? openDefault(path) : _run(QStringList() << QStringLiteral("-a") << name << path);
    co_await std::move(task);
}

QCoro::Task<> OpenWith::revealInFileManager(QString path)
{
    auto task = _run(QStringList() << QStringLiteral("-R") << path);
    co_await std::move(task);
}

QCoro::Task<QList<InstalledApplication>> OpenWith::applicationsForFile(QString path)
{
    auto task = OpenCommand::current().applicationsForFile(path);
    co_return co_await std::move(task);
}

QCoro::Task<> OpenWith::_run(QStringList arguments)
{
    auto task = OpenCommand::current().run(arguments);
    const OpenCommandResult result = co_await std::move(task);
    if (result.exitCode == 0)
        co_return;
    const QString message = result.errorOutput.trimmed();
    throw ProcessError(QStringLiteral("open"), arguments,
                       message.isEmpty() ? QStringLiteral("Failed to open file") : message);
}

} // namespace quilra
