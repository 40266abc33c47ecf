#include "features/library/gallery_tile_painter.h"
#include "features/library/viewable_image_paint.h"
#include "gallery_fixture.h"
#include "support/environment.h"
#include "support/heic_builder.h"

#include <QElapsedTimer>
#include <QScrollBar>

#include <thread>

using namespace quilra;
using namespace quilra::test;

namespace {

constexpr unsigned standInRgb = 0x2040D0, photoRgb = 0xD02020;

class GalleryGridTest : public GalleryTest {
protected:
    // `n` portrait HEICs whose thumbnails cover 60 % of what the tiles of an 800-wide pane
    // need (148 × 197 device pixels for a 3:4 photo): they stand in until the photo is decoded.
    QString standInFolder(int n)
    {
        const QByteArray heic = solidHeic(QSize(1536, 2048), photoRgb, 118, standInRgb);
        const QString dir = root.mkdir(QStringLiteral("phone"));
        for (int i = 0; i < n; ++i)
            root.write(QStringLiteral("phone/IMG_%1.HEIC").arg(i, 4, 10, QLatin1Char('0')), heic);
        return dir;
    }

    // What the picture of each tile in view shows in a frame painted now, in the middle of its
    // part in view: 's' the stand-in, 'p' the photo, 'b' the dark box of a picture not there
    // yet, '?' anything else.
    QString frame()
    {
        QImage image(viewport()->size(), QImage::Format_RGB32);
        viewport()->render(&image);
        QString out;
        const auto [first, last] = grid().visibleRange();
        for (int i = first; i < last; ++i) {
            const QRect picture = tileUpperRect(grid().tileRect(i)).intersected(image.rect());
            if (picture.isEmpty())
                continue;
            const QColor c = image.pixelColor(picture.center());
            const char seen = near(c, QColor::fromRgb(standInRgb)) ? 's'
                : near(c, QColor::fromRgb(photoRgb))               ? 'p'
                : near(c, pictureBoxColor())                       ? 'b'
                                                                   : '?';
            out += QLatin1Char(seen);
        }
        return out;
    }

    static bool near(const QColor& a, const QColor& b)
    {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
            && std::abs(a.blue() - b.blue()) < 24;
    }
};

TEST(GalleryTilePainter, APictureSmallerThanItsTileIsScaledUpSmoothly)
{
    // Columns of black and white, drawn 10 % larger: point sampling would keep only those two.
    QImage stripes(90, 120, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x) {
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? 0xFFFFFFFF : 0xFF000000);
    }
    const QImage baked = bakeTilePicture(stripes, QSize(99, 132), 1.0);
    ASSERT_EQ(baked.size(), QSize(99, 132));
    int between = 0;
    for (int x = 0; x < baked.width(); ++x)
        between += qGray(baked.pixel(x, baked.height() / 2)) > 40 && qGray(baked.pixel(x, baked.height() / 2)) < 215;
    EXPECT_GT(between, baked.width() / 3);
}

TEST_F(GalleryGridTest, AStandInStaysUntilThePhotoReplacesItWithNoBlankFrame)
{
    if (!canEncodeHeic())
        QUILRA_SKIP_OR_FAIL_IN_CI("an HEVC encoder for libheif");
    constexpr int photos = 10;
    start();
    open(standInFolder(photos));
    // A worker per photo, so that more photos come in at once than one paint composes.
    service = std::make_unique<ImageService>(photos);
    showPane(QSize(800, 600));
    viewport()->repaint();
    ASSERT_EQ(grid().visibleRange(), std::make_pair(0, photos));

    ASSERT_TRUE(QTest::qWaitFor([&] { return grid().pendingThumbnails() == 0; }, 20000));
    EXPECT_EQ(grid().sharpeningThumbnails(), photos);
    // A paint composes at most composesPerPaint tiles: the second shows every stand-in.
    frame();
    ASSERT_EQ(frame(), QString(photos, QLatin1Char('s')));

    // Every photo's picture handed over before the next paint, the loop held meanwhile: that
    // paint composes some, and the others keep their stand-in until a later one.
    QElapsedTimer decoding;
    decoding.start();
    while (grid().sharpeningThumbnails() > 0 && decoding.elapsed() < 30000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
    }
    ASSERT_EQ(grid().sharpeningThumbnails(), 0);
    const QString handedOver = frame();
    EXPECT_EQ(handedOver.count(QLatin1Char('p')), GalleryGrid::composesPerPaint) << qPrintable(handedOver);
    EXPECT_EQ(handedOver.count(QLatin1Char('s')), photos - GalleryGrid::composesPerPaint) << qPrintable(handedOver);

    QString shown = handedOver;
    QElapsedTimer clock;
    clock.start();
    while (shown != QString(photos, QLatin1Char('p')) && clock.elapsed() < 20000) {
        QCoreApplication::processEvents();
        shown = frame();
        ASSERT_FALSE(shown.contains(QLatin1Char('b')) || shown.contains(QLatin1Char('?'))) << qPrintable(shown);
    }
    EXPECT_EQ(shown, QString(photos, QLatin1Char('p')));
}

TEST_F(GalleryGridTest, AStandInScrolledAwayBeforeItsPhotoCameIsReplacedOnceBack)
{
    if (!canEncodeHeic())
        QUILRA_SKIP_OR_FAIL_IN_CI("an HEVC encoder for libheif");
    start();
    open(standInFolder(40));
    showPane(QSize(800, 400));
    viewport()->repaint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid().pendingThumbnails() == 0; }, 20000));
    ASSERT_TRUE(frame().contains(QLatin1Char('s')));
    // Every picture in view is the photo's.
    auto sharp = [&] {
        const QString shown = frame();
        return !shown.isEmpty() && shown.count(QLatin1Char('p')) == shown.size();
    };

    // Away before the photos of the first screen are in, and back once those of the last are.
    QScrollBar* bar = grid().verticalScrollBar();
    bar->setValue(bar->maximum());
    viewport()->repaint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sharp() && service->idle(); }, 30000)) << qPrintable(frame());
    bar->setValue(0);
    viewport()->repaint();
    EXPECT_FALSE(frame().contains(QLatin1Char('b')));
    EXPECT_TRUE(QTest::qWaitFor(sharp, 30000)) << qPrintable(frame());
}

} // namespace
