#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace quilra {

// True when `prefix` (the first bytes of a file) starts a HEIF or AVIF file libheif reads.
bool isHeif(const QByteArray& prefix);

// The primary image of a HEIF or AVIF file, turned as the file says; its thumbnail instead
// when `preferThumbnail` and the file has one. Null when nothing decodes.
QImage decodeHeif(const QString& path, bool preferThumbnail);

} // namespace quilra
