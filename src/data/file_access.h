#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quilra {

// One file the user chose.
struct PickedFile {
    QString name;                // the file name the chooser reports
    QByteArray bytes;            // the content, for a file without a path; empty when a path is present
    std::optional<QString> path; // present when the chooser named the file by a file URL

    bool operator==(const PickedFile&) const = default;
};

// The file choosers for photos, JPEGs and logos, the listing of a folder's image files,
// and the extensions the application accepts as photos.
class FileAccess {
public:
    // The 26 accepted extensions, with their dots, in lower case.
    static const QStringList imageExtensions;
    // The same, in the same order, without their dots, as the chooser takes them.
    static const QStringList pickerExtensions;

    // Several files limited to pickerExtensions; empty when cancelled.
    QCoro::Task<QList<PickedFile>> pickImages() const;
    // Several files limited to "jpg" and "jpeg"; empty when cancelled.
    QCoro::Task<QList<PickedFile>> pickJpegs() const;
    // One file limited to "png", "jpg", "jpeg" and "webp"; none when cancelled.
    QCoro::Task<std::optional<PickedFile>> pickWatermark() const;

    // The image files directly inside `folder`, sorted by their lower-cased names. A missing
    // folder gives an empty list; a listing error is thrown (FolderListError).
    static QCoro::Task<QStringList> listImagePathsRecursive(QString folder);

private:
    // The chosen files in order, each by its path; nothing is read.
    static QCoro::Task<QList<PickedFile>> _fromPicker(QList<QUrl> chosen);
    static std::optional<PickedFile> _fromPlatformFile(const QUrl& chosen);
};

} // namespace quilra
