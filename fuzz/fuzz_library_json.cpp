// libFuzzer target: the entries of the watermark library index (library.json) read from
// arbitrary JSON texts. An entry once read must write a text that reads back to itself.

#include "data/watermark_store.h"
#include "fuzz_support.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quilra;
    const Json doc = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object())
        return 0;
    const auto list = doc.find("entries");
    if (list == doc.end() || !list->is_array())
        return 0;
    for (const Json& element : *list) {
        if (!element.is_object())
            continue;
        WatermarkLibraryEntry entry;
        try {
            entry = WatermarkLibraryEntry::fromJson(element);
        } catch (const std::exception&) {
            continue;
        }
        const WatermarkLibraryEntry again = WatermarkLibraryEntry::fromJson(Json::parse(entry.toJson().dump()));
        fuzz::require(again == entry, "a written entry reads back unchanged");
    }
    return 0;
}
