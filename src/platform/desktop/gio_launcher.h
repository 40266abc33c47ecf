#pragma once

#include <QList>
#include <QString>

// Synchronous launches through GIO and the installed desktop entries. Each call may touch
// the disk and the session bus, so callers run them on a worker thread.

namespace quilra {

// An application installed for some file type, as the desktop entries describe it.
struct InstalledApplication {
    QString name;      // the display name
    QString desktopId; // e.g. "org.example.Viewer.desktop"

    bool operator==(const InstalledApplication&) const = default;
};

} // namespace quilra

namespace quilra::gio {

// What a launch reports: success, or the launcher's error text.
struct LaunchResult {
    bool ok = false;
    QString error;

    bool operator==(const LaunchResult&) const = default;
};

// Opens the file or folder at `path` in the default application for its content type.
// A relative path is taken relative to the working folder; the application always receives
// an absolute path or file URI, never something it could read as an option.
LaunchResult openInDefaultApplication(const QString& path);

// Opens `path` in the application named `name`: a desktop id with or without ".desktop",
// else an installed entry's name, compared without regard to case.
LaunchResult openInNamedApplication(const QString& name, const QString& path);

// The shown applications that handle the content type of the file at `path`.
QList<InstalledApplication> applicationsForFile(const QString& path);

// Whether an application handles the scheme of `uri`.
bool canOpenUri(const QString& uri);

// Opens `uri` in the default handler of its scheme.
LaunchResult openUri(const QString& uri);

} // namespace quilra::gio
