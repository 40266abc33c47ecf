#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QFileDialog;

namespace quilra {

// The system's file and folder choosers. Production shows QFileDialog; tests install a
// fake, so that no test ever opens a dialog.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    // Lets the user choose existing files, offering only `extensions` (lower case, without
    // dots) under the filter name `label` ("Photos"); `several` allows more than one. Gives
    // the chosen files in the chooser's order, or an empty list when the user cancels.
    virtual QCoro::Task<QList<QUrl>> chooseFiles(QString label, QStringList extensions, bool several) = 0;

    // Lets the user choose a folder (no title); none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseFolder() = 0;

    // The chooser in force: the installed override, else the dialog chooser.
    static FileChooser& current();
    // Installs an override (not owned; nullptr restores the dialog chooser).
    static void setOverride(FileChooser* chooser);
};

// The name filter offering each extension in any mix of cases ("*.[jJ][pP][gG]"): the
// choosers on Linux match patterns case-sensitively, and cameras and phones write .JPG,
// .Jpg and .jpg alike.
QString chooserNameFilter(const QStringList& extensions);

// Where the choosers open: the user's Pictures folder when it exists, else the home folder.
QString chooserStartFolder(const QString& pictures, const QString& home);
QString chooserStartFolder();

// How the dialog chooser sets up its dialogs, apart so that it can be checked unopened. The
// filter shows by its label; its patterns stay out of sight.
void setUpFileDialog(QFileDialog& dialog, const QString& label, const QStringList& extensions, bool several);
void setUpFolderDialog(QFileDialog& dialog);

} // namespace quilra
