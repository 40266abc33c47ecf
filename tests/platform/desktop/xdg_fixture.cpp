/*
 * Builds a temporary XDG tree for the desktop tests: a recording shell script, desktop entries
 * whose Exec runs it, a MIME cache and a default-application list. instance creates it once and
 * points the XDG variables at it only long enough for GLib to read and cache them, then restores
 * the environment; it returns null when GLib had already cached other folders. Each launch leaves
 * a record file named after the entry's tag; clearRecords deletes them, and waitForLaunch polls
 * for one and turns its bracketed lines back into arguments.
 */
#include "platform/desktop/xdg_fixture.h"

#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <glib.h>

namespace quilra::test {

namespace {

// Exec is the script, the tag, then the field code, so the tag becomes the script's first argument
// and names the record; for the viewer that gives "<script> viewer %f". NoDisplay=true keeps an
// entry out of shown listings.
QByteArray desktopEntry(const QString& script, const char* app, const char* name, const char* mimeTypes,
                        const char* fieldCode, bool shown = true)
{
    QByteArray entry = "[Desktop Entry]\nType=Application\nName=" + QByteArray(name) + "\nExec=" + script.toUtf8()
                       + " " + app + " " + fieldCode + "\nMimeType=" + mimeTypes + "\n";
    if (!shown)
        entry += "NoDisplay=true\n";
    return entry;
}

} // namespace

XdgFixture::XdgFixture()
{
    // Each argument on its own line in brackets, written to a temporary name and moved, so
    // that a reader never sees half a record.
    const QString script = _dir.write(QStringLiteral("record.sh"),
                                      "#!/bin/sh\n"
                                      "app=\"$1\"; shift\n"
                                      "out=\"" + _dir.file(QStringLiteral("records")).toUtf8() + "/$app\"\n"
                                      "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.tmp\"\n"
                                      "mv \"$out.tmp\" \"$out\"\n");
    // The launcher runs the script directly through its "#!" line, so it must be executable.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The script does not create this folder, so it has to exist before any launch.
    _dir.mkdir(QStringLiteral("records"));

    const QString apps = QStringLiteral("data/applications/");
    _dir.write(apps + QStringLiteral("quilra-test-viewer.desktop"),
               desktopEntry(script, "viewer", "Quilra Test Viewer", "image/jpeg;", "%f"));
    _dir.write(apps + QStringLiteral("quilra-test-editor.desktop"),
               desktopEntry(script, "editor", "Quilra Test Editor", "image/jpeg;", "%F"));
    _dir.write(apps + QStringLiteral("quilra-test-hidden.desktop"),
               desktopEntry(script, "hidden", "Quilra Test Hidden", "image/jpeg;", "%f", false));
    _dir.write(apps + QStringLiteral("quilra-test-files.desktop"),
               desktopEntry(script, "files", "Quilra Test Files", "inode/directory;", "%f"));
    _dir.write(apps + QStringLiteral("quilra-test-mail.desktop"),
               desktopEntry(script, "mail", "Quilra Test Mail", "x-scheme-handler/mailto;x-scheme-handler/https;", "%u"));
    // What update-desktop-database writes: GIO finds the applications of a type only here.
    _dir.write(apps + QStringLiteral("mimeinfo.cache"),
               "[MIME Cache]\n"
               "image/jpeg=quilra-test-viewer.desktop;quilra-test-editor.desktop;quilra-test-hidden.desktop;\n"
               "inode/directory=quilra-test-files.desktop;\n"
               "x-scheme-handler/mailto=quilra-test-mail.desktop;\n"
               "x-scheme-handler/https=quilra-test-mail.desktop;\n");
    // The defaults choose among the cached entries; the hidden and editor entries are listed for
    // image/jpeg but are never the default.
    _dir.write(QStringLiteral("config/mimeapps.list"),
               "[Default Applications]\n"
               "image/jpeg=quilra-test-viewer.desktop\n"
               "inode/directory=quilra-test-files.desktop\n"
               "x-scheme-handler/mailto=quilra-test-mail.desktop\n"
               "x-scheme-handler/https=quilra-test-mail.desktop\n");
    // An empty folder for XDG_CONFIG_DIRS keeps the system's own default-application lists out of
    // the lookup.
    _dir.mkdir(QStringLiteral("config-dirs"));
}

XdgFixture* XdgFixture::instance()
{
    // A function-local static is initialised once, so every later call returns the same pointer,
    // null included.
    static XdgFixture* fixture = [] () -> XdgFixture* {
        auto* f = new XdgFixture;
        const QByteArray dataHome = f->_dir.file(QStringLiteral("data")).toUtf8();
        const QByteArray configHome = f->_dir.file(QStringLiteral("config")).toUtf8();
        const char* names[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
        QByteArray saved[4];
        bool had[4];
        for (int i = 0; i < 4; ++i) {
            had[i] = qEnvironmentVariableIsSet(names[i]);
            saved[i] = qgetenv(names[i]);
        }
        // The system data folder stays for the MIME database (and brings its own entries).
        qputenv("XDG_DATA_HOME", dataHome);
        qputenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
        qputenv("XDG_CONFIG_HOME", configHome);
        qputenv("XDG_CONFIG_DIRS", f->_dir.file(QStringLiteral("config-dirs")).toUtf8());
        // GLib reads these once and keeps them for the life of the process.
        const bool taken = QByteArray(g_get_user_data_dir()) == dataHome && QByteArray(g_get_user_config_dir()) == configHome;
        // Asking for the system folders now makes GLib cache the temporary values before the
        // environment is restored below.
        g_get_system_data_dirs();
        g_get_system_config_dirs();
        // Each variable returns to its previous value, or is unset if it had none; GLib keeps the
        // values it cached.
        for (int i = 0; i < 4; ++i) {
            if (had[i])
                qputenv(names[i], saved[i]);
            else
                qunsetenv(names[i]);
        }
        if (!taken) {
            // The fixture is deleted and instance returns null for the rest of the process.
            delete f;
            return nullptr;
        }
        return f;
    }();
    return fixture;
}

void XdgFixture::clearRecords() const
{
    QDir records(_dir.file(QStringLiteral("records")));
    for (const QString& name : records.entryList(QDir::Files))
        records.remove(name);
}

std::optional<QStringList> XdgFixture::waitForLaunch(const QString& app, std::chrono::milliseconds timeout) const
{
    const QString record = _dir.file(QStringLiteral("records/") + app);
    // The script renames its record into place, so once the file exists it is complete.
    if (!runUntil([&] { return QFileInfo::exists(record); }, timeout))
        return std::nullopt;
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList args;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Only bracketed lines count, which skips the empty piece after the last newline; a line
        // "[-a.jpg]" yields the argument "-a.jpg".
        if (line.size() >= 2 && line.startsWith('[') && line.endsWith(']'))
            args.append(QString::fromUtf8(line.mid(1, line.size() - 2)));
    }
    return args;
}

} // namespace quilra::test
