#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

namespace quilra {

class Messenger;

// The App's side of the host's RAW decoding channel. Every failure (no messenger, no
// handler, an error or not-implemented answer, a reply of the wrong shape) gives no image
// or an empty map, so callers never handle channel errors.
class PlatformRawDecode {
public:
    PlatformRawDecode() = delete;

    static constexpr const char* channelName = "quilra_zq/raw_decode";

    // The App entry installs the host's messenger; tests their own. Not owned.
    static void setMessenger(Messenger* messenger);

    // A PNG rendering of the file with its longest edge at most `maxEdge` pixels.
    static QCoro::Task<std::optional<QByteArray>> decodeToPng(QString path, int maxEdge, bool fast);
    // The file's EXIF properties as texts, keyed by group and tag name.
    static QCoro::Task<QMap<QString, QString>> readExifTags(QString path);
};

} // namespace quilra
