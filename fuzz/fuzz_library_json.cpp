// libFuzzer target: the watermark library index (library.json) read from arbitrary bytes by
// the store's own reader. An entry once read must write a text that reads back to itself,
// and what the reader keeps must hold what it promises: at most the limit, plain file names
// other than the index, no logo file named twice.

#include "data/watermark_index.h"
#include "data/watermark_store.h"
#include "fuzz_support.h"

#include <QSet>

#include <exception>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quilra;
    std::optional<QList<WatermarkLibraryEntry>> entries;
    try {
        entries = parseWatermarkIndex(fuzz::bytesOf(data, size), WatermarkStore::maxEntries);
    } catch (const Json::exception&) {
        return 0; // not JSON
    } catch (const JsonTypeError&) {
        return 0; // a value of the wrong type in an entry
    }
    if (!entries)
        return 0;
    fuzz::require(entries->size() <= WatermarkStore::maxEntries, "no more entries than the limit");
    QSet<QString> fileNames;
    for (const WatermarkLibraryEntry& entry : *entries) {
        fuzz::require(!entry.id.isEmpty(), "every entry has an id");
        fuzz::require(isPlainFileName(entry.fileName) && entry.fileName != watermarkIndexFileName(),
                      "every logo file name stays in the folder and is not the index");
        fuzz::require(!fileNames.contains(entry.fileName), "no logo file is named twice");
        fileNames.insert(entry.fileName);
        const WatermarkLibraryEntry again = WatermarkLibraryEntry::fromJson(Json::parse(entry.toJson().dump()));
        fuzz::require(again == entry, "a written entry reads back unchanged");
    }
    return 0;
}
