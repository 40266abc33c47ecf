#pragma once

#include "domain/exif_data.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace quilra {

// One photo open in the workspace. Shared (std::shared_ptr) so that a read that finishes
// after the workspace replaced its list still writes into a live object; the reads keep
// the object alive until they end. Only `notes` and `bytes` change after creation.
class PhotoItem : public std::enable_shared_from_this<PhotoItem> {
public:
    static std::shared_ptr<PhotoItem> create(QString id, QString name, ExifData exif, std::optional<QString> path,
                                             std::optional<QByteArray> bytes = std::nullopt);
    // A photo opened from a path, appended after `index` photos: id "<path>-<index>",
    // name the path's last segment, no cached bytes.
    static std::shared_ptr<PhotoItem> fromPath(const QString& path, ExifData exif, int index);
    // A picked file: id "<path or name>-<index>", its own name, and its bytes cached only
    // when it has no path (then they are its only source).
    static std::shared_ptr<PhotoItem> fromPicked(const QString& name, const std::optional<QString>& path,
                                                 const std::optional<QByteArray>& bytes, ExifData exif, int index);

    const QString id;
    const QString name;
    const ExifData exif;
    const std::optional<QString> path;
    QString notes;
    std::optional<QByteArray> bytes;

    // The source bytes: the cached ones, else the whole file (cached from then on).
    // Throws StateError without bytes and path, FileError when the file cannot be read.
    QCoro::Task<QByteArray> readBytes();
    // Bytes the image decoder can show: for RAW files the embedded JPEG, for RAW and TIFF
    // files the host's fast rendering at 2560 pixels, else the source bytes.
    QCoro::Task<QByteArray> readViewableBytes();

    bool isRaw() const;
    bool hasPath() const;

    static constexpr int viewableMaxEdge = 2560;

private:
    PhotoItem(QString id, QString name, ExifData exif, std::optional<QString> path, std::optional<QByteArray> bytes);
};

} // namespace quilra
