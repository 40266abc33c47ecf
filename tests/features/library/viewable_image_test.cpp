/*
 * Checks how ViewableImage loads, shows and paints pictures through an ImageService that decodes
 * one picture at a time. FakeLoader records each request for RAW/TIFF bytes and leaves it open
 * until the test answers it. A test therefore decides both when a load ends and what it returns.
 * The fixture applies the application's image-cache limits, installs the loader on the service,
 * and afterwards restores the shared cache's earlier limits. Most steps wait with test::runUntil
 * or the settled helper, which wait until a condition holds.
 */
#include "features/library/image_service.h"
#include "features/library/viewable_image.h"

#include "domain/resource_budgets.h"
#include "platform/image_cache/image_cache.h"

#include "support/await.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImage>
#include <QPainter>
#include <QPromise>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace quilra {
namespace {

using Bytes = std::optional<QByteArray>;

// Turns the future of a recorded promise into the Task the loader returns; the task finishes only
// when the test resolves that promise.
QCoro::Task<Bytes> awaitBytes(QFuture<Bytes> future)
{
    co_return co_await future;
}

// A RAW/TIFF bytes loader whose answers the test gives later.
class FakeLoader {
public:
    // Settles every call the test left open with a failed answer, so no task is left waiting on a
    // promise that never finishes.
    ~FakeLoader()
    {
        for (auto& call : calls)
            if (!call.settled)
                resolve(call, std::nullopt);
    }
    // Each request starts a promise, records its path and preview flag as an unsettled call, and
    // hands back a task waiting on it. The lambda captures this, so the loader must not be called
    // after the FakeLoader is gone. The fixture declares the service after the fake, so the
    // service is destroyed first.
    ImageService::BytesLoader loader()
    {
        return [this](QString path, bool preview) {
            // Held by shared_ptr so the promise keeps one address while the calls vector grows and
            // copies its entries.
            auto promise = std::make_shared<QPromise<Bytes>>();
            promise->start();
            calls.push_back({path, preview, promise, false});
            return awaitBytes(promise->future());
        };
    }
    // Calls are indexed in the order the service made them; at() throws on an index that was never
    // requested.
    void answer(int i, Bytes bytes) { resolve(calls.at(i), std::move(bytes)); }

