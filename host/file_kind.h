#pragma once

#include <QByteArray>
#include <QString>

namespace quilra {

// The first bytes of a regular file, enough to tell image formats apart; empty when the
// path is not a readable regular file.
QByteArray fileSignature(const QString& path);

// JPEG, PNG, GIF, WebP, HEIF and AVIF files: formats that are never a camera RAW, which
// therefore skip LibRaw (whose size tables could mistake one for a headerless RAW).
bool isPlainImage(const QByteArray& signature);

} // namespace quilra
