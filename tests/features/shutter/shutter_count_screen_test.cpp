/*
 * Checks the shutter-count screen: which dropped or picked file it reads, the texts of results and
 * errors, that only the newest read counts, and the header layout by width. The fixture replaces
 * the screen's two readers, one by path and one by bytes and name. Both record what they were
 * asked and return a copy of a canned result. The path reader can wait on a per-path gate or fail
 * with a set message. A chooser override is installed for the fixture's lifetime, and the last
 * test runs the real readers on fixture files.
 */
#include "features/shutter/shutter_count_screen.h"

#include "features/shutter/shutter_views.h"
#include "platform/async/worker_pool.h"
#include "platform/desktop/file_chooser.h"
#include "support/await.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"
#include "support/override_scope.h"
#include "support/environment.h"
#include "widgets/notice_host.h"

#include <QCoro/QCoroFuture>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace quilra;
using namespace quilra::test;
using namespace std::chrono_literals;

namespace {

// Drops local files on the page's drop region as a file manager would.
void dropOn(QWidget& screen, const QStringList& paths)
{
    // The region is the last child that accepts drops. The drag-enter event goes first, as in a
    // real drag, so the region can accept before the drop arrives. ASSERT_NE leaves this helper
    // early if no region exists.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QWidget* region = nullptr;
    for (QWidget* w : screen.findChildren<QWidget*>())
        if (w->acceptDrops())
            region = w;
    ASSERT_NE(region, nullptr);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(region, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(region, &drop);
}

// Hands back the configured files, or fails with failWith. The throw happens inside the coroutine,
// so the exception reaches whoever awaits the task. Choosing a folder always gives no folder.
class PickedChooser final : public FileChooser {
public:
    QList<QUrl> files;
    const char* failWith = nullptr;
    QCoro::Task<QList<QUrl>> chooseFiles(QString, QStringList, bool) override
    {
        if (failWith)
            throw std::runtime_error(failWith);
        co_return QList<QUrl>(files);
    }
    QCoro::Task<std::optional<QString>> chooseFolder() override { co_return std::nullopt; }
};

class ShutterScreenTest : public ::testing::Test {
protected:
    ShutterScreenTest()
    {
        screen.resize(1000, 700);
        screen.setReaders(
            [this](QString path) -> QCoro::Task<ShutterCountResult> {
                readPaths << path;
                // count() is checked first so that looking up an ungated path does not insert a
                // null entry with operator[].
                if (QPromise<void>* gate = gates.count(path) ? gates[path] : nullptr) {
                    // A future, not QTimer::timeout: QCoro's signal awaiter binds that signal's
                    // private-tag argument to a null reference.
                    QFuture<void> opened = gate->future();
                    co_await opened;
                }
                // failWith and canned are read only after the gate opens, so changing them while a
                // read is held changes what that read ends with.
                if (failWith)
                    throw std::runtime_error(failWith);
                ShutterCountResult r = canned;
                r.path = path;
                // The file name is the text after the last slash, so /p/fast.jpg gives fast.jpg.
                r.fileName = path.section(QLatin1Char('/'), -1);
                co_return r;
            },
            [this](QByteArray bytes, QString name) -> QCoro::Task<ShutterCountResult> {
                readNames << name;
                ShutterCountResult r = canned;
                r.fileName = name;
                r.path.reset();
                // Preview bytes are set only when the data begins with the two-byte prefix checked
                // here.
                if (bytes.startsWith("\xFF\xD8"))
                    r.previewBytes = bytes;
                co_return r;
            });
        // The screen is shown so isVisible-based checks see its children.
        screen.show();
    }
    ~ShutterScreenTest() override
    {
        // A thumbnail still decoding on the worker pool must not outlive the test's application.
        workerPool().waitForDone();
        // A short spin lets queued events run before the screen is destroyed.
        spinFor(10ms);
    }

    void drop(const QStringList& paths) { dropOn(screen, paths); }

    // Waits up to three seconds for the screen to stop being busy, and records a failure if it
    // does not.
    void settle() { EXPECT_TRUE(runUntil([&] { return !screen.busy(); }, 3000ms)); }

    QString text(const char* objectName)
    {
        auto* label = screen.findChild<QLabel*>(QString::fromLatin1(objectName));
        // A missing label yields a marker text, so the comparison fails visibly instead of
        // dereferencing null.
        return label ? label->text() : QStringLiteral("<missing>");
    }
    bool shown(const char* objectName)
    {
        auto* w = screen.findChild<QWidget*>(QString::fromLatin1(objectName));
        // isVisible also needs every ancestor to be visible, so a child of a hidden part reads as
        // not shown.
        return w != nullptr && w->isVisible();
    }

    PickedChooser chooser;
    // Declared after chooser and before screen: the override is in place for the screen's whole
    // life and is removed before the chooser goes.
    test::OverrideScope<FileChooser*> installedChooser{&FileChooser::setOverride, &chooser};
    ShutterCountScreen screen;
    ShutterCountResult canned;
    QStringList readPaths;
    QStringList readNames;
    // Raw pointers to promises that the test body owns on its stack.
    std::map<QString, QPromise<void>*> gates;
    const char* failWith = nullptr;
    TempDir dir;
};

} // namespace

// Only the first image file of a drop is read, whatever its case. Files that are not images, and a
// folder, are skipped. A drop with no image reads nothing.
TEST_F(ShutterScreenTest, ADropReadsTheFirstImageFileOnly)
{
    const struct {
        QStringList dropped;
        QStringList read;
    } cases[] = {
        {{QStringLiteral("/p/notes.txt"), QStringLiteral("/p/DSC_1.NEF")}, {QStringLiteral("/p/DSC_1.NEF")}},
        {{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")}, {QStringLiteral("/p/a.jpg")}},
        {{QStringLiteral("/p/scan.TIF"), QStringLiteral("/p/a.jpg")}, {QStringLiteral("/p/scan.TIF")}},
        {{QStringLiteral("/p/folder"), QStringLiteral("/p/readme.md")}, {}},
    };
    for (const auto& c : cases) {
        // Cleared for each case, since the fixture's record spans all cases.
        readPaths.clear();
        drop(c.dropped);
        settle();
        EXPECT_EQ(readPaths, c.read) << qPrintable(c.dropped.join(QLatin1Char(',')));
    }
}

TEST_F(ShutterScreenTest, PickingSeveralFilesReadsTheFirst)
{
    QList<QUrl> urls;
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) {
        const QString path = dir.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        urls << QUrl::fromLocalFile(path);
    }
    chooser.files = urls;
    // Picking three files through the open button reads only the first.
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("shutterOpen")), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return !readPaths.isEmpty() && !screen.busy(); }, 3000ms));
    EXPECT_EQ(readPaths, QStringList{urls[0].toLocalFile()});
}

