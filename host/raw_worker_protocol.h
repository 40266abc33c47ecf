#pragma once

// The messages between the host and its decode workers: one request, then one answer, each
// a frame of a 32-bit length (host byte order: both ends are the same build on one machine)
// followed by that many bytes.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace quilra::rawworker {

enum class RequestKind : std::uint8_t { decodeToPng = 1, readExif = 2 };

struct Request {
    RequestKind kind = RequestKind::decodeToPng;
    QString path;
    int maxEdge = 0;
    bool fast = true;
};

// A frame larger than this is refused: the largest answer is the PNG of a 4096-pixel
// rendering of a 16-bit camera file, far below it.
constexpr std::uint32_t maxFrameBytes = 512u << 20;

QByteArray encodeRequest(const Request& request);
std::optional<Request> decodeRequest(const QByteArray& frame);

// A decode answer: the PNG, or none when the decode failed.
QByteArray encodeDecodeAnswer(const std::optional<QByteArray>& png);
std::optional<QByteArray> decodeDecodeAnswer(const QByteArray& frame);

QByteArray encodeExifAnswer(const QMap<QString, QString>& tags);
std::optional<QMap<QString, QString>> decodeExifAnswer(const QByteArray& frame);

// Blocking frame I/O on a stream socket. writeFrame never raises SIGPIPE. readFrame with a
// deadline gives none when the deadline passes, the peer closes or the frame is malformed.
bool writeFrame(int fd, const QByteArray& payload);
std::optional<QByteArray> readFrame(int fd, std::optional<std::chrono::steady_clock::time_point> deadline);

} // namespace quilra::rawworker
