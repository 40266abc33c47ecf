/*
 * Tests LibraryFullscreenViewer over entries whose paths do not exist, with an ImageService and a
 * FakeExif whose reads stay pending until the test answers them. ViewerTest builds the viewer with
 * callbacks that record edited and menu paths, and drives it with hand-made key, wheel, mouse and
 * pinch events. It then reads the result through the viewer's accessors and through child widgets
 * found by object name. The tests cover paging limits, zoom steps and clamps, panning, keys,
 * hidden bars and Escape, the width the fields pane needs, and late or failed EXIF reads.
 */
#include "features/library/fullscreen_viewer.h"
#include "features/library/image_service.h"
#include "features/library/viewable_image.h"
#include "features/library/viewer_exif_pane.h"

#include "app/theme.h"

#include "support/await.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QKeyEvent>
#include <QLabel>
#include <QPointingDevice>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quilra {
namespace {

// This adapts a QFuture to the QCoro::Task that the viewer's EXIF read function returns.
QCoro::Task<ExifData> awaitExif(QFuture<ExifData> future)
{
    co_return co_await future;
}

// EXIF reads that the test answers later, one promise per read.
class FakeExif {
public:
    // Any read still pending is finished with empty data, so no promise is left unfinished once
    // the fake goes. Since exif is declared before viewer, the viewer is destroyed first.
    ~FakeExif()
    {
        for (auto& read : reads)
            if (!read.promise->future().isFinished())
                answer(read, {});
    }
    LibraryFullscreenViewer::ExifReadFn reader()
    {
        // Each call starts a promise and records it with its path, so reads holds the requests in
        // the order the viewer made them.
        return [this](QString path) {
            auto promise = std::make_shared<QPromise<ExifData>>();
            promise->start();
            reads.push_back({path, promise});
            return awaitExif(promise->future());
        };
    }
    struct Read {
        QString path;
        std::shared_ptr<QPromise<ExifData>> promise;
    };
    // Here i is the position in request order, for example 0 for the read made when the viewer
    // opened.
    void answer(int i, ExifData data) { answer(reads.at(size_t(i)), std::move(data)); }
    std::vector<Read> reads;

private:
    // The result must be added before finish, or the finished future would carry no value.
    static void answer(Read& read, ExifData data)
    {
        read.promise->addResult(std::move(data));
        read.promise->finish();
    }
};

std::vector<GalleryEntry> entries(int n)
{
    std::vector<GalleryEntry> list;
    for (int i = 0; i < n; ++i) {
        GalleryEntry e;
        e.name = QStringLiteral("IMG_%1.JPG").arg(i + 1);
        // The paths point into a folder that does not exist, so no picture loads and the tests see
        // only the viewer's own controls and state.
        e.path = QStringLiteral("/nonexistent/quilra/") + e.name;
        list.push_back(e);
    }
    return list;
}

ExifData cameraOnly(const char* camera)
{
    ExifData data;
    data.camera = QString::fromUtf8(camera);
    return data;
}

class ViewerTest : public ::testing::Test {
protected:
    void open(int count, int start, QSize size = {1366, 860})
    {
        // Assigning a new viewer deletes the previous one, so a test may call open again, as
        // PagingStopsAtTheEnds does once per case.
        viewer = std::make_unique<LibraryFullscreenViewer>(
            entries(count), start, [this](const QString& path) { edited.push_back(path); },
            [this](const GalleryEntry& e, QPoint) { menus.push_back(e.path); }, nullptr, exif.reader(), &service);
        viewer->resize(size);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    }