// The picker's failure is not lost in a log: the window shows it as a notice.
TEST_F(ShutterScreenTest, AFailingPickerIsShownAsANotice)
{
    chooser.failWith = "the file portal is gone";
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("shutterOpen")), Qt::LeftButton);
    QPointer<NoticeHost> notices = NoticeHost::of(&screen);
    ASSERT_TRUE(notices);
    EXPECT_TRUE(runUntil([&] { return !notices->currentText().isEmpty(); }));
    // The exception text is shown after the prefix "Could not open the photo: ". The screen is no
    // longer busy and can be opened again.
    EXPECT_EQ(notices->currentText(), QStringLiteral("Could not open the photo: the file portal is gone"));
    EXPECT_FALSE(screen.busy());
    EXPECT_TRUE(screen.findChild<QPushButton*>(QStringLiteral("shutterOpen"))->isEnabled());
}

TEST_F(ShutterScreenTest, ResultTexts)
{
    const struct {
        std::optional<std::int64_t> count;
        std::optional<QString> camera;
        const char* countText;
        const char* caption;
        const char* cameraText;
    } cases[] = {
        {std::nullopt, std::nullopt, "—", "not found in this file", "—"},
        {1, QStringLiteral("NIKON D70"), "1", "actuations", "NIKON D70"},
        {3619, QStringLiteral("NIKON D750"), "3619", "actuations", "NIKON D750"},
    };
    for (const auto& c : cases) {
        // canned is reset for each case so fields set by one case do not leak into the next.
        canned = {};
        canned.count = c.count;
        // The source is set only with a count, so a result without a count shows a dash for the
        // source as well.
        canned.source = c.count ? std::optional<QString>(QStringLiteral("MakerNote ShutterCount")) : std::nullopt;
        canned.camera = c.camera;
        canned.note = QStringLiteral("A note.");
        drop({QStringLiteral("/p/DSC.jpg")});
        settle();
        EXPECT_EQ(text("shutterCount"), QString::fromUtf8(c.countText));
        EXPECT_EQ(text("shutterCountCaption"), QString::fromUtf8(c.caption));
        EXPECT_EQ(text("shutterCamera"), QString::fromUtf8(c.cameraText));
        // canned has no date, so the date always shows a dash.
        EXPECT_EQ(text("shutterDate"), QStringLiteral("—"));
        EXPECT_EQ(text("shutterSource"), c.count ? QStringLiteral("MakerNote ShutterCount") : QStringLiteral("—"));
        EXPECT_EQ(text("shutterNote"), QStringLiteral("A note."));
        // The folder text is the directory of the dropped path.
        EXPECT_EQ(text("shutterFolder"), QStringLiteral("/p"));
    }
}

