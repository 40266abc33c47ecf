/*
 * Exercises the host's RAW decoding channel through the call and decode helpers of
 * RawDecodeChannelTest. The tests cover argument checks, the maxEdge and fast rules, the size and
 * orientation of the produced PNG, other image formats, failure reporting, the PNG chunks allowed
 * in the output, and concurrent calls. Test files come from buildDng and the JPEG, TIFF and PNG
 * encoders and are written into the fixture's TempDir. As the expectations show, a default
 * DngParams gives a 320x240 mosaic with a 160x120 embedded preview.
 */
#include "raw_decode_channel.h"

#include "support/dng_builder.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"
#include "support/tiff_builder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QThread>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace quilra::test {
namespace {

const QString decodeToPng = QStringLiteral("decodeToPng");
const QString readExifMethod = QStringLiteral("readExif");

// Encodes through an in-memory QBuffer. A failed write is recorded as a test failure, but whatever
// bytes were written are still returned.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image));
    return bytes;
}

// The chunk types of a PNG file, in order.
QStringList pngChunks(const QByteArray& png)
{
    QStringList types;
    // Starts at 8 to skip the PNG signature. Each chunk is a 4-byte length, a 4-byte type, the
    // data and a 4-byte CRC, so the next chunk begins 12 + length bytes on. For example, an IHDR
    // with length 13 moves the position from 8 to 33.
    qsizetype at = 8;
    // The loop stops once fewer than 8 bytes remain for a length and type. The type of a chunk
    // whose data is cut short is still recorded.
    while (at + 8 <= png.size()) {
        const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
        // Lengths are stored big-endian, most significant byte first.
        const quint32 length = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
        types.append(QString::fromLatin1(png.mid(at + 4, 4)));
        at += 12 + qsizetype(length);
    }
    return types;
}

class RawImageDecoderTest : public RawDecodeChannelTest {
protected:
    QString writeDng(const QString& name, const DngParams& spec = {}) { return dir.write(name, buildDng(spec)); }

    TempDir dir;
};

TEST_F(RawImageDecoderTest, CallsWithoutATextPathAreRefusedByBothMethods)
{
    const QString path = writeDng(QStringLiteral("a.dng"));
    // This map holds a valid text "path" beside a number key. Its expected refusal shows that any
    // key that is not text rejects the whole map, even with a path present.
    ValueMap numberKey;
    numberKey.insert(Value(1), Value("x"));
    numberKey.insert(Value("path"), Value(path));
    const std::vector<std::pair<const char*, Value>> cases = {
        {"no argument", Value()},
        {"a text", Value(path)},
        {"a list", Value(ValueList{Value(path)})},
        {"an empty map", Value(ValueMap{})},
        {"a map without path", Value(ValueMap{{"maxEdge", 600}, {"fast", true}})},
        {"path as a number", Value(ValueMap{{"path", 5}})},
        {"path as null", Value(ValueMap{{"path", nullptr}})},
        {"a key that is not text", Value(numberKey)},
    };
    // Both methods share one check: every case must give the error code bad_args, the message
    // "path required" and null details.
    for (const QString& method : {decodeToPng, readExifMethod}) {
        for (const auto& [what, arguments] : cases) {
            SCOPED_TRACE(method.toStdString() + ": " + what);
            const MethodResult r = call(method, arguments);
            EXPECT_EQ(r.kind(), MethodResult::Kind::Error);
            EXPECT_EQ(r.errorCode(), QStringLiteral("bad_args"));
            EXPECT_EQ(r.errorMessage(), QStringLiteral("path required"));
            EXPECT_TRUE(r.errorDetails().isNull());
        }
    }
}

TEST_F(RawImageDecoderTest, OtherMethodsAreNotImplemented)
{
    // Method names match exactly. The empty name and names that differ only in letter case give
    // NotImplemented, even with a valid path.
    for (const char* method : {"decode", "readexif", "", "decodeToPNG"}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(call(QString::fromLatin1(method), ValueMap{{"path", writeDng(QStringLiteral("a.dng"))}}).kind(),
                  MethodResult::Kind::NotImplemented);
    }
}