    template<typename T = QAbstractButton>
    T* child(const char* name)
    {
        // A missing name is reported by the EXPECT but still returned as nullptr.
        T* w = viewer->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString percent() { return child<QPushButton>("viewerPercent")->text(); }
    void key(int k, bool repeat = false)
    {
        // Only a press is sent, without a release; the repeat flag imitates autorepeat.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(viewer.get(), &press);
    }
    void settle()
    {
        // This waits until the slide between pages has ended.
        ASSERT_TRUE(test::runUntil([&] { return !viewer->isSliding(); }));
    }
    void wheel(int angleY, QPointF at)
    {
        QWidget* area = viewer->pageArea();
        // angleY is the vertical angle delta, where 120 is one wheel notch.
        QWheelEvent e(at, area->mapToGlobal(at), QPoint(), QPoint(0, angleY), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(area, &e);
    }
    // This maps a widget point back into picture coordinates through the inverse view transform.
    // Zooming about a point must leave this mapping unchanged for that point.
    QPointF pictureUnder(QPointF at) { return viewer->viewTransform().inverted().map(at); }

    ImageService service{1};
    FakeExif exif;
    std::vector<QString> edited;
    std::vector<QString> menus;
    std::unique_ptr<LibraryFullscreenViewer> viewer;
};

TEST_F(ViewerTest, PagingStopsAtTheEnds)
{
    const struct {
        int start;
        int key;
        const char* disabled;
        const char* enabled;
        const char* counter;
    } cases[] = {
        {0, Qt::Key_Left, "viewerPrevious", "viewerNext", "1 / 4"},
        {3, Qt::Key_Right, "viewerNext", "viewerPrevious", "4 / 4"},
        {9, Qt::Key_Right, "viewerNext", "viewerPrevious", "4 / 4"}, // clamped to the last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        open(4, c.start);
        EXPECT_FALSE(child(c.disabled)->isEnabled());
        EXPECT_TRUE(child(c.enabled)->isEnabled());
        EXPECT_EQ(child<QLabel>("viewerCounter")->text(), QString::fromUtf8(c.counter));
        const int index = viewer->index();
        key(c.key);
        settle();
        // A key at either end leaves the index unchanged and starts no slide.
        EXPECT_EQ(viewer->index(), index);
        EXPECT_FALSE(viewer->isSliding());
    }
}

TEST_F(ViewerTest, PagingSlidesToTheNeighbourAndReadsItsFields)
{
    open(5, 1);
    key(Qt::Key_Right);
    EXPECT_TRUE(viewer->isSliding());
    settle();
    EXPECT_EQ(viewer->index(), 2);
    EXPECT_EQ(child<QLabel>("viewerCounter")->text(), QStringLiteral("3 / 5"));
    EXPECT_EQ(viewer->currentImage()->path(), QStringLiteral("/nonexistent/quilra/IMG_3.JPG"));
    EXPECT_FALSE(viewer->currentImage()->options().preview);
    QTest::mouseClick(child("viewerPrevious"), Qt::LeftButton);
    settle();
    EXPECT_EQ(viewer->index(), 1);
    // Each visit reads again: first image 2 on opening, then image 3 after moving right, then
    // image 2 once more on the way back.
    ASSERT_EQ(exif.reads.size(), 3u);
    EXPECT_EQ(exif.reads[2].path, QStringLiteral("/nonexistent/quilra/IMG_2.JPG"));
}

TEST_F(ViewerTest, WhileZoomedTheArrowsAndPagingAreOff)
{
    open(5, 2);
    QWidget* area = viewer->pageArea();
    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(400, 300));
    ASSERT_NEAR(viewer->scale(), 2.5, 1e-9);
    EXPECT_EQ(percent(), QStringLiteral("250%"));
    EXPECT_FALSE(child("viewerPrevious")->isEnabled());
    EXPECT_FALSE(child("viewerNext")->isEnabled());
    // While zoomed, the arrow keys, a click on Next and a horizontal drag from 600 to 200 must all
    // leave the page where it is.
    for (int k : {Qt::Key_Left, Qt::Key_Right})
        key(k);
    QTest::mouseClick(child("viewerNext"), Qt::LeftButton);
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(600, 300));
    QTest::mouseMove(area, QPoint(200, 320));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(200, 320));
    settle();
    EXPECT_EQ(viewer->index(), 2);
    EXPECT_TRUE(viewer->zoomed());