// A result with a file name but no path hides the folder label. After 100 ms the thumbnail still
// has no picture.
TEST(ShutterResultViewTest, AFileKnownOnlyByItsBytesShowsNoFolderAndThePlaceholder)
{
    ShutterResultView view([] {});
    view.resize(800, 600);
    view.show();
    ShutterCountResult result;
    result.fileName = QStringLiteral("shot.heic");
    result.note = QStringLiteral("n");
    view.sync(result, std::nullopt, true);
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("shutterFolder"))->isVisible());
    spinFor(100ms);
    EXPECT_FALSE(view.findChild<ShutterThumb*>()->hasPicture());
}

TEST_F(ShutterScreenTest, AFailedReadShowsItsTextUnderTheEmptyStateAndEnablesOpenAgain)
{
    // A failed read leaves no result. The failure text appears under the empty heading with the
    // "Could not read file: " prefix, and both open buttons are enabled.
    failWith = "Permission denied";
    drop({QStringLiteral("/p/DSC.jpg")});
    settle();
    EXPECT_FALSE(screen.result().has_value());
    EXPECT_TRUE(shown("shutterEmptyHeading"));
    EXPECT_TRUE(shown("shutterEmptyError"));
    EXPECT_EQ(text("shutterEmptyError"), QStringLiteral("Could not read file: Permission denied"));
    EXPECT_TRUE(screen.findChild<QPushButton*>(QStringLiteral("shutterOpen"))->isEnabled());
    EXPECT_TRUE(screen.findChild<QPushButton*>(QStringLiteral("shutterEmptyOpen"))->isEnabled());
}

TEST_F(ShutterScreenTest, OnlyTheLatestReadSetsResultAndBusy)
{
    // The promises are started so their futures stay unfinished until finish() is called.
    QPromise<void> slow;
    slow.start();
    QPromise<void> fast;
    fast.start();
    gates[QStringLiteral("/p/slow.jpg")] = &slow;
    gates[QStringLiteral("/p/fast.jpg")] = &fast;
    canned.count = 10;
    drop({QStringLiteral("/p/slow.jpg")});
    drop({QStringLiteral("/p/fast.jpg")});
    // Both reads are held at their gates, so the screen is busy.
    EXPECT_TRUE(screen.busy());
    fast.finish();
    EXPECT_TRUE(runUntil([&] { return !screen.busy(); }, 2000ms));
    ASSERT_TRUE(screen.result().has_value());
    EXPECT_EQ(screen.result()->fileName, QStringLiteral("fast.jpg"));
    // Set before the slow read resumes, so that read ends by throwing. Neither its error nor its
    // result replaces the newer fast result.
    failWith = "late failure";
    slow.finish();
    spinFor(50ms);
    ASSERT_TRUE(screen.result().has_value());
    EXPECT_EQ(screen.result()->fileName, QStringLiteral("fast.jpg"));
    EXPECT_FALSE(screen.error().has_value());
    EXPECT_FALSE(screen.busy());
}

// The cases are inner width plus 24. 543 leaves 519 inside, which gives two rows and shows the
// help. 544 leaves 520, which fits one row.
TEST_F(ShutterScreenTest, TheHeaderBreaksIntoTwoRowsBelow520Inside)
{
    const struct {
        int width;
        bool oneRow;
    } cases[] = {{519 + 24, false}, {520 + 24, true}, {1000, true}, {400, false}};
    for (const auto& c : cases) {
        screen.resize(c.width, 700);
        // A short spin lets the resize and relayout take effect before the header is checked.
        spinFor(20ms);
        EXPECT_EQ(screen.headerIsOneRow(), c.oneRow) << c.width;
        EXPECT_EQ(shown("shutterHelp"), !c.oneRow) << c.width;
    }
}

// No readers are replaced here, so the screen reads real fixture files. A missing fixture skips
// the case, or fails it in CI.
TEST(ShutterScreenFixtures, TheNikonFixturesGiveTheirCounts)
{
    const struct {
        const char* fixture;
        std::int64_t count;
    } cases[] = {{"metadata-only/Nikon.nef", 3619}, {"metadata-only/NikonD70.jpg", 526}};
    for (const auto& c : cases) {
        const QString path = fixturePath(QString::fromLatin1(c.fixture));
        if (path.isEmpty())
            QUILRA_SKIP_OR_FAIL_IN_CI(std::string("fixture ") + c.fixture + " is not available");
        ShutterCountScreen screen;
        screen.resize(1000, 700);
        screen.show();
        dropOn(screen, {path});
        EXPECT_TRUE(runUntil([&] { return !screen.busy(); }, 10000ms));
        EXPECT_FALSE(screen.error().has_value()) << qPrintable(screen.error().value_or(QString()));
        ASSERT_TRUE(screen.result().has_value());
        EXPECT_EQ(screen.result()->count, c.count) << c.fixture;
        EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("shutterCount"))->text(), QString::number(c.count));
        workerPool().waitForDone();
        spinFor(10ms);
    }
}