TEST_F(RawImageDecoderTest, MaxEdgeIsTruncatedRaisedTo512AndDefaultsTo4096)
{
    // A 4800x48 JPEG makes the width the longest edge, so the output width shows the limit that
    // was used.
    const QString path = dir.write(QStringLiteral("wide.jpg"), makeJpeg(4800, 48));
    const double inf = std::numeric_limits<double>::infinity();
    // Each case pairs a maxEdge value with the expected longest edge; nullopt leaves the key out.
    // Non-numbers, NaN and the infinities fall back to 4096. Finite numbers are truncated toward
    // zero (600.9 gives 600) and raised to at least 512 (100 and -600.9 give 512). Huge finite
    // values saturate, but the width stays at the photo's own 4800.
    const std::vector<std::pair<std::optional<Value>, int>> cases = {
        {std::nullopt, 4096},
        {Value(nullptr), 4096},
        {Value("x"), 4096},
        {Value(true), 4096},
        {Value(600), 600},
        {Value(600.9), 600},
        {Value(-600.9), 512},
        {Value(100), 512},
        {Value(std::numeric_limits<double>::quiet_NaN()), 4096},
        {Value(inf), 4096},
        {Value(-inf), 4096},
        {Value(1e300), 4800}, // saturates, and the photo is never enlarged
        {Value(-1e300), 512},
        {Value(std::numeric_limits<std::int64_t>::max()), 4800},
        {Value(std::numeric_limits<std::int64_t>::min()), 512},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [maxEdge, longest] = cases[i];
        ValueMap args{{"path", path}};
        if (maxEdge)
            args.insert(Value("maxEdge"), *maxEdge);
        const QImage png = decode(args);
        EXPECT_EQ(png.width(), longest);
        // The height follows the aspect ratio, rounded and at least 1. For a limit of 600,
        // 48*600/4800 = 6; for 512, 48*512/4800 = 5.12, which rounds to 5.
        EXPECT_EQ(png.height(), std::max(1, int(std::lround(48.0 * longest / 4800))));
    }
}

