/*
 * Sends RAW decoding and EXIF requests to the host over the messaging channel set with
 * setMessenger. Every failure becomes an empty answer: a missing messenger, an unsuccessful
 * result, an exception, or a reply of the wrong kind. Callers therefore see none or an empty map
 * and never an error.
 */
#include "data/platform_raw_decode.h"

#include "platform/channel/messenger.h"

#include <QLocale>

#include <atomic>

namespace quilra {

namespace {

// Null until setMessenger is called; until then every request fails quietly.
std::atomic<Messenger*> g_messenger{nullptr};

// The text of a scalar reply value; none for values that have no plain text.
std::optional<QString> scalarText(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Text: return v.toText();
    case Value::Kind::Int: return QString::number(v.toInt());
    // Uses the shortest round-trip text, so 0.1 gives "0.1".
    case Value::Kind::Double: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case Value::Kind::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return std::nullopt;
    }
}

QCoro::Task<std::optional<MethodResult>> call(MethodCall methodCall)
{
    Messenger* messenger = g_messenger.load();
    if (!messenger)
        co_return std::nullopt;
    try {
        auto invocation = messenger->invoke(QString::fromLatin1(PlatformRawDecode::channelName), std::move(methodCall));
        MethodResult result = co_await std::move(invocation);
        if (!result.isSuccess())
            co_return std::nullopt;
        co_return result;
    } catch (...) {
        co_return std::nullopt;
    }
}

MethodCall decodeRequest(QString path, int maxEdge, bool fast)
{
    return {QStringLiteral("decodeToPng"), ValueMap{{"path", std::move(path)}, {"maxEdge", maxEdge}, {"fast", fast}}};
}

MethodCall exifRequest(QString path)
{
    return {QStringLiteral("readExif"), ValueMap{{"path", std::move(path)}}};
}

} // namespace

void PlatformRawDecode::setMessenger(Messenger* messenger)
{
    g_messenger.store(messenger);
}

QCoro::Task<std::optional<QByteArray>> PlatformRawDecode::decodeToPng(QString path, int maxEdge, bool fast)
{
    auto invocation = call(decodeRequest(std::move(path), maxEdge, fast));
    const std::optional<MethodResult> result = co_await std::move(invocation);
    // Absent bytes and empty bytes both mean no image.
    if (!result || !result->value().isBytes())
        co_return std::nullopt;
    QByteArray bytes = result->value().toBytes();
    if (bytes.isEmpty())
        co_return std::nullopt;
    co_return bytes;
}

QCoro::Task<QMap<QString, QString>> PlatformRawDecode::readExifTags(QString path)
{
    QMap<QString, QString> tags;
    auto invocation = call(exifRequest(std::move(path)));
    const std::optional<MethodResult> result = co_await std::move(invocation);
    if (!result || !result->value().isMap())
        co_return tags;
    // Entries whose key or value is not text, a number or a boolean are skipped. An empty result
    // makes ExifReader keep its empty record.
    for (const auto& [key, value] : result->value().toMap()) {
        const std::optional<QString> k = scalarText(key);
        const std::optional<QString> v = scalarText(value);
        if (k && v)
            tags.insert(*k, *v);
    }
    co_return tags;
}

} // namespace quilra
