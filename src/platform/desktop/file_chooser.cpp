#include "platform/desktop/file_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

#include <atomic>

namespace quilra {

namespace {

// The file dialog, closing its popups before itself. Return in the file name field while the
// completion list is open reaches the field through that list, so the dialog accepts with the
// list still open. The window under the dialog then takes the keyboard while the application
// is still in popup mode, and Qt drops that activation: when the dialog goes, no window is
// active, and Tab, the arrows and every focus change stop working until another window is
// activated. Closing the list first lets the window under the dialog activate as when the
// dialog's button is clicked.
class ChooserDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void done(int result) override
    {
        for (QWidget* popup = QApplication::activePopupWidget(); popup;) {
            popup->hide();
            QWidget* next = QApplication::activePopupWidget();
            popup = next != popup ? next : nullptr;
        }
        QFileDialog::done(result);
    }
};

// Shows the dialog window-modally and resumes when the user has closed it.
QCoro::Task<bool> runDialog(QFileDialog* dialog)
{
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    co_return result == QDialog::Accepted;
}

class DialogFileChooser final : public FileChooser {
public:
    QCoro::Task<QList<QUrl>> chooseFiles(QString label, QStringList extensions, bool several) override
    {
        QPointer<QFileDialog> dialog = new ChooserDialog(QApplication::activeWindow());
        setUpFileDialog(*dialog, label, extensions, several);
        const bool accepted = co_await runDialog(dialog);
        QList<QUrl> urls;
        if (dialog) {
            if (accepted)
                urls = dialog->selectedUrls();
            dialog->deleteLater();
        }
        co_return urls;
    }

    QCoro::Task<std::optional<QString>> chooseFolder() override
    {
        QPointer<QFileDialog> dialog = new ChooserDialog(QApplication::activeWindow());
        setUpFolderDialog(*dialog);
        const bool accepted = co_await runDialog(dialog);
        std::optional<QString> folder;
        if (dialog) {
            const QStringList chosen = dialog->selectedFiles();
            if (accepted && !chosen.isEmpty())
                folder = chosen.first();
            dialog->deleteLater();
        }
        co_return folder;
    }
};

std::atomic<FileChooser*> g_override{nullptr};

} // namespace

FileChooser& FileChooser::current()
{
    static DialogFileChooser dialogs;
    FileChooser* o = g_override.load();
    return o ? *o : dialogs;
}

void FileChooser::setOverride(FileChooser* chooser)
{
    g_override.store(chooser);
}

QString chooserNameFilter(const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& ext : extensions) {
        QString pattern = QStringLiteral("*.");
        for (const QChar c : ext) {
            if (c.toLower() == c.toUpper())
                pattern += c;
            else
                pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        }
        patterns << pattern;
    }
    return patterns.join(QLatin1Char(' '));
}

QString chooserStartFolder(const QString& pictures, const QString& home)
{
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : home;
}

QString chooserStartFolder()
{
    return chooserStartFolder(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), QDir::homePath());
}

void setUpFileDialog(QFileDialog& dialog, const QString& label, const QStringList& extensions, bool several)
{
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilter(label + QStringLiteral(" (") + chooserNameFilter(extensions) + QLatin1Char(')'));
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setDirectory(chooserStartFolder());
}

void setUpFolderDialog(QFileDialog& dialog)
{
    dialog.setDirectory(chooserStartFolder());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
}

} // namespace quilra