    struct Call {
        QString path;
        bool preview;
        std::shared_ptr<QPromise<Bytes>> promise;
        bool settled;
    };
    std::vector<Call> calls;

private:
    // The result is added before finish(), so the awaiting task already has a value when the
    // future reports that it has finished.
    static void resolve(Call& call, Bytes bytes)
    {
        call.promise->addResult(std::move(bytes));
        call.promise->finish();
        call.settled = true;
    }
};

// Produces a solid-colour image of the given size, encoded in the named Qt image format, for use
// as file contents or as a loader answer.
QByteArray encoded(QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(120, 80, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// True once the view leaves pending within runUntil's wait; false if it is still pending when the
// wait ends.
bool settled(const ViewableImage& view)
{
    return test::runUntil([&] { return view.state() != ViewableImage::State::pending; });
}

class ViewableImageTest : public ::testing::Test {
protected:
    // Member initialisers run before the constructor body, so these keep the limits in force
    // before applyImageCacheLimits changes them.
    const int _cacheEntries = ImageCache::shared().maxEntries();
    const std::int64_t _cacheBytes = ImageCache::shared().maxBytes();

    ViewableImageTest()
    {
        // Gives every test the application's cache limits, whatever an earlier test left behind.
        ResourceBudgets::applyImageCacheLimits();
        service.setBytesLoader(fake.loader());
    }
    // The tests after these find the application's image cache as they would without them.
    ~ViewableImageTest() override
    {
        // The cache is emptied before its limits are restored, so pictures decoded here are not
        // served to later tests.
        ImageCache::shared().clear();
        ImageCache::shared().setLimits(_cacheEntries, _cacheBytes);
    }

    // Builds a widget with no parent that uses the fixture's service, sized 200×150. It is not
    // shown, so tests that depend on visibility call show() themselves.
    std::unique_ptr<ViewableImage> make(const QString& path, ViewableImageOptions options = ViewableImageOptions::tile())
    {
        auto view = std::make_unique<ViewableImage>(path, options, nullptr, &service);
        view->resize(200, 150);
        return view;
    }

    // Encodes the image as PNG in memory and writes it into the temporary directory, returning the
    // path that dir.write gives.
    QString writePng(const QString& name, const QImage& image)
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return dir.write(name, png);
    }

    test::TempDir dir;
    FakeLoader fake;
    // Built with 1, which allows a single decode at a time, as the queueing test relies on.
    // Declared last, so it is destroyed before the loader it calls and the files it reads.
    ImageService service{1};
};

// RAW extensions are matched in any case (a.NEF). A failed RAW load gives the raw_on placeholder,
// and a failed TIFF load gives broken_image. Here the badge follows the file type and not the
// outcome: every RAW case shows it, and no TIFF case does.
TEST_F(ViewableImageTest, HostDecodedFilesShowWhatTheLoaderGives)
{
    const QByteArray png = encoded({64, 48}, "PNG");
    const struct {
        const char* name;
        Bytes answer;
        ViewableImage::State state;
        const char* icon;
        bool badge;
    } cases[] = {
        {"a.NEF", png, ViewableImage::State::picture, "", true},
        {"b.nef", std::nullopt, ViewableImage::State::placeholder, "raw_on", true},
        {"c.dng", QByteArray(), ViewableImage::State::placeholder, "raw_on", true},
        {"d.cr2", QByteArray("not an image"), ViewableImage::State::placeholder, "raw_on", true},
        {"e.tif", std::nullopt, ViewableImage::State::placeholder, "broken_image", false},
        {"f.tiff", png, ViewableImage::State::picture, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file only holds the bytes "raw", so the outcome comes from the loader's answer:
        // f.tiff still shows a picture.
        const QString path = dir.write(QString::fromUtf8(c.name), "raw");
        auto view = make(path);
        view->show();
        // Calls pile up across cases, so the wait is for the newest call to be this file's, and
        // that newest call is the one answered.
        ASSERT_TRUE(test::runUntil([&] { return !fake.calls.empty() && fake.calls.back().path == path; }));
        EXPECT_EQ(view->state(), ViewableImage::State::pending);
        EXPECT_TRUE(view->spinnerVisible());
        EXPECT_FALSE(view->showsBadge());
        fake.answer(int(fake.calls.size()) - 1, c.answer);
        ASSERT_TRUE(settled(*view));
        EXPECT_EQ(view->state(), c.state);
        EXPECT_EQ(view->placeholderIcon(), QString::fromUtf8(c.icon));
        EXPECT_EQ(view->showsBadge(), c.badge);
        EXPECT_FALSE(view->spinnerVisible());
    }
}

TEST_F(ViewableImageTest, DirectFilesAreDecodedAtTheCacheWidthWithoutTheLoader)
{
    const struct {
        const char* name;
        QByteArray bytes;
        ViewableImage::State state;
        QSize size;
    } cases[] = {
        {"wide.jpg", encoded({1000, 500}, "JPG"), ViewableImage::State::picture, {320, 160}},
        {"tall.jpeg", encoded({300, 900}, "JPG"), ViewableImage::State::picture, {300, 900}},
        {"small.png", encoded({100, 80}, "PNG"), ViewableImage::State::picture, {100, 80}},
        {"broken.jpg", QByteArray("\xFF\xD8\xFF\xE0 damaged"), ViewableImage::State::placeholder, {0, 0}},
        {"empty.jpg", QByteArray(), ViewableImage::State::placeholder, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view is never shown, yet it settles: a widget that was never shown still gets its
        // picture.
        auto view = make(dir.write(QString::fromUtf8(c.name), c.bytes));
        ASSERT_TRUE(settled(*view));
        EXPECT_EQ(view->state(), c.state);
        EXPECT_EQ(view->image().size(), c.size);
        EXPECT_FALSE(view->showsBadge());
        if (c.state == ViewableImage::State::placeholder)
            EXPECT_EQ(view->placeholderIcon(), QStringLiteral("broken_image"));
    }
    // dir.file gives a path inside the directory without creating the file.
    auto missing = make(dir.file(QStringLiteral("gone.jpg")));
    ASSERT_TRUE(settled(*missing));
    EXPECT_EQ(missing->placeholderIcon(), QStringLiteral("broken_image"));
    // None of the five cases, nor the missing file, asked the loader.
    EXPECT_TRUE(fake.calls.empty());
}

// A new cache width and fit on the same path do not reload. Turning preview off asks again, with
// preview false. A different path asks again as well.
TEST_F(ViewableImageTest, LoadsAgainOnlyWhenThePathOrThePreviewFlagChanges)
{
    const QString nef = dir.write(QStringLiteral("a.nef"), "raw");
    const QString other = dir.write(QStringLiteral("b.nef"), "raw");
    auto view = make(nef);
    ASSERT_TRUE(test::runUntil([&] { return fake.calls.size() == 1; }));
    fake.answer(0, encoded({64, 48}, "PNG"));
    ASSERT_TRUE(settled(*view));

    ViewableImageOptions wider = ViewableImageOptions::tile();
    wider.cacheWidth = 640;
    wider.fit = ImageFit::contain;
    view->setSource(nef, wider);
    // Gives any unwanted request time to reach the loader before the count is checked.
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(view->state(), ViewableImage::State::picture);

    ViewableImageOptions full = wider;
    full.preview = false;
    view->setSource(nef, full);
    ASSERT_TRUE(test::runUntil([&] { return fake.calls.size() == 2; }));
    EXPECT_FALSE(fake.calls[1].preview);
    fake.answer(1, std::nullopt);
    ASSERT_TRUE(test::runUntil([&] { return view->state() == ViewableImage::State::placeholder; }));

    view->setSource(other, full);
    ASSERT_TRUE(test::runUntil([&] { return fake.calls.size() == 3; }));
    EXPECT_EQ(fake.calls[2].path, other);
}

TEST_F(ViewableImageTest, RequestsOfGoneOrHiddenWidgetsNeverDecode)
{
    // One decode at a time: the first request holds the pool while the others queue.
    const QString first = dir.write(QStringLiteral("1.nef"), "raw");
    // Only the explicit hide() cancels a request. b and d were never shown, yet d still gets
    // decoded.
    const QString gone = dir.write(QStringLiteral("2.nef"), "raw");
    const QString hidden = dir.write(QStringLiteral("3.nef"), "raw");
    const QString kept = dir.write(QStringLiteral("4.nef"), "raw");
    auto a = make(first);
    a->show();
    auto b = make(gone);
    auto c = make(hidden);
    c->show();
    auto d = make(kept);
    ASSERT_TRUE(test::runUntil([&] { return fake.calls.size() == 1; }));
    // a's request holds the single decode slot, while b, c and d wait in the queue.
    EXPECT_EQ(service.pendingCount(), 3);
    b.reset();
    c->hide();
    // Destroying b and hiding c leave only d's request in the queue.
    EXPECT_EQ(service.pendingCount(), 1);

    fake.answer(0, std::nullopt);
    ASSERT_TRUE(test::runUntil([&] { return fake.calls.size() == 2; }));
    EXPECT_EQ(fake.calls[1].path, kept);
    fake.answer(1, std::nullopt);
    ASSERT_TRUE(settled(*d));
    // Only a and d were decoded; the requests withdrawn for b and c never started.
    EXPECT_EQ(service.decodesStarted(), 2);

    c->show(); // asks again once visible
    ASSERT_TRUE(test::runUntil([&] { return fake.calls.size() == 3; }));
    EXPECT_EQ(fake.calls[2].path, hidden);
}

// Two views on one path share a single loader call. The 640×480 answer is stored at the tile width
// as 320×240.
TEST_F(ViewableImageTest, TheSamePictureIsDecodedOnceAndThenServedFromTheCache)
{
    const QString nef = dir.write(QStringLiteral("shared.nef"), "raw");
    auto a = make(nef);
    auto b = make(nef);
    ASSERT_TRUE(test::runUntil([&] { return fake.calls.size() == 1; }));
    fake.answer(0, encoded({640, 480}, "PNG"));
    ASSERT_TRUE(settled(*a));
    ASSERT_TRUE(settled(*b));
    EXPECT_EQ(b->state(), ViewableImage::State::picture);

    auto again = make(nef); // a tile scrolled back into view
    // Checked right after construction, with no waiting: a cached picture is there at once and
    // nothing reaches the loader.
    EXPECT_EQ(again->state(), ViewableImage::State::picture);
    EXPECT_EQ(again->image().size(), QSize(320, 240));
    EXPECT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(service.decodesStarted(), 1);
}

TEST_F(ViewableImageTest, AFileWithoutLoaderQualitiesKeepsItsPictureWhenThePreviewFlagChanges)
{
    // With no image cache, only a reload would decode again.
    ImageCache::shared().setLimits(0, 0);
    const QString jpeg = dir.write(QStringLiteral("a.jpg"), encoded({64, 48}, "JPG"));
    auto view = make(jpeg, ViewableImageOptions::viewerOther());
    ASSERT_TRUE(settled(*view));
    ASSERT_EQ(view->state(), ViewableImage::State::picture);
    // Switching to viewerCurrent changes the preview flag. For a JPEG the flag has no effect on
    // the decode, so the view keeps its picture and does not decode again.
    view->setSource(jpeg, ViewableImageOptions::viewerCurrent());
    EXPECT_EQ(view->state(), ViewableImage::State::picture);
    EXPECT_EQ(service.decodesStarted(), 1);
    EXPECT_TRUE(fake.calls.empty());
    ResourceBudgets::applyImageCacheLimits();
}

TEST_F(ViewableImageTest, TheOtherQualityReplacesThePictureOnlyOnceDecoded)
{
    // A viewer page turning current: the preview stays on screen, with no spinner, until
    // the full-quality picture is there.
    const QString nef = dir.write(QStringLiteral("page.nef"), "raw");
    auto view = make(nef, ViewableImageOptions::viewerOther());
    // Right after construction nothing has been loaded yet, so the spinner shows.
    EXPECT_TRUE(view->spinnerVisible());
    ASSERT_TRUE(test::runUntil([&] { return fake.calls.size() == 1; }));
    fake.answer(0, encoded({64, 48}, "PNG"));
    ASSERT_TRUE(settled(*view));

    // The full-quality request goes out (preview false) while the 64×48 preview stays on screen,
    // with the badge and without the spinner.
    view->setSource(nef, ViewableImageOptions::viewerCurrent());
    ASSERT_TRUE(test::runUntil([&] { return fake.calls.size() == 2; }));
    EXPECT_FALSE(fake.calls[1].preview);
    EXPECT_EQ(view->state(), ViewableImage::State::picture);
    EXPECT_EQ(view->image().size(), QSize(64, 48));
    EXPECT_FALSE(view->spinnerVisible());
    EXPECT_TRUE(view->showsBadge());

    fake.answer(1, encoded({128, 96}, "PNG"));
    // The full answer is shown at its own 128×96, not reduced to a tile width.
    ASSERT_TRUE(test::runUntil([&] { return view->image().size() == QSize(128, 96); }));
    EXPECT_EQ(view->state(), ViewableImage::State::picture);

    // Another photo in the same place has nothing to keep: the spinner shows.
    const QString other = dir.write(QStringLiteral("next.nef"), "raw");
    view->setSource(other, ViewableImageOptions::viewerCurrent());
    // These checks come straight after setSource, with no waiting: the old picture is dropped at
    // once.
    EXPECT_EQ(view->state(), ViewableImage::State::pending);
    EXPECT_TRUE(view->spinnerVisible());
    EXPECT_TRUE(view->image().isNull());
}

// One-pixel black and white squares.
QImage checkerboard(QSize size)
{
    // Even x+y gives black and odd gives white, so (0,0) is black and every neighbour of a pixel
    // has the other colour.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000);
    return image;
}

// preview is turned off so the PNG is drawn at full size. It is then shrunk from 128 to 64 pixels
// for both sampling settings.
TEST_F(ViewableImageTest, BothSamplingQualitiesBlendNeighbourPixels)
{
    const QString path = writePng(QStringLiteral("checks.png"), checkerboard({128, 128}));
    for (const ImageSampling sampling : {ImageSampling::low, ImageSampling::medium}) {
        SCOPED_TRACE(sampling == ImageSampling::low ? "low" : "medium");
        ViewableImageOptions options = ViewableImageOptions::viewerOther();
        options.sampling = sampling;
        options.preview = false;
        auto view = make(path, options);
        view->resize(64, 64);
        ASSERT_TRUE(settled(*view));
        // Halved, each device pixel covers two black and two white pixels: grey, never
        // the black or white a nearest-neighbour pick would give.
        const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int extremes = 0;
        // The 4-pixel margin keeps edge pixels, which may mix with the background, out of the
        // count. Grey below 40 or above 215 counts as an unblended pick.
        for (int y = 4; y < 60; ++y)
            for (int x = 4; x < 60; ++x) {
                const int grey = qGray(shown.pixel(x, y));
                extremes += grey < 40 || grey > 215;
            }
        EXPECT_EQ(extremes, 0);
    }
}

QImage halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(220, 30, 30));
    // The blue part starts at width/2 and is width - width/2 wide, so odd widths are fully
    // covered: 401 gives x 200, width 201.
    QPainter(&image).fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()),
                              QColor(30, 30, 220));
    return image;
}