TEST_F(RawImageDecoderTest, FastIsABooleanOrANonZeroNumberAndDefaultsToTrue)
{
    // The embedded preview is 160x120, the mosaic 320x240.
    const QString path = writeDng(QStringLiteral("a.dng"));
    // Absent or null means fast. Booleans count as given. Numbers are fast when nonzero, so 0 and
    // 0.0 are full while 1 and -2.5 are fast. Text, even "false", counts as fast.
    const std::vector<std::pair<std::optional<Value>, bool>> cases = {
        {std::nullopt, true}, {Value(nullptr), true}, {Value(true), true}, {Value(false), false},
        {Value(0), false},    {Value(1), true},       {Value(0.0), false}, {Value(-2.5), true},
        {Value("false"), true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [fast, thumbnail] = cases[i];
        // A limit of 600 lies above both stored sizes, so no scaling hides which of the two was
        // produced.
        ValueMap args{{"path", path}, {"maxEdge", 600}};
        if (fast)
            args.insert(Value("fast"), *fast);
        EXPECT_EQ(decode(args).size(), thumbnail ? QSize(160, 120) : QSize(320, 240));
    }
}

// One scenario: the DNG to build, the limit and order passed, and the PNG size expected back.
struct SizeCase {
    const char* what;
    DngParams spec;
    int maxEdge;
    bool fast;
    QSize size;
};

TEST_F(RawImageDecoderTest, FastTakesTheThumbnailFullTheDemosaicedPhotoNeverEnlarged)
{
    // A 1600x1200 mosaic with an 800x600 preview, so both exceed the limits used below.
    DngParams big;
    big.width = 1600;
    big.height = 1200;
    big.previewWidth = 800;
    big.previewHeight = 600;
    // A preview size of zero builds a DNG without an embedded thumbnail.
    DngParams noPreview;
    noPreview.previewWidth = 0;
    noPreview.previewHeight = 0;
    // Sizes keep 4:3 when scaled down; for example, 1600x1200 under a limit of 1000 gives
    // 1000x750. A 160x120 thumbnail under 4096 stays 160x120.
    const std::vector<SizeCase> cases = {
        {"small thumbnail is not enlarged", {}, 4096, true, {160, 120}},
        {"thumbnail scaled down", big, 512, true, {512, 384}},
        {"full size", {}, 4096, false, {320, 240}},
        {"half-size demosaic scaled down", big, 512, false, {512, 384}},
        {"full demosaic scaled down", big, 1000, false, {1000, 750}},
        {"no thumbnail: the fast order decodes the mosaic", noPreview, 4096, true, {320, 240}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case rewrites the same file name with its own DNG.
        const QString path = writeDng(QStringLiteral("size.dng"), c.spec);
        EXPECT_EQ(decode(ValueMap{{"path", path}, {"maxEdge", c.maxEdge}, {"fast", c.fast}}).size(), c.size);
    }
}

TEST_F(RawImageDecoderTest, BothOrdersTurnThePhotoUprightByItsOrientation)
{
    // In the stored photo red grows to the right and green downwards, on both the preview
    // and the mosaic; the upright photo's top-left corner shows which corner went there.
    struct Case {
        int orientation;
        bool portrait;
        bool red;   // top-left came from the right-hand side
        bool green; // top-left came from the bottom
    };
    // EXIF orientation 1 leaves the photo as stored. Orientation 3 is a half turn, so the
    // bottom-right corner, high in both red and green, lands top-left. Orientations 6 and 8 are
    // quarter turns that swap width and height. With 6 the stored bottom-left comes to the
    // top-left (green only), and with 8 the top-right does (red only).
    for (const Case c : {Case{1, false, false, false}, Case{3, false, true, true}, Case{6, true, false, true},
                         Case{8, true, true, false}}) {
        DngParams spec;
        spec.orientation = c.orientation;
        const QString path = writeDng(QStringLiteral("o.dng"), spec);
        for (const bool fast : {true, false}) {
            SCOPED_TRACE(std::to_string(c.orientation) + (fast ? " fast" : " full"));
            const QImage png = decode(ValueMap{{"path", path}, {"fast", fast}});
            const QSize stored = fast ? QSize(160, 120) : QSize(320, 240);
            EXPECT_EQ(png.size(), c.portrait ? stored.transposed() : stored);
            // A pixel just inside the corner is sampled, and 128 splits each gradient into its low
            // and high halves.
            const QColor corner = png.pixelColor(2, 2);
            EXPECT_EQ(corner.red() > 128, c.red) << corner.red();
            EXPECT_EQ(corner.green() > 128, c.green) << corner.green();
        }
    }
}

TEST_F(RawImageDecoderTest, OtherImageFilesDecodeThroughTheSameChannel)
{
    QImage tiffImage(300, 200, QImage::Format_RGB32);
    tiffImage.fill(Qt::darkCyan);
    // A JPEG whose EXIF orientation 6 turns 640x480 into a portrait.
    TiffBuilder exif;
    auto ifd0 = exif.ifd();
    // Tag 274 in IFD0 is the EXIF Orientation.
    ifd0->shorts(274, {6});
    const struct {
        const char* name;
        QByteArray bytes;
        QSize size;
    } cases[] = {
        {"photo.jpg", jpegWithExif(makeJpeg(640, 480), exif.build(ifd0)), {480, 640}},
        {"scan.tif", encode(tiffImage, "tiff"), {300, 200}},
        {"drawing.png", encode(tiffImage.scaled(50, 40), "png"), {50, 40}},
        {"large.jpg", makeJpeg(2000, 1000), {1024, 512}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QString::fromLatin1(c.name), c.bytes);
        // For these non-RAW files both orders must give the same size.
        for (const bool fast : {true, false})
            EXPECT_EQ(decode(ValueMap{{"path", path}, {"maxEdge", 1024}, {"fast", fast}}).size(), c.size);
    }
}

TEST_F(RawImageDecoderTest, HeicPhotosDecode)
{
    QUILRA_REQUIRE_FIXTURE(path, QStringLiteral("heif/IMG_5195.HEIC"));
    for (const bool fast : {true, false}) {
        // The exact size of the HEIC is not asserted. The longest edge must stay within 512, and a
        // shorter edge above 100 shows a real picture came back.
        const QImage png = decode(ValueMap{{"path", path}, {"maxEdge", 512}, {"fast", fast}});
        EXPECT_LE(std::max(png.width(), png.height()), 512);
        EXPECT_GT(std::min(png.width(), png.height()), 100);
    }
}

TEST_F(RawImageDecoderTest, FilesThatGiveNoImageFailWithDecodeFailedAndAnEmptyExifMap)
{
    const QString fifo = dir.file(QStringLiteral("x.nef"));
    // A named pipe with a RAW extension. On POSIX, opening a FIFO for reading blocks until a
    // writer appears, and this test provides no writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The cases are a missing file, an empty path, a directory, the FIFO, 4096 bytes of junk and a
    // DNG cut to 300 bytes. The cut DNG is not checked for an empty EXIF map.
    const struct {
        QString path;
        bool noExif;
    } cases[] = {
        {dir.file(QStringLiteral("missing.dng")), true},
        {QString(), true},
        {dir.path(), true},
        {fifo, true}, // must never block a decode thread
        {dir.write(QStringLiteral("junk.cr2"), QByteArray(4096, 'j')), true},
        {dir.write(QStringLiteral("cut.dng"), buildDng().left(300)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        for (const bool fast : {true, false}) {
            // Whatever the reason, every case must fail in both orders with the same code, the
            // same message and null details.
            const MethodResult r = call(decodeToPng, ValueMap{{"path", c.path}, {"fast", fast}});
            EXPECT_EQ(r.kind(), MethodResult::Kind::Error);
            EXPECT_EQ(r.errorCode(), QStringLiteral("decode_failed"));
            EXPECT_EQ(r.errorMessage(), QStringLiteral("Could not demosaic RAW"));
            EXPECT_TRUE(r.errorDetails().isNull());
        }
        if (c.noExif) {
            EXPECT_TRUE(readExif(c.path).isEmpty());
        }
    }
}

TEST_F(RawImageDecoderTest, PngCarriesNeitherColourProfileNorTexts)
{
    // A Display P3 colour space and a text entry make the encoded input carry iCCP and tEXt
    // chunks, as the asserts confirm.
    QImage source(64, 48, QImage::Format_RGB32);
    source.fill(Qt::darkMagenta);
    source.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    source.setText(QStringLiteral("Comment"), QStringLiteral("from the camera"));
    const QByteArray input = encode(source, "png");
    ASSERT_TRUE(pngChunks(input).contains(QStringLiteral("iCCP")));
    ASSERT_TRUE(pngChunks(input).contains(QStringLiteral("tEXt")));

    for (const QString& path : {dir.write(QStringLiteral("tagged.png"), input), writeDng(QStringLiteral("a.dng"))}) {
        for (const bool fast : {true, false}) {
            const MethodResult r = call(decodeToPng, ValueMap{{"path", path}, {"fast", fast}});
            ASSERT_TRUE(r.isSuccess());
            const QStringList chunks = pngChunks(r.value().toBytes());
            // QStringList::value returns an empty string past the end, so an empty output fails
            // these checks rather than indexing out of range.
            EXPECT_EQ(chunks.value(0), QStringLiteral("IHDR"));
            EXPECT_EQ(chunks.value(chunks.size() - 1), QStringLiteral("IEND"));
            // Neither the PNG input nor the DNG may pass a colour profile or any of the three PNG
            // text chunk types into the output.
            for (const char* forbidden : {"iCCP", "tEXt", "zTXt", "iTXt"})
                EXPECT_FALSE(chunks.contains(QString::fromLatin1(forbidden))) << forbidden;
        }
    }
}

TEST_F(RawImageDecoderTest, TransparencyAndGreyLevelsSurviveTheRoundTrip)
{
    // A colour at half alpha and a plain grey of 77, each of which must come through unchanged.
    QImage translucent(8, 6, QImage::Format_ARGB32);
    translucent.fill(QColor(200, 40, 10, 128));
    QImage grey(8, 6, QImage::Format_Grayscale8);
    grey.fill(77);
    for (const QImage& source : {translucent, grey}) {
        const QString path = dir.write(QStringLiteral("source.png"), encode(source, "png"));
        const QImage png = decode(ValueMap{{"path", path}});
        EXPECT_EQ(png.hasAlphaChannel(), source.hasAlphaChannel());
        // The pixel is compared exactly, so both the alpha value and the grey level must survive
        // the decode and re-encode.
        EXPECT_EQ(png.pixelColor(3, 3), source.pixelColor(3, 3));
    }
}

TEST_F(RawImageDecoderTest, ParallelCallsAreEachAnsweredOnceOnTheUiThread)
{
    const QString dng = writeDng(QStringLiteral("a.dng"));
    // Odd calls read EXIF and even calls decode. The fast flag is set only when i is a multiple of
    // 4, so the decodes alternate between fast and full.
    constexpr int calls = 32;
    std::vector<int> answers(calls, 0);
    std::vector<bool> onUiThread(calls, false);
    std::vector<bool> succeeded(calls, false);
    for (int i = 0; i < calls; ++i) {
        const QString method = i % 2 ? readExifMethod : decodeToPng;
        messenger.invoke(QString::fromLatin1(RawImageDecoder::channelName),
                         MethodCall{method, ValueMap{{"path", dng}, {"fast", i % 4 == 0}}},
                         [&, i](MethodResult r) {
                             ++answers[i];
                             // qApp->thread() is the thread the application object lives in, taken
                             // here as the UI thread.
                             onUiThread[i] = QThread::currentThread() == qApp->thread();
                             succeeded[i] = r.isSuccess();
                         });
    }
    EXPECT_TRUE(runUntil([&] { return std::all_of(answers.begin(), answers.end(), [](int n) { return n > 0; }); }));
    // The event loop keeps running 100 ms after every call has answered, so a second answer to any
    // call would be counted.
    spinFor(std::chrono::milliseconds(100));
    for (int i = 0; i < calls; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answers[i], 1);
        EXPECT_TRUE(onUiThread[i]);
        EXPECT_TRUE(succeeded[i]);
    }
}

} // namespace
} // namespace quilra::test
