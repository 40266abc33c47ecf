#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace quilra {

// Camera RAW files: recognised by extension, shown through the largest JPEG they embed.
class RawPreview {
public:
    RawPreview() = delete;

    // The camera RAW extensions, lower case with their dot (".nef"), in a fixed order.
    static const QStringList& rawExtensions();

    // True when the text from the path's last "." on, in lower case, is a RAW extension.
    static bool isRawPath(const QString& path);

    // The largest JPEG embedded in `bytes`: a JPEG is returned whole; TIFF-structured files
    // are walked, anything else (and a walk that finds nothing) is scanned for JPEG streams.
    // A JPEG found in a TIFF-structured file that states no orientation of its own is given
    // the orientation of the file's first IFD. Never throws; damaged offsets are ignored.
    static std::optional<QByteArray> embeddedJpeg(const QByteArray& bytes);

private:
    struct Range {
        qsizetype start = 0;
        qsizetype length = 0;
    };

    static std::optional<Range> _largestJpegInTiff(const QByteArray& bytes, bool littleEndian);
    static std::vector<std::uint32_t> _readOffsets(const QByteArray& bytes, std::int64_t start, std::uint32_t count,
                                                   std::uint16_t type, bool littleEndian);
    static std::optional<Range> _largestJpegBlob(const QByteArray& bytes);
    static bool _looksLikeJpeg(const uchar* data, qsizetype length);

    static bool _isPng(const QByteArray& bytes);
    static bool _isWebp(const QByteArray& bytes);
    static bool _isGif(const QByteArray& bytes);
    static bool _isHeifFtyp(const QByteArray& bytes);

    struct Walk;
};

// Files that only the host's decoder can render: RAW and TIFF.
class HostDecodableImage {
public:
    HostDecodableImage() = delete;

    static bool isTiffPath(const QString& path);
    static bool needsHostDecode(const QString& path);
};

} // namespace quilra