// The 400×300 picture has the same aspect as 200×150, so widget x 100 splits red from blue. At
// 100×75 the split is at 50, so x 75 is blue. Zoomed 2× about the top-left, picture x 0 to 100 of
// the widget fills 0 to 200, so x 150 is red.
TEST_F(ViewableImageTest, PaintsThePictureAtEverySizeAndZoom)
{
    const QString path = writePng(QStringLiteral("halves.png"), halves({400, 300}));
    // Inside a parent and grabbed through it, as a tile in the gallery is painted: the
    // picture must land at the widget's place.
    QWidget parent;
    parent.resize(300, 250);
    ViewableImage* view = new ViewableImage(path, ViewableImageOptions::viewerCurrent(), &parent, &service);
    view->move(60, 40);
    ASSERT_TRUE(settled(*view));
    const QColor red(220, 30, 30);
    const QColor blue(30, 30, 220);
    // Grabs the whole parent and moves the point by the widget's 60,40 offset, so case points are
    // in widget coordinates; each case grabs anew.
    const auto colourAt = [&](QPoint at) { return parent.grab().toImage().pixelColor(at + QPoint(60, 40)); };
    const struct Case {
        const char* name;
        QSize size;
        QTransform view;
        QPoint at;
        QColor expected;
    } cases[] = {
        {"left half", {200, 150}, {}, {50, 75}, red},
        {"right half", {200, 150}, {}, {150, 75}, blue},
        {"smaller widget, right half", {100, 75}, {}, {75, 37}, blue},
        {"zoomed 2× about the top-left: the left half fills the view", {200, 150}, QTransform::fromScale(2, 2),
         {150, 75}, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->resize(c.size);
        view->setViewTransform(c.view);
        const QColor got = colourAt(c.at);
        // A tolerance of 6 per channel allows for smoothing and colour conversion.
        EXPECT_NEAR(got.red(), c.expected.red(), 6);
        EXPECT_NEAR(got.blue(), c.expected.blue(), 6);
    }
}

// Uses its own service with no loader installed, so the PNG is decoded directly. Cover scales
// 200×100 by max(200/200, 150/100) = 1.5 to 300×150, centred at x (200-300)/2 = -50. Contain
// scales by min(1, 1.5) = 1, giving 200×100 at y (150-100)/2 = 25.
TEST(ViewableImageFit, CoverFillsAndContainFitsInsideCentred)
{
    test::TempDir dir;
    ImageService service(1);
    const QString path = dir.write(QStringLiteral("p.png"), encoded({200, 100}, "PNG"));
    const struct {
        ImageFit fit;
        QRectF rect;
    } cases[] = {
        {ImageFit::cover, {-50, 0, 300, 150}},
        {ImageFit::contain, {0, 25, 200, 100}},
    };
    for (const auto& c : cases) {
        ViewableImageOptions options = ViewableImageOptions::tile();
        options.fit = c.fit;
        ViewableImage view(path, options, nullptr, &service);
        view.resize(200, 150);
        ASSERT_TRUE(settled(view));
        EXPECT_EQ(view.pictureRect(), c.rect);
    }
}

} // namespace
} // namespace quilra
