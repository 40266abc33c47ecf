// libFuzzer target: the stored edit records (adjustments, crop, caption overlay, watermark)
// read from arbitrary JSON texts, as the settings store reads them. A record once read must
// write a text that reads back to the same record.

#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/overlay_config.h"
#include "domain/watermark_config.h"
#include "fuzz_support.h"

#include <exception>

namespace {

template<typename Record>
void readRecord(const quilra::Json& json)
{
    Record record;
    try {
        record = Record::fromJson(json);
    } catch (const std::exception&) {
        return; // a value of the wrong type: the store falls back to the default record
    }
    const quilra::Json written = record.toJson();
    const Record again = Record::fromJson(quilra::Json::parse(written.dump()));
    quilra::fuzz::require(again == record, "a written record reads back unchanged");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quilra;
    const Json json = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return 0;
    readRecord<AdjustConfig>(json);
    readRecord<CropConfig>(json);
    readRecord<OverlayConfig>(json);
    readRecord<WatermarkConfig>(json);
    return 0;
}
