/*
 * Defines the accepted photo extensions and turns the user's choices in the platform file chooser
 * into PickedFile records that hold only paths. The three pick methods differ in their filter and
 * in whether several files may be chosen. Each passes the chooser's URLs through _fromPicker,
 * which drops non-file URLs. Folder listing filters and sorts on a worker thread.
 */
#include "data/file_access.h"
#include "data/raw_preview.h"

#include "platform/async/worker_pool.h"
#include "platform/desktop/file_chooser.h"
#include "platform/fs/dir_list.h"

#include <QDir>

#include <algorithm>

namespace quilra {

namespace {

QStringList withoutDots(const QStringList& extensions)
{
    QStringList out;
    // Drops the first character, so ".jpg" becomes "jpg"; every entry is expected to start with a
    // dot.
    for (const QString& ext : extensions)
        out << ext.mid(1);
    return out;
}

// The text from the last dot of a file name, lower-cased; empty without a dot.
QString lowerExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "IMG_1.JPG" gives ".jpg", and "a.tar.gz" gives only ".gz".
    return dot < 0 ? QString() : fileName.mid(dot).toLower();
}

} // namespace

const QStringList FileAccess::imageExtensions = QStringList{
    QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".heic"),
    QStringLiteral(".heif"), QStringLiteral(".webp"), QStringLiteral(".tif"), QStringLiteral(".tiff"),
} + RawPreview::rawExtensions();

// This must stay defined after imageExtensions: within one file, such static objects are
// initialized in definition order.
const QStringList FileAccess::pickerExtensions = withoutDots(FileAccess::imageExtensions);

QCoro::Task<QList<PickedFile>> FileAccess::pickImages() const
{
    QList<QUrl> chosen = co_await FileChooser::current().chooseFiles(QStringLiteral("Photos"), pickerExtensions, true);
    co_return co_await _fromPicker(std::move(chosen));
}

QCoro::Task<QList<PickedFile>> FileAccess::pickJpegs() const
{
    const QStringList jpegs{QStringLiteral("jpg"), QStringLiteral("jpeg")};
    QList<QUrl> chosen = co_await FileChooser::current().chooseFiles(QStringLiteral("JPEG photos"), jpegs, true);
    co_return co_await _fromPicker(std::move(chosen));
}

QCoro::Task<std::optional<PickedFile>> FileAccess::pickWatermark() const
{
    const QStringList logos{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp")};
    QList<QUrl> chosen = co_await FileChooser::current().chooseFiles(QStringLiteral("Logos"), logos, false);
    const QList<PickedFile> picked = co_await _fromPicker(std::move(chosen));
    // Only one file could be chosen, so the first entry is the selection.
    if (picked.isEmpty())
        co_return std::nullopt;
    co_return picked.first();
}

QCoro::Task<QList<PickedFile>> FileAccess::_fromPicker(QList<QUrl> chosen)
{
    QList<PickedFile> files;
    for (const QUrl& url : chosen) {
        // The chooser's order is kept, and non-file URLs are dropped without error.
        if (std::optional<PickedFile> file = _fromPlatformFile(url))
            files.append(std::move(*file));
    }
    co_return files;
}

std::optional<PickedFile> FileAccess::_fromPlatformFile(const QUrl& chosen)
{
    // Only file URLs can be read here; any other has no content and no path.
    if (!chosen.isLocalFile())
        return std::nullopt;
    // The path alone: the file is read when it is opened, shown or exported, as any opened
    // path is, so a large selection costs no memory up front.
    return PickedFile{chosen.fileName(), {}, chosen.toLocalFile()};
}

QCoro::Task<QStringList> FileAccess::listImagePathsRecursive(QString folder)
{
    auto list = [folder] {
        QStringList names;
        for (const QString& name : listRegularFileNames(folder)) {
            // The extension test ignores case, because lowerExtension lowers it first.
            if (imageExtensions.contains(lowerExtension(name)))
                names << name;
        }
        QList<std::pair<QString, QString>> keyed;
        for (const QString& name : names)
            keyed.append({name.toLower(), name});
        // stable_sort keeps names that differ only in case, such as "a.jpg" and "A.jpg", in
        // listing order.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const QDir dir(folder);
        QStringList paths;
        for (const auto& [key, name] : keyed)
            paths << dir.filePath(name);
        return paths;
    };
    co_return co_await runOnWorker(std::move(list));
}

} // namespace quilra
