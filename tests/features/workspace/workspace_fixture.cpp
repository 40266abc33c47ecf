/*
 * Supplies the workspace test fixture. FakeWorkers answers each worker call with a predictable
 * value built from its input bytes. WorkspaceTest builds a WorkspaceController over a temporary
 * folder, counts its change notifications, writes sample photos and waits for background work to
 * finish. Images made by the fakes carry their source bytes as image text, and sourceOf reads that
 * text back so tests can tell which input produced an image.
 */
#include "features/workspace/workspace_fixture.h"

#include "platform/codec/codec_error.h"
#include "platform/async/worker_pool.h"
#include "platform/fs/file_read.h"

#include <QFileInfo>
#include <QThreadPool>

namespace quilra::test {

namespace {

QImage sourceImage(const QByteArray& bytes, int width, int height)
{
    // A plain gray image tagged with the bytes it came from, so tests identify it by its "source"
    // text rather than by its pixels.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::gray);
    image.setText(QStringLiteral("source"), QString::fromUtf8(bytes));
    return image;
}

} // namespace

FakeWorkers::FakeWorkers()
{
    decode.answer = [](const QByteArray& bytes) {
        // Any input containing "undecodable" fails the way damaged data would; any other input
        // becomes an imageWidth by imageHeight image.
        if (bytes.contains("undecodable"))
            throw CodecError("Damaged photo data");
        return sourceImage(bytes, imageWidth, imageHeight);
    };
    decodeWatermark.answer = [](const WatermarkConfig& config) -> std::optional<QImage> {
        // The bundled logo is 200x100; a file logo is 50x100 and is tagged with the file's
        // content, but only if its path is a regular file; anything else decodes to nothing.
        if (config.source == WatermarkSource::bundled)
            return sourceImage("bundled logo", 200, 100);
        if (config.source == WatermarkSource::file && config.filePath && isRegularFile(*config.filePath))
            return sourceImage(readWholeFile(*config.filePath), 50, 100);
        return std::nullopt;
    };
    // Outputs are the inputs with a prefix added; for example, "photo 0" composes to "jpeg:photo
    // 0", which the export tests read back.
    thumbnail.answer = [](const PixelRequest& r) { return "thumb:" + r.bytes; };
    adjustedPreview.answer = [](const PixelRequest& r) { return "adjusted:" + r.bytes; };
    // The histogram marks red[0] with the input's length; for example, the 7 bytes of "photo 0"
    // give red[0] == 7.
    histogram.answer = [](const PixelRequest& r) { return markedHistogram(r.bytes.size()); };
    composeJpeg.answer = [](const ComposeRequest& r) { return "jpeg:" + r.bytes; };
}

WorkspaceWorkers FakeWorkers::workers()
{
    WorkspaceWorkers w;
    // Each wrapper captures this, so the FakeWorkers must outlive any controller given these
    // workers.
    w.decode = [this](QByteArray bytes) { return decode.call(std::move(bytes)); };
    w.decodeWatermark = [this](WatermarkConfig config) { return decodeWatermark.call(std::move(config)); };
    // The thumbnail fake ignores the decoded image and passes an empty Json as the adjustment.
    w.thumbnail = [this](QByteArray bytes, QImage, int maxEdge) {
        return thumbnail.call(PixelRequest{std::move(bytes), Json(), maxEdge});
    };
    w.adjustedPreview = [this](QByteArray bytes, Json adjust, int maxEdge) {
        return adjustedPreview.call(PixelRequest{std::move(bytes), std::move(adjust), maxEdge});
    };
    w.histogram = [this](QByteArray bytes, Json adjust, int maxEdge) {
        return histogram.call(PixelRequest{std::move(bytes), std::move(adjust), maxEdge});
    };
    w.composeJpeg = [this](ComposeRequest request) { return composeJpeg.call(std::move(request)); };
    return w;
}

QString sourceOf(const QImage& image)
{
    // A null image has no text, so it yields an empty string.
    return image.isNull() ? QString() : image.text(QStringLiteral("source"));
}

HistogramData markedHistogram(std::int64_t marker)
{
    HistogramData data;
    data.red[0] = marker;
    return data;
}

WorkspaceTest::WorkspaceTest()
    : dirs(dir.file(QStringLiteral("support")), dir.file(QStringLiteral("documents")),
           dir.file(QStringLiteral("downloads")))
{
}

WorkspaceTest::~WorkspaceTest()
{
    // The controller is destroyed before waiting for the pool, so nothing it starts afterwards is
    // left running.
    controller.reset();
    settle();
}

SettingsStore WorkspaceTest::store()
{
    // Each call loads the settings again rather than returning a shared copy.
    return await(SettingsStore::load());
}

WorkspaceController& WorkspaceTest::make()
{
    controller.reset();
    notifications = 0;
    // The controller starts from freshly loaded settings and the fake workers.
    controller = std::make_unique<WorkspaceController>(store(), fakes.workers(), clock);
    QObject::connect(controller.get(), &WorkspaceController::changed, [this] { ++notifications; });
    // Construction reads the watermark library and notifies once; the test waits for that
    // notification, then resets the count so each test counts only its own notifications.
    EXPECT_TRUE(runUntil([this] { return notifications > 0; })) << "the watermark library was never read";
    notifications = 0;
    return *controller;
}

QString WorkspaceTest::photo(const QString& name, const QByteArray& content) const
{
    return dir.write(QStringLiteral("photos/") + name, content);
}

QStringList WorkspaceTest::photos(int count) const
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << photo(QStringLiteral("p%1.jpg").arg(i), "photo " + QByteArray::number(i));
    return paths;
}

void WorkspaceTest::open(const QStringList& paths, int startIndex)
{
    await(controller->openPaths(paths, startIndex));
}

void WorkspaceTest::settle()
{
    // Waits until the worker pool is idle, then spins 20 ms more so that results already queued
    // are delivered.
    runUntil([] { return workerPool().activeThreadCount() == 0; });
    spinFor(std::chrono::milliseconds(20));
}

} // namespace quilra::test