    // The percent button returns to 100%, and it is disabled at that scale.
    QTest::mouseClick(child("viewerPercent"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(viewer->scale(), 1.0);
    EXPECT_EQ(percent(), QStringLiteral("100%"));
    EXPECT_FALSE(child("viewerPercent")->isEnabled());
    EXPECT_TRUE(child("viewerNext")->isEnabled());
}

TEST_F(ViewerTest, ZoomInStepsByAQuarterUpTo800)
{
    open(2, 0);
    QAbstractButton* in = child("viewerZoomIn");
    // Each step multiplies by 1.25, and the display rounds to the nearest percent. For example,
    // 1.25³ ≈ 1.953 shows "195%" and 1.25⁷ ≈ 4.768 shows "477%". The tenth step, about 9.31, is
    // capped at 800%.
    const char* expected[] = {"125%", "156%", "195%", "244%", "305%", "381%", "477%", "596%", "745%", "800%"};
    for (const char* text : expected) {
        ASSERT_TRUE(in->isEnabled()) << text;
        QTest::mouseClick(in, Qt::LeftButton);
        EXPECT_EQ(percent(), QString::fromUtf8(text));
    }
    EXPECT_FALSE(in->isEnabled());
    // At the cap the plus key changes nothing.
    key(Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(viewer->scale(), 8.0);
}

TEST_F(ViewerTest, PanningMovesThePictureAndLeavesTheRestAlone)
{
    open(3, 1);
    // The first read is answered so the pane has a row before panning starts.
    exif.answer(0, cameraOnly("Canon EOS 40D"));
    ASSERT_TRUE(test::runUntil([&] { return !viewer->exifLoading(); }));
    key(Qt::Key_Plus);
    key(Qt::Key_Plus);
    ASSERT_TRUE(viewer->zoomed());
    auto* fields = child<QToolButton>("viewerFields");
    auto* name = child<QLabel>("viewerName");
    // The icon's cacheKey changes whenever a new icon is set, so it shows whether panning replaced
    // the icon.
    const qint64 icon = fields->icon().cacheKey();
    const QString nameText = name->text();
    const QTransform before = viewer->viewTransform();

    QWidget* area = viewer->pageArea();
    const QPoint from = area->rect().center();
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(area, from + QPoint(-12 * step, -6 * step));
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, from + QPoint(-60, -30));
    EXPECT_NE(viewer->viewTransform(), before);
    // The fields button keeps its icon (a new one would be made on each move) and the
    // rows stay as they were read.
    EXPECT_EQ(fields->icon().cacheKey(), icon);
    EXPECT_EQ(name->text(), nameText);
    ASSERT_EQ(viewer->exifPane()->rows().size(), 1u);

    // Toggling the fields does change the icon.
    key(Qt::Key_I);
    EXPECT_NE(fields->icon().cacheKey(), icon);
}

TEST_F(ViewerTest, TheDisabledPercentShowsItsTextWithoutAnOutline)
{
    const QString previous = qApp->styleSheet();
    // The dark theme is applied for the grab and restored right after it, before the pixel checks.
    qApp->setStyleSheet(QuilraTheme::dark().styleSheet);
    open(2, 0);
    auto* button = child<QPushButton>("viewerPercent");
    ASSERT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("100%"));
    const QImage shown = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    qApp->setStyleSheet(previous);
    // Pixels brighter than gray 60 count as text, and more than 20 of them mean the label was
    // drawn.
    int lit = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            lit += qGray(shown.pixel(x, y)) > 60;
    EXPECT_GT(lit, 20) << "the text is drawn";
    // No box: the edges are the bar's black.
    for (const QPoint edge : {QPoint(0, shown.height() / 2), QPoint(shown.width() - 1, shown.height() / 2),
                              QPoint(shown.width() / 2, 0), QPoint(shown.width() / 2, shown.height() - 1)})
        EXPECT_LT(qGray(shown.pixel(edge)), 20) << edge.x() << "," << edge.y();
}

TEST_F(ViewerTest, ZoomOutFrom110StopsAt100)
{
    open(2, 0);
    QWidget* area = viewer->pageArea();
    // A pinch of 0.1 takes the scale from 1.0 to 1.1. Zooming out from there would give 1.1 / 1.25
    // = 0.88, which is clamped to 1.0, and then the zoom-out button is disabled.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(300, 200),
                              QPointF(300, 200), area->mapToGlobal(QPointF(300, 200)), 0.1, QPointF());
    QApplication::sendEvent(area, &pinch);
    ASSERT_NEAR(viewer->scale(), 1.1, 1e-9);
    QAbstractButton* out = child("viewerZoomOut");
    ASSERT_TRUE(out->isEnabled());
    QTest::mouseClick(out, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(viewer->scale(), 1.0);
    EXPECT_FALSE(out->isEnabled());
}

TEST_F(ViewerTest, DoubleClickZoomsTo250AboutThePointAndBack)
{
    open(3, 1);
    QWidget* area = viewer->pageArea();
    const QPoint at(300, 220);
    const QPointF before = pictureUnder(at);
    QTest::mouseDClick(area, Qt::LeftButton, {}, at);
    EXPECT_NEAR(viewer->scale(), 2.5, 1e-9);
    EXPECT_NEAR(pictureUnder(at).x(), before.x(), 1e-6);
    EXPECT_NEAR(pictureUnder(at).y(), before.y(), 1e-6);
    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_DOUBLE_EQ(viewer->scale(), 1.0);
}

TEST_F(ViewerTest, TheWheelZoomsAboutThePointerWithinTheLimits)
{
    open(2, 0);
    // A downward notch at 100% would go below the minimum, so the scale stays at 1.0.
    wheel(-120, {250, 200}); // downward at 100 %: clamped, nothing changes
    EXPECT_DOUBLE_EQ(viewer->scale(), 1.0);
    const QPointF at(250, 200);
    const QPointF before = pictureUnder(at);
    wheel(120, at);
    EXPECT_NEAR(viewer->scale(), 1.25, 1e-9);
    EXPECT_NEAR(pictureUnder(at).x(), before.x(), 1e-6);
    EXPECT_NEAR(pictureUnder(at).y(), before.y(), 1e-6);
    // Twenty notches more than reach the 8.0 cap, and one notch back gives 8 / 1.25 = 6.4.
    for (int i = 0; i < 20; ++i)
        wheel(120, at);
    EXPECT_DOUBLE_EQ(viewer->scale(), 8.0);
    wheel(-120, at);
    EXPECT_NEAR(viewer->scale(), 6.4, 1e-9);
}

TEST_F(ViewerTest, KeysActOnKeyDownOnlyAndRepeatsAreIgnored)
{
    open(3, 1);
    key(Qt::Key_Plus);
    // The three repeats are ignored, so only the first press counts and the scale shows "125%".
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Plus, true);
    EXPECT_EQ(percent(), QStringLiteral("125%"));
    const struct {
        int key;
        double scale;
    } zoomKeys[] = {{Qt::Key_Equal, 1.5625}, {Qt::Key_Minus, 1.25}, {Qt::Key_0, 1.0}};
    for (const auto& c : zoomKeys) {
        key(c.key);
        EXPECT_NEAR(viewer->scale(), c.scale, 1e-9) << c.key;
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_I, Qt::NoModifier);
    QApplication::sendEvent(viewer.get(), &release);
    EXPECT_TRUE(viewer->fieldsVisible());
    key(Qt::Key_I);
    EXPECT_FALSE(viewer->fieldsVisible());
    key(Qt::Key_H);
    EXPECT_FALSE(viewer->chromeVisible());
}

