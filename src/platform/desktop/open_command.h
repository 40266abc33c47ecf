#pragma once

#include "platform/desktop/gio_launcher.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace quilra {

struct OpenCommandResult {
    int exitCode = 0;
    QString errorOutput;

    bool operator==(const OpenCommandResult&) const = default;
};

// The desktop's "open this file" command. Its arguments take one of three forms, told
// apart by their number, so the path (always the last argument) is never read as an option:
//   PATH              open in the default application
//   "-a" NAME PATH    open in the named application
//   "-R" PATH         show in the file manager
class OpenCommand {
public:
    virtual ~OpenCommand() = default;

    // Completes once the command is done; a failure is a non-zero exit code with error text.
    virtual QCoro::Task<OpenCommandResult> run(QStringList arguments) = 0;
    // The applications installed for the type of the file at `path`.
    virtual QCoro::Task<QList<InstalledApplication>> applicationsForFile(QString path) = 0;

    // The command in force: the installed override, else the desktop's.
    static OpenCommand& current();
    // Installs an override (not owned; nullptr restores the desktop's).
    static void setOverride(OpenCommand* command);
};

// GIO for the applications; the file manager over D-Bus (org.freedesktop.FileManager1),
// with the parent folder opened in its default application when no file manager answers.
class DesktopOpenCommand final : public OpenCommand {
public:
    static constexpr std::chrono::milliseconds revealTimeout{5000};

    // `bus` gives the connection that reaches the file manager (the session bus by default).
    explicit DesktopOpenCommand(std::function<QDBusConnection()> bus = &QDBusConnection::sessionBus);

    QCoro::Task<OpenCommandResult> run(QStringList arguments) override;
    QCoro::Task<QList<InstalledApplication>> applicationsForFile(QString path) override;

private:
    QCoro::Task<OpenCommandResult> reveal(QString path);

    std::function<QDBusConnection()> _bus;
};

} // namespace quilra
