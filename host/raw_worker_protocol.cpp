/*
 * Turns requests and answers into byte payloads and back, and moves each payload over a stream
 * socket as one length-prefixed frame. Encoders append fields in a fixed order, with native-order
 * 32-bit counts and UTF-8 text behind a 32-bit byte length. Decoders read the same order through a
 * Cursor and reject a payload that runs short or has bytes left over. writeFrame prefixes the
 * length and loops until every byte is sent; readFrame reads the length, refuses anything above
 * maxFrameBytes, then reads exactly that many bytes, each wait bounded by the same deadline.
 */
#include "raw_worker_protocol.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quilra::rawworker {

namespace {

void appendU32(QByteArray& out, std::uint32_t v)
{
    // Copies the value's bytes in host order, which is what Cursor::u32 reads back with memcpy.
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void appendText(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The length counts UTF-8 bytes, not characters: "é" is written as length 2 followed by its
    // two bytes.
    appendU32(out, std::uint32_t(utf8.size()));
    out.append(utf8);
}

// Reads from a frame, failing softly at its end.
struct Cursor {
    const QByteArray& bytes;
    qsizetype at = 0;

    std::optional<std::uint32_t> u32()
    {
        // Compares the bytes that remain instead of computing at + 4, so the test cannot overflow;
        // on failure the cursor does not move.
        if (bytes.size() - at < qsizetype(sizeof(std::uint32_t)))
            return std::nullopt;
        std::uint32_t v;
        std::memcpy(&v, bytes.constData() + at, sizeof v);
        at += qsizetype(sizeof v);
        return v;
    }
    std::optional<std::uint8_t> u8()
    {
        if (at >= bytes.size())
            return std::nullopt;
        return std::uint8_t(bytes[at++]);
    }
    std::optional<QString> text()
    {
        const std::optional<std::uint32_t> n = u32();
        // A length larger than what remains fails; the length field itself has already been
        // consumed by then.
        if (!n || bytes.size() - at < qsizetype(*n))
            return std::nullopt;
        QString s = QString::fromUtf8(bytes.constData() + at, qsizetype(*n));
        at += qsizetype(*n);
        return s;
    }
    // Decoders require this, so any trailing byte makes the whole frame invalid.
    bool atEnd() const { return at == bytes.size(); }
};

// Waits until `fd` is readable; false on timeout or error.
bool waitReadable(int fd, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    for (;;) {
        // -1 makes poll wait with no limit when there is no deadline.
        int timeoutMs = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            // The added 1 ms offsets duration_cast's truncation: with 2.4 ms left, left is 2 and
            // poll waits 3, so it does not wake just short of the deadline and spin. The cap keeps
            // the value within int.
            timeoutMs = int(std::min<std::int64_t>(left.count() + 1, 1 << 30));
        }
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, timeoutMs);
        if (rc > 0)
            return true;
        if (rc == 0)
            continue; // re-check the deadline
        if (errno != EINTR)
            return false;
    }
}

bool readExactly(int fd, char* out, std::size_t length, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    while (length > 0) {
        if (!waitReadable(fd, deadline))
            return false;
        // recv may return fewer bytes than asked; the loop advances and waits again for the rest.
        const ssize_t n = ::recv(fd, out, length, 0);
        // Zero means the peer closed the connection before the full length arrived.
        if (n == 0)
            return false;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        out += n;
        length -= std::size_t(n);
    }
    return true;
}

} // namespace

QByteArray encodeRequest(const Request& request)
{
    QByteArray out;
    // Layout: kind byte, maxEdge as u32, fast byte, then the path as length-prefixed UTF-8.
    // decodeRequest reads the same order.
    out.append(char(request.kind));
    appendU32(out, std::uint32_t(request.maxEdge));
    out.append(char(request.fast ? 1 : 0));
    appendText(out, request.path);
    return out;
}

std::optional<Request> decodeRequest(const QByteArray& frame)
{
    Cursor c{frame};
    Request r;
    const auto kind = c.u8();
    const auto maxEdge = c.u32();
    const auto fast = c.u8();
    const auto path = c.text();
    // A missing field or any byte left over rejects the whole request.
    if (!kind || !maxEdge || !fast || !path || !c.atEnd())
        return std::nullopt;
    // Only the two known kinds are accepted, so an unknown byte never becomes a RequestKind.
    if (*kind != std::uint8_t(RequestKind::decodeToPng) && *kind != std::uint8_t(RequestKind::readExif))
        return std::nullopt;
    r.kind = RequestKind(*kind);
    r.maxEdge = int(*maxEdge);
    r.fast = *fast != 0;
    r.path = *path;
    return r;
}

QByteArray encodeDecodeAnswer(const std::optional<QByteArray>& png)
{
    QByteArray out;
    // A leading 1 means the rest of the frame is the PNG; a lone 0 means the decode failed.
    out.append(char(png ? 1 : 0));
    if (png)
        out.append(*png);
    return out;
}

std::optional<QByteArray> decodeDecodeAnswer(const QByteArray& frame)
{
    // An empty frame or any first byte other than 1 reads as a failed decode.
    if (frame.isEmpty() || frame[0] != 1)
        return std::nullopt;
    return frame.mid(1);
}

QByteArray encodeExifAnswer(const QMap<QString, QString>& tags)
{
    QByteArray out;
    // The pair count comes first, then each key and value as length-prefixed text, in the map's
    // key order.
    appendU32(out, std::uint32_t(tags.size()));
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        appendText(out, it.key());
        appendText(out, it.value());
    }
    return out;
}

std::optional<QMap<QString, QString>> decodeExifAnswer(const QByteArray& frame)
{
    Cursor c{frame};
    const auto count = c.u32();
    if (!count)
        return std::nullopt;
    QMap<QString, QString> tags;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto key = c.text();
        const auto value = c.text();
        if (!key || !value)
            return std::nullopt;
        // If a key repeats, the later value replaces the earlier one.
        tags.insert(*key, *value);
    }
    if (!c.atEnd())
        return std::nullopt;
    return tags;
}

bool writeFrame(int fd, const QByteArray& payload)
{
    // Checked before the 32-bit cast, so an oversized payload is refused rather than given a
    // truncated length prefix.
    if (std::uint64_t(payload.size()) > maxFrameBytes)
        return false;
    QByteArray frame;
    frame.reserve(payload.size() + 4);
    appendU32(frame, std::uint32_t(payload.size()));
    frame.append(payload);
    const char* p = frame.constData();
    std::size_t left = std::size_t(frame.size());
    while (left > 0) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

std::optional<QByteArray> readFrame(int fd, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    std::uint32_t length = 0;
    // The length is checked before anything is allocated, so a corrupt prefix cannot request more
    // than maxFrameBytes.
    if (!readExactly(fd, reinterpret_cast<char*>(&length), sizeof length, deadline) || length > maxFrameBytes)
        return std::nullopt;
    // Uninitialized skips zero-filling; readExactly either fills every byte or the payload is
    // dropped.
    QByteArray payload(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(fd, payload.data(), length, deadline))
        return std::nullopt;
    return payload;
}

} // namespace quilra::rawworker