TEST_F(ViewerTest, EscapeShowsHiddenBarsThenCloses)
{
    open(3, 0);
    QSignalSpy closed(viewer.get(), &LibraryFullscreenViewer::closeRequested);
    // The tools button hides the bars and leaves the show-tools button visible. The first Escape
    // brings the bars back without asking to close; only the second emits closeRequested.
    QTest::mouseClick(child("viewerTools"), Qt::LeftButton);
    EXPECT_FALSE(viewer->chromeVisible());
    EXPECT_FALSE(child("viewerShowTools")->isHidden());
    EXPECT_TRUE(child<QWidget>("viewerTopBar")->isHidden());
    key(Qt::Key_Escape);
    EXPECT_TRUE(viewer->chromeVisible());
    EXPECT_EQ(closed.count(), 0);
    key(Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(ViewerTest, TheFieldsPaneNeedsAWindowOf900)
{
    // Below 900 pixels wide the pane stays hidden even while the fields are toggled on. The
    // tooltip follows whether the pane is shown, and widening to 900 shows the pane. H hides the
    // pane again.
    open(3, 0, {899, 700});
    EXPECT_FALSE(viewer->exifPaneShown());
    key(Qt::Key_I);
    EXPECT_FALSE(viewer->fieldsVisible());
    EXPECT_EQ(child("viewerFields")->toolTip(), QStringLiteral("Show fields (I)"));
    key(Qt::Key_I);
    EXPECT_TRUE(viewer->fieldsVisible());
    EXPECT_FALSE(viewer->exifPaneShown());
    viewer->resize(900, 700);
    EXPECT_TRUE(viewer->exifPaneShown());
    EXPECT_EQ(child("viewerFields")->toolTip(), QStringLiteral("Hide fields (I)"));
    key(Qt::Key_H);
    EXPECT_FALSE(viewer->exifPaneShown());
}

TEST_F(ViewerTest, ASlowReadOfAnEarlierImageNeverShows)
{
    open(5, 2);
    ASSERT_EQ(exif.reads.size(), 1u);
    key(Qt::Key_Right);
    settle();
    ASSERT_EQ(exif.reads.size(), 2u);
    // Answering read 0, the one for image 3, after moving on to image 4 must change nothing: the
    // viewer is still loading and holds no data.
    exif.answer(0, cameraOnly("Camera of image 3"));
    test::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(viewer->exifLoading());
    EXPECT_FALSE(viewer->exifData().has_value());
    exif.answer(1, cameraOnly("Camera of image 4"));
    ASSERT_TRUE(test::runUntil([&] { return !viewer->exifLoading(); }));
    ASSERT_EQ(viewer->exifPane()->rows().size(), 1u);
    EXPECT_EQ(viewer->exifPane()->rows()[0].second, QStringLiteral("Camera of image 4"));
}

TEST_F(ViewerTest, AFailedReadListsNoFieldsAndAReadAfterClosingIsDropped)
{
    open(2, 0);
    // The first read fails with an exception, which must leave the empty-fields label visible.
    exif.reads[0].promise->setException(std::make_exception_ptr(std::runtime_error("unreadable")));
    exif.reads[0].promise->finish();
    ASSERT_TRUE(test::runUntil([&] { return !viewer->exifLoading(); }));
    EXPECT_TRUE(child<QLabel>("viewerExifEmpty")->isVisibleTo(viewer.get()));

    key(Qt::Key_Right);
    settle();
    // After Escape, the late answer to read 1 is dropped, so the viewer stays in its loading
    // state.
    key(Qt::Key_Escape);
    exif.answer(1, cameraOnly("late"));
    test::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(viewer->exifLoading());
}

TEST_F(ViewerTest, EditAndTheSecondaryClickHandOverTheCurrentImage)
{
    open(3, 1);
    QTest::mouseClick(child("viewerEdit"), Qt::LeftButton);
    // The right-click passes the current entry to the menu callback, the same entry that Edit
    // handed over (index 1, IMG_2).
    QTest::mouseClick(viewer->pageArea(), Qt::RightButton, {}, QPoint(50, 50));
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], QStringLiteral("/nonexistent/quilra/IMG_2.JPG"));
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], edited[0]);
}

TEST(ViewerExifRows, BlankValuesAreSkippedOthersKeptAsStored)
{
    ExifData data;
    // The blank camera and the null shutter drop out. The lens is kept with its spaces, and the
    // rows follow the order of lens then ISO.
    data.camera = QStringLiteral("   ");
    data.lens = QStringLiteral("  35mm F1.8 ");
    data.iso = QStringLiteral("200");
    data.shutter = QString();
    const std::vector<ExifRow> rows = viewerExifRows(data);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].second, QStringLiteral("  35mm F1.8 "));
    EXPECT_EQ(rows[1].second, QStringLiteral("200"));
    EXPECT_TRUE(viewerExifRows(ExifData()).empty());
}

} // namespace
} // namespace quilra
