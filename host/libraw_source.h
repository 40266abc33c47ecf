#pragma once

#include <QImage>
#include <QString>

#include <ctime>
#include <memory>
#include <optional>

class LibRaw;

namespace quilra {

// What LibRaw parsed of a camera file's metadata; zero and empty mean unknown.
struct RawMetadata {
    QString make;
    QString model;
    QString software;
    QString artist;
    QString lensMake;
    QString lensModel;
    double isoSpeed = 0;
    double exposureTime = 0;
    double fNumber = 0;
    double focalLength = 0;
    double focalLength35mm = 0;
    std::time_t timestamp = 0;
    struct Gps {
        double latitude = 0; // unsigned decimal degrees
        double longitude = 0;
        QString latitudeRef;
        QString longitudeRef;
    };
    std::optional<Gps> gps;
};

// A camera RAW file opened with LibRaw's thread-safe build. One object serves one call on
// one thread; a decode is refused when its raw data would exceed `rawMemoryLimitMb`.
class LibRawSource {
public:
    static constexpr unsigned rawMemoryLimitMb = 1024;

    // None when the path is not a regular file or LibRaw does not take it as a camera RAW.
    static std::unique_ptr<LibRawSource> open(const QString& path);
    ~LibRawSource();

    // The embedded thumbnail turned upright by the file's orientation and scaled down to
    // `maxEdge`; null when the file has none that decodes.
    QImage thumbnail(int maxEdge);

    // The demosaiced photo: camera white balance, 8-bit sRGB, upright, half-size
    // demosaicing when half the size still reaches `maxEdge`, scaled down to `maxEdge`;
    // null when LibRaw cannot decode it.
    QImage render(int maxEdge);

    RawMetadata metadata() const;

private:
    explicit LibRawSource(std::unique_ptr<LibRaw> raw);
    std::unique_ptr<LibRaw> _raw;
};

} // namespace quilra
