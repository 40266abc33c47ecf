/*
 * Reads the watermark library's index JSON into entries, dropping any that lack an id, name an
 * unsafe or reserved file, or repeat a file name. Parsing continues past the limit, so type errors
 * anywhere still throw.
 */
#include "data/watermark_index.h"

#include <QChar>
#include <QLatin1Char>

#include <algorithm>
#include <utility>

namespace quilra {

QString watermarkIndexFileName()
{
    return QStringLiteral("library.json");
}

bool isPlainFileName(const QString& name)
{
    // A leading dot rules out ".", ".." and hidden names together. "../x" therefore fails on both
    // the dot and the slash.
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QChar(0));
}

std::optional<QList<WatermarkLibraryEntry>> parseWatermarkIndex(const QByteArray& text, qsizetype limit)
{
    const Json doc = Json::parse(text.constData(), text.constData() + text.size());
    if (!doc.is_object())
        return std::nullopt;
    const auto list = doc.find("entries");
    if (list == doc.end() || !list->is_array())
        return std::nullopt;
    const QString indexFileName = watermarkIndexFileName();
    QList<WatermarkLibraryEntry> entries;
    for (const Json& element : *list) {
        if (!element.is_object())
            continue;
        WatermarkLibraryEntry entry = WatermarkLibraryEntry::fromJson(element);
        // A bad id or file name drops the entry silently. fromJson has already thrown on a value
        // of the wrong type.
        if (entry.id.isEmpty() || !isPlainFileName(entry.fileName) || entry.fileName == indexFileName)
            continue;
        if (entries.size() == limit)
            continue; // the rest is still read, so that a wrong type anywhere counts
        // The first entry that names a file wins.
        const bool shared = std::any_of(entries.cbegin(), entries.cend(),
                                        [&](const WatermarkLibraryEntry& e) { return e.fileName == entry.fileName; });
        if (!shared)
            entries.append(std::move(entry));
    }
    return entries;
}

} // namespace quilra
