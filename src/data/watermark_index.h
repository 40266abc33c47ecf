#pragma once

#include "data/watermark_store.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quilra {

// The name of the index file inside the watermark library folder.
QString watermarkIndexFileName();

// A name that stays inside the folder it is joined to: no separator, no "." or "..",
// and no hidden name.
bool isPlainFileName(const QString& name);

// The entries of an index file; none when it holds no list of entries. Throws on invalid
// JSON and on a value of the wrong type in an entry. An entry naming the index itself, or
// a logo file an earlier entry already names, is dropped (deleting it would delete what is
// not its own), and at most `limit` entries are kept.
std::optional<QList<WatermarkLibraryEntry>> parseWatermarkIndex(const QByteArray& text, qsizetype limit);

} // namespace quilra
