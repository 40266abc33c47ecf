// The byte parsers on inputs of camera-file size: the RAW preview search (IFD walk and byte
// scan), the EXIF tag parser and the orientation read of a JPEG.

#include "data/raw_preview.h"
#include "platform/codec/orientation.h"
#include "platform/exif/exif_parser.h"
#include "support/tiff_builder.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quilra;
using namespace quilra::test;

const QByteArray& largeJpeg()
{
    // Built on the first call only and shared by every benchmark, so the checks compare against
    // these same bytes.
    static const QByteArray jpeg = makeJpeg(1600, 1200);
    return jpeg;
}

QByteArray exifBlock()
{
    TiffBuilder b;
    auto ifd0 = b.ifd();
    auto exif = b.ifd();
    auto gps = b.ifd();
    gps->ascii(1, "N").rationals(2, {{33, 1}, {52, 1}, {1044, 100}});
    exif->rationals(0x829A, {{1, 250}}).shorts(0x8827, {400}).ascii(0x9003, "2024:05:17 14:03:20");
    // Adds 32 one-value SHORT entries (0xA400 to 0xA41F) to lengthen the Exif IFD.
    for (std::uint16_t tag = 0xA400; tag < 0xA420; ++tag)
        exif->shorts(tag, {1});
    // Tag 274 gets the value 6 that BM_ExifOrientationJpeg expects; 0x8769 and 0x8825 link the
    // Exif and GPS IFDs.
    ifd0->ascii(0x010F, "Quilra").ascii(0x0110, "Q1").shorts(274, {6}).child(0x8769, exif).child(0x8825, gps);
    return b.build(ifd0);
}

void BM_RawPreviewIfdWalk(benchmark::State& state)
{
    TiffBuilder b;
    auto ifd0 = b.ifd();
    auto sub = b.ifd();
    auto strips = b.ifd();
    sub->blob(513, 514, makeJpeg(160, 120));
    strips->blob(273, 279, largeJpeg());
    // Tag 330 lists two child IFDs, the 160 × 120 JPEG first and the large strip JPEG second; the
    // check below passes only if the large one comes back.
    ifd0->ascii(0x010F, "Quilra").children(330, {sub, strips});
    const QByteArray raw = b.build(ifd0);
    // The result is checked once before timing; on a mismatch SkipWithError reports an error and
    // the timed loop runs no iterations.
    if (RawPreview::embeddedJpeg(raw) != largeJpeg())
        state.SkipWithError("the walk misses the strip preview");
    for (auto _ : state)
        benchmark::DoNotOptimize(RawPreview::embeddedJpeg(raw));
    // The whole input counts per iteration, so the reported throughput is input bytes per second.
    state.SetBytesProcessed(state.iterations() * raw.size());
}
BENCHMARK(BM_RawPreviewIfdWalk)->Unit(benchmark::kMicrosecond);

void BM_RawPreviewByteScan(benchmark::State& state)
{
    // The four bytes after the header, where a TIFF keeps its first IFD offset, are zero, so no
    // directory points at the JPEG, which sits between 4096 zero bytes on each side.
    const QByteArray raw = QByteArray("IIU\0", 4) + QByteArray(4096, '\0') + largeJpeg() + QByteArray(4096, '\0');
    if (RawPreview::embeddedJpeg(raw) != largeJpeg())
        state.SkipWithError("the scan misses the preview");
    for (auto _ : state)
        benchmark::DoNotOptimize(RawPreview::embeddedJpeg(raw));
    state.SetBytesProcessed(state.iterations() * raw.size());
}
BENCHMARK(BM_RawPreviewByteScan)->Unit(benchmark::kMicrosecond);

void BM_ExifParseJpeg(benchmark::State& state)
{
    const QByteArray jpeg = jpegWithExif(largeJpeg(), exifBlock());
    for (auto _ : state)
        benchmark::DoNotOptimize(ExifParser::parse(jpeg));
}
BENCHMARK(BM_ExifParseJpeg)->Unit(benchmark::kMicrosecond);

void BM_ExifOrientationJpeg(benchmark::State& state)
{
    const QByteArray jpeg = jpegWithExif(largeJpeg(), exifBlock());
    if (exifOrientation(jpeg) != 6)
        state.SkipWithError("the orientation is not read");
    for (auto _ : state)
        benchmark::DoNotOptimize(exifOrientation(jpeg));
}
BENCHMARK(BM_ExifOrientationJpeg)->Unit(benchmark::kNanosecond);

} // namespace
