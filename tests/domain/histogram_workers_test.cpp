/*
 * Checks the histogram counter and the two photo workers through their public calls.
 * HistogramMath::fromBytes decodes image bytes, scales them to a longest edge, applies an
 * AdjustConfig and counts sampled pixels into red, green, blue and luma lists. histogramIsolate
 * does the same work behind a ValueMap request, and histogramFromIsolateMap reads its reply back
 * into a HistogramData. The thumbnail tests drive makeThumbIsolate and makeThumbOfPicture, which
 * either return a quality-92 baseline JPEG reduced to maxEdge or hand back the caller's own
 * buffer. Inputs are built in memory as PNG or JPEG, and HEIC fixtures are read from disk when
 * present.
 */
#include "domain/histogram_math.h"
#include "domain/histogram_workers.h"
#include "domain/worker_request.h"
#include "platform/codec/heif_decode.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/qimage_bridge.h"
#include "support/fixtures.h"
#include "support/jpeg_inspect.h"
#include "support/tiff_builder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>

namespace quilra {
namespace {

// Encodes an image as PNG into a fresh byte array through a QBuffer, so the decoders get real file
// bytes without touching disk.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a w by h PNG of one colour, so every pixel lands in the same bin of each list and the
// expected count is w times h.
QByteArray flatPng(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return png(image);
}

// Totals a list in 64 bits; this equals the number of sampled pixels, because each sampled pixel
// adds one to a single bin of each list.
std::int64_t sum(const HistogramData::Counts& counts)
{
    return std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
}

// Starts from a default AdjustConfig and applies one setter, so each case names only the fields it
// changes.
AdjustConfig with(const std::function<void(AdjustConfig&)>& set)
{
    AdjustConfig c;
    set(c);
    return c;
}

TEST(HistogramMath, CountsEverySampledPixelInEachList)
{
    // Up to 50,000 pixels are counted whole; above that every k-th pixel in raster order.
    QImage ramp(480, 320, QImage::Format_RGB32);
    // Red is x mod 256, so the columns that were sampled show up as distinct red bins.
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    // Expected counts: 200 x 100 = 20,000 is under the 50,000 limit and counted whole. 480 x 320 =
    // 153,600 is over it and sampled every fourth pixel, giving 153,600 / 4 = 38,400. With maxEdge
    // 240 the image is first scaled to 240 x 160 = 38,400, which is under the limit and counted
    // whole, so both routes reach the same total.
    const struct {
        std::string name;
        QImage image;
        int maxEdge;
        std::int64_t counted;
    } cases[] = {
        {"200 x 100, whole", ramp.copy(0, 0, 200, 100), 480, 20000},
        {"480 x 320, every fourth", ramp, 480, 38400},
        {"reduced to 240 x 160 first", ramp, 240, 38400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HistogramData h = HistogramMath::fromBytes(png(c.image), AdjustConfig{}, c.maxEdge);
        // Every list gets one count per sampled pixel, so all four sum to the same total.
        for (const auto* list : {&h.red, &h.green, &h.blue, &h.luma})
            EXPECT_EQ(sum(*list), c.counted);
    }

    // With k = 4 on a 480-wide image the samples are columns 0, 4, 8 …: red values 0, 4, 8 …
    const HistogramData h = HistogramMath::fromBytes(png(ramp), AdjustConfig{}, 480);
    // 480 is a multiple of 4, so every row starts on a sampled column and red only takes multiples
    // of 4, including x - 256 past column 255; bins 1 and 2 stay empty.
    EXPECT_GT(h.red[4], 0);
    EXPECT_EQ(h.red[1], 0);
    EXPECT_EQ(h.red[2], 0);
}

TEST(HistogramMath, ColourMatrixDecidesTheBins)
{
    // Each case is a flat 40 x 30 image, so the right bin holds all 1,200 pixels. Exposure -1
    // halves white to 127.5, which rounds to 128. The global settings move the bins, but local
    // masks and vignette leave grey 90 in bin 90.
    const struct {
        std::string name;
        QRgb colour;
        AdjustConfig config;
        int rgbBin;
        int lumaBin;
    } cases[] = {
        {"white at exposure -1: 127.5 rounds up", qRgb(255, 255, 255), with([](auto& c) { c.exposure = -1; }), 128, 128},
        {"black at brightness 1", qRgb(0, 0, 0), with([](auto& c) { c.brightness = 1; }), 55, 55},
        {"masks and vignette are not counted", qRgb(90, 90, 90), with([](auto& c) {
             LocalMask m = LocalMask::radial();
             m.exposure = 1;
             c.masks = {m};
             c.vignette = 1;
         }),
         90, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HistogramData h = HistogramMath::fromBytes(flatPng(40, 30, c.colour), c.config, 480);
        EXPECT_EQ(h.red[c.rgbBin], 1200);
        EXPECT_EQ(h.green[c.rgbBin], 1200);
        EXPECT_EQ(h.blue[c.rgbBin], 1200);
        EXPECT_EQ(h.luma[c.lumaBin], 1200);
    }
}

TEST(HistogramMath, PixelEngineRunsBeforeCounting)
{
    // A strong positive curve lifts mid grey; without it the bins stay at 128.
    const QByteArray bytes = flatPng(20, 20, qRgb(128, 128, 128));
    // Mid grey on 20 x 20 = 400 pixels: the plain read keeps all 400 in bin 128, and the curved
    // read moves every one of them elsewhere while the total stays 400.
    const HistogramData plain = HistogramMath::fromBytes(bytes, AdjustConfig{}, 480);
    const HistogramData curved = HistogramMath::fromBytes(bytes, with([](auto& c) { c.curveMidtones = 1; }), 480);
    EXPECT_EQ(plain.red[128], 400);
    EXPECT_EQ(curved.red[128], 0);
    EXPECT_EQ(sum(curved.red), 400);
}

TEST(HistogramWorker, RepliesWithFourListsThatReadBackAsTheRecord)
{
    // The request carries the image bytes plus an "adjust" map keyed by setting name. White 30 x
    // 20 at exposure -1 puts all 600 pixels in bin 128.
    const ValueMap request{{"bytes", flatPng(30, 20, qRgb(255, 255, 255))}, {"adjust", ValueMap{{"exposure", -1}}}};
    const ValueMap reply = histogramIsolate(request);
    const HistogramData h = histogramFromIsolateMap(reply);
    EXPECT_EQ(h.red[128], 600);
    EXPECT_EQ(h.luma[128], 600);
    EXPECT_EQ(h.peak(), 600);
    // The worker reply must equal a direct fromBytes call with maxEdge 480, so the worker adds no
    // processing of its own.
    EXPECT_EQ(h, HistogramMath::fromBytes(flatPng(30, 20, qRgb(255, 255, 255)),
                                          with([](auto& c) { c.exposure = -1; }), 480));

    // "maxEdge" is 480 when absent: a 960 x 10 strip is halved before counting.
    const HistogramData strip = histogramFromIsolateMap(
        histogramIsolate(ValueMap{{"bytes", flatPng(960, 10, qRgb(9, 9, 9))}, {"adjust", ValueMap{}}}));
    // 960 x 10 scaled to a 480 long edge is 480 x 5 = 2,400 pixels, which is under the sampling
    // limit, so all of them are counted.
    EXPECT_EQ(sum(strip.red), 480 * 5);
}

TEST(HistogramWorker, UndecodableBytesGiveTheEmptyHistogram)
{
    // Neither input decodes as an image. The worker still replies rather than throwing, and the
    // reply reads back as HistogramData::empty().
    for (const QByteArray& bytes : {QByteArray("not a photo at all"), QByteArray("\0\0\0\x18" "ftypcrx \0\0\0\0", 16)}) {
        const HistogramData h = histogramFromIsolateMap(histogramIsolate(ValueMap{{"bytes", bytes}, {"adjust", ValueMap{}}}));
        EXPECT_EQ(h, HistogramData::empty());
        // The empty histogram reports a peak of 1, not 0.
        EXPECT_EQ(h.peak(), 1);
    }
}

// Reads a fixture whole. A missing or unreadable file gives an empty array, which callers take to
// mean the fixtures are unavailable.
QByteArray fixtureBytes(const char* relative)
{
    QFile file(test::fixturePath(QString::fromUtf8(relative)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(HistogramWorker, HeicPhotosAreCountedAsTheirPixels)
{
    const QByteArray heic = fixtureBytes("heif/samplefilehub.heif");
    if (heic.isEmpty())
        QUILRA_SKIP_OR_FAIL_IN_CI("fixtures are not available");
    // The HEIC is decoded and re-encoded as PNG, so the same pixels can go through the PNG path
    // for comparison.
    const std::optional<PixelImage> pixels = decodeHeif(heic);
    ASSERT_TRUE(pixels.has_value());
    const QByteArray samePixels = png(toQImage(*pixels));
    const ValueMap adjust{{"shadows", 0.6}, {"curveMidtones", 0.8}};
    const HistogramData h = histogramFromIsolateMap(histogramIsolate(ValueMap{{"bytes", heic}, {"adjust", adjust}}));
    EXPECT_NE(h, HistogramData::empty());
    // The number of samples depends only on pixel dimensions, so the adjusted HEIC's luma total
    // matches the unadjusted PNG's total.
    EXPECT_EQ(sum(h.luma), sum(HistogramMath::fromBytes(samePixels, AdjustConfig{}, 480).luma));
    // The HEIC and the PNG of its pixels give identical histograms under the same settings, while
    // dropping the settings changes the result.
    EXPECT_EQ(h, histogramFromIsolateMap(histogramIsolate(ValueMap{{"bytes", samePixels}, {"adjust", adjust}})));
    EXPECT_NE(h, histogramFromIsolateMap(histogramIsolate(ValueMap{{"bytes", heic}, {"adjust", ValueMap{}}})));
}

TEST(HistogramWorker, BadRequestsAndRepliesFail)
{
    const QByteArray bytes = flatPng(4, 4, qRgb(1, 2, 3));
    // The requests, in order: no bytes, no adjust, maxEdge given as text, and exposure given as
    // text. Each must throw std::runtime_error.
    const ValueMap badRequests[] = {
        {{"adjust", ValueMap{}}},
        {{"bytes", bytes}},
        {{"bytes", bytes}, {"adjust", ValueMap{}}, {"maxEdge", "480"}},
        {{"bytes", bytes}, {"adjust", ValueMap{{"exposure", "1"}}}},
    };
    for (const ValueMap& request : badRequests)
        EXPECT_THROW(histogramIsolate(request), std::runtime_error);

    // Builds two damaged copies of a good reply, one without the luma key and one whose blue list
    // has only 3 entries; histogramFromIsolateMap rejects both.
    ValueMap reply = histogramIsolate(ValueMap{{"bytes", bytes}, {"adjust", ValueMap{}}});
    ValueMap missingLuma;
    ValueMap shortBlue;
    for (const auto& [key, value] : reply) {
        if (key.toText() != QStringLiteral("luma"))
            missingLuma.insert(key, value);
        shortBlue.insert(key, key.toText() == QStringLiteral("blue") ? Value(ValueList{1, 2, 3}) : value);
    }
    EXPECT_THROW(histogramFromIsolateMap(missingLuma), WorkerRequestError);
    EXPECT_THROW(histogramFromIsolateMap(shortBlue), WorkerRequestError);
}

TEST(ThumbWorker, ReducesLargePhotosToAQuality92Jpeg)
{
    // Scaling 4000 x 3000 so its long edge is 960 uses factor 0.24 and gives 960 x 720. Both
    // quantisation tables must match the IJG tables at quality 92.
    const QByteArray large = test::makeJpeg(4000, 3000);
    const QByteArray thumb = makeThumbIsolate(ValueMap{{"bytes", large}, {"maxEdge", 960}});
    const test::JpegStructure jpeg = test::inspectJpeg(thumb);
    EXPECT_EQ(jpeg.width, 960);
    EXPECT_EQ(jpeg.height, 720);
    EXPECT_EQ(jpeg.frameMarker, 0xC0);
    EXPECT_EQ(jpeg.quantTables.at(0), test::ijgQuantTable(92, false));
    EXPECT_EQ(jpeg.quantTables.at(1), test::ijgQuantTable(92, true));
    EXPECT_EQ(test::encodingMismatch(thumb, 92), ""); // baseline, no chroma subsampling, no metadata

    // Portrait, and 960 when "maxEdge" is absent.
    EXPECT_EQ(test::inspectJpeg(makeThumbIsolate(ValueMap{{"bytes", test::makeJpeg(1500, 2000)}})).height, 960);
    // A phone's HEIC photo likewise.
    const QByteArray heic = fixtureBytes("heif/IMG_5195.HEIC");
    if (heic.isEmpty())
        QUILRA_SKIP_OR_FAIL_IN_CI("fixtures are not available");
    // The HEIC thumbnail's long edge is 960 whatever its orientation.
    const test::JpegStructure heicThumb = test::inspectJpeg(makeThumbIsolate(ValueMap{{"bytes", heic}, {"maxEdge", 960}}));
    EXPECT_EQ(std::max(heicThumb.width, heicThumb.height), 960);
}

TEST(ThumbWorker, AWorkingCopyOfADecodedPictureIsMadeFromIt)
{
    // The bytes are not decoded again: the picture alone decides what comes back.
    const QByteArray bytes("the photo's bytes");
    // The bytes are not an image, so a correct thumbnail can only come from this solid 4000 x 3000
    // picture.
    QImage large(4000, 3000, QImage::Format_RGBA8888);
    large.fill(QColor(200, 40, 40));
    const QByteArray thumb = makeThumbOfPicture(bytes, large, 960);
    EXPECT_EQ(test::inspectJpeg(thumb).width, 960);
    EXPECT_EQ(test::inspectJpeg(thumb).height, 720);
    EXPECT_EQ(test::encodingMismatch(thumb, 92), "");
    // Decoded back, the centre pixel's first channel stays within 3 of the source red 200 after
    // JPEG encoding.
    const PixelImage decoded = decodeReduced(thumb, 0).value();
    EXPECT_NEAR(decoded.pixel(480, 360)[0], 200, 3);

    // A 960 x 640 picture already fits 960, and a null picture gives nothing to reduce. Both
    // return the caller's bytes with the same data pointer, so no copy was made.
    QImage small(960, 640, QImage::Format_RGBA8888);
    small.fill(Qt::white);
    for (const QImage& picture : {small, QImage()})
        EXPECT_EQ(makeThumbOfPicture(bytes, picture, 960).constData(), bytes.constData());
}

TEST(ThumbWorker, SmallOrUnknownPhotosComeBackAsTheyWere)
{
    // Every input has a long edge of at most 960 or does not decode; 960 x 640 sits exactly at the
    // limit.
    std::vector<QByteArray> inputs = {test::makeJpeg(800, 600), test::makeJpeg(960, 640), flatPng(100, 960, qRgb(1, 1, 1)),
                                      QByteArray("plain text")};
    if (const QByteArray heic = fixtureBytes("heif/samplefilehub.heif"); !heic.isEmpty())
        inputs.push_back(heic); // 640 × 426
    for (const QByteArray& bytes : inputs) {
        const QByteArray out = makeThumbIsolate(ValueMap{{"bytes", bytes}, {"maxEdge", 960}});
        EXPECT_EQ(out, bytes);
        EXPECT_EQ(out.constData(), bytes.constData()); // the very buffer, not a re-encode
    }
    // A request without bytes fails with WorkerRequestError.
    EXPECT_THROW(makeThumbIsolate(ValueMap{{"maxEdge", 960}}), WorkerRequestError);
}

} // namespace
} // namespace quilra
