#pragma once

#include "platform/desktop/gio_launcher.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace quilra {

// A command that reported failure; the description is its message.
class ProcessError : public std::runtime_error {
public:
    ProcessError(QString executable, QStringList arguments, QString message);

    const QString& executable() const { return _executable; }
    const QStringList& arguments() const { return _arguments; }
    const QString& message() const { return _message; }

private:
    QString _executable;
    QStringList _arguments;
    QString _message;
};

// Opens photos in other applications through the desktop's open command (OpenCommand).
// Every operation completes when the command is done and throws ProcessError when it fails,
// also for a path where no file exists.
class OpenWith {
public:
    static QCoro::Task<> openDefault(QString path);
    // A blank name opens the default application.
    static QCoro::Task<> openWithApp(QString path, QString appName);
    static QCoro::Task<> revealInFileManager(QString path);

    // The applications installed for the photo's type, for choosing one by its desktop id.
    static QCoro::Task<QList<InstalledApplication>> applicationsForFile(QString path);

private:
    static QCoro::Task<> _run(QStringList arguments);
    // Throws ProcessError when nothing exists at the path, the last argument.
    static void _requireFile(const QStringList& arguments);
};

} // namespace quilra
