#pragma once

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

namespace quilra {

class Messenger;
int runRawWorker(int fd);
struct MethodCall;
class Reply;

// The decoder's one failure: no decoding path produced an image.
class DecodeError : public std::runtime_error {
public:
    enum Case { cannotCreateImage };

    explicit DecodeError(Case c = cannotCreateImage);
    Case kind() const { return _case; }

private:
    Case _case;
};

// The native side of the RAW decoding channel: PNG renderings of camera RAW and other
// image files at a bounded size ("decodeToPng") and a file's EXIF properties as text
// ("readExif"). Static operations only; nothing is kept between calls. Accepted calls run
// in worker processes (decodes on at most one per core, EXIF reads on a small pool of their
// own), each within a deadline, and are answered on the UI thread, each once.
class RawImageDecoder {
public:
    RawImageDecoder() = delete;

    static constexpr const char* channelName = "quilra_zq/raw_decode";

    // Installs the channel's call handler on `messenger` (`register` is a C++ keyword).
    static void register_(Messenger& messenger);

private:
    friend int runRawWorker(int fd);

    static void handleDecode(const MethodCall& call, const Reply& reply);
    static void handleExif(const MethodCall& call, const Reply& reply);

    static QByteArray decodeToPng(const QString& path, int maxEdge, bool fast);
    static std::optional<QByteArray> imageIOPng(const QString& url, int maxEdge, bool alwaysFromFull);
    static std::optional<QByteArray> cirawPng(const QString& url, int maxEdge);
    static std::optional<QByteArray> encodePng(const QImage& image);
    static QMap<QString, QString> readExifTags(const QString& path);
};

} // namespace quilra
