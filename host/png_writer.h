#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace quilra {

// A PNG of `image` written for speed (zlib level 1 with run-length matching over the "up"
// filter): 8-bit RGB, RGBA when the image has alpha, or grey. It carries no colour
// profile, gamma or text chunk. None for a null image or when libpng fails.
std::optional<QByteArray> writePng(const QImage& image);

} // namespace quilra
