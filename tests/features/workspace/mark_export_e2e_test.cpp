// The editor in a window, in process, from the first edit to the export: real controller,
// real workers, a temporary home and JPEG files written for the test.
#include "features/workspace/workspace_fixture.h"

#include "domain/watermark_config.h"
#include "features/workspace/tab_test_support.h"
#include "features/workspace/workspace_screen.h"
#include "features/workspace/workspace_status_bar.h"
#include "support/tiff_builder.h"
#include "widgets/adjust_segment_bar.h"
#include "widgets/segment_pill.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace quilra;
using namespace quilra::test;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file never equals the
// non-empty bytes it is compared with.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(WorkspaceTest, AdjustMaskLogoAndExportAllFromTheTabs)
{
    // Built here instead of by make(), with production workers and the system timer, and with the
    // notification counter connected by hand, so every later step runs real background work.
    controller = std::make_unique<WorkspaceController>(store(), WorkspaceWorkers::production(), TimerFactory::system());
    QObject::connect(controller.get(), &WorkspaceController::changed, [this] { ++notifications; });
    ASSERT_TRUE(runUntil([this] { return notifications > 0; })) << "the watermark library was never read";

    const QString folder = dir.mkdir(QStringLiteral("shoot"));
    QStringList sources;
    // Two 360 × 240 JPEGs in one folder; their bytes are kept to show the export leaves them
    // untouched.
    for (const char* name : {"DSC_0101.jpg", "DSC_0102.jpg"})
        sources << dir.write(QStringLiteral("shoot/") + QString::fromLatin1(name), makeJpeg(360, 240));
    const QByteArray first = readAll(sources[0]);
    const QByteArray second = readAll(sources[1]);

    WorkspaceScreen screen(*controller);
    screen.resize(1280, 820);
    screen.show();
    await(controller->openPaths(sources, 0));
    // The tools are used only once loading has finished and a preview exists.
    ASSERT_TRUE(runUntil([&] { return !controller->busy() && !controller->previewImage().isNull(); }));

    // Clicks rail cell `id` and waits for the tab named `body` to become visible. It returns the
    // last lookup, which is null if the tab never appeared.
    auto openTool = [&](int id, const char* body) -> QWidget* {
        QTest::mouseClick(screen.findChild<QWidget*>(QStringLiteral("toolRailCell%1").arg(id)), Qt::LeftButton);
        QWidget* tab = nullptr;
        runUntil([&] {
            tab = screen.findChild<QWidget*>(QString::fromLatin1(body));
            return tab && tab->isVisible();
        });
        return tab;
    };

    QWidget* adjust = openTool(1, "adjustTab");
    ASSERT_NE(adjust, nullptr);
    tapSlider(adjust->findChild<AdjustSlider*>(QStringLiteral("adjustExposure")), 0.5);
    ASSERT_TRUE(runUntil([&] { return std::abs(controller->adjust().exposure - 0.5) < 0.02; }));
    // Pill 5 of the segment bar brings up the add-radial-mask button, which is waited for before
    // it is clicked.
    QTest::mouseClick(adjust->findChild<AdjustSegmentBar*>()->pill(5), Qt::LeftButton);
    auto* addRadial = adjust->findChild<QPushButton*>(QStringLiteral("addRadialMask"));
    ASSERT_TRUE(runUntil([&] { return addRadial->isVisible(); }));
    QTest::mouseClick(addRadial, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return controller->adjust().masks.size() == 1; }));
    EXPECT_EQ(controller->adjust().masks.front().kind, LocalMaskKind::radial);

    QWidget* mark = openTool(4, "watermarkTab");
    ASSERT_NE(mark, nullptr);
    // The Studio chip must both select the bundled source and load its image.
    QTest::mouseClick(mark->findChild<QWidget*>(QStringLiteral("watermarkChipStudio")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] {
        return controller->watermark().source == WatermarkSource::bundled && !controller->watermarkImage().isNull();
    }));

    QWidget* exporting = openTool(5, "exportTab");
    ASSERT_NE(exporting, nullptr);
    auto* status = screen.findChild<WorkspaceStatusBar*>(QStringLiteral("workspaceStatusBar"));
    auto* busyBar = screen.findChild<QWidget*>(QStringLiteral("workspaceBusyBar"));
    QStringList shown; // every text the status bar showed, after the screen synced
    bool busyBarRan = false;
    QObject::connect(controller.get(), &WorkspaceController::changed, status, [&] {
        // A text is recorded only when it differs from the last one, so repeated notifications
        // with the same status count once. busyBarRan stays true once the bar has been seen while
        // busy.
        if (shown.isEmpty() || shown.back() != status->text())
            shown << status->text();
        busyBarRan = busyBarRan || (controller->busy() && busyBar->isVisible());
    });
    auto* exportAll = exporting->findChild<QPushButton*>(QStringLiteral("exportAll"));
    ASSERT_TRUE(exportAll->isEnabled());
    QTest::mouseClick(exportAll, Qt::LeftButton);
    // Real workers compose both photos, hence the 20 s limit.
    ASSERT_TRUE(runUntil([&] { return !controller->busy() && status->text() == QStringLiteral("Exported 2 photos"); },
                         std::chrono::seconds(20)))
        << qPrintable(status->text());
    EXPECT_FALSE(controller->error().has_value());
    EXPECT_TRUE(busyBarRan) << "the busy line ran during the export";
    EXPECT_FALSE(busyBar->isVisible());

    // Sorted by name, with the two sources removed, the listing holds only the exports. They land
    // in the photos' own folder and start with their source's base name.
    QStringList exported = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    exported.removeAll(QStringLiteral("DSC_0101.jpg"));
    exported.removeAll(QStringLiteral("DSC_0102.jpg"));
    ASSERT_EQ(exported.size(), 2) << qPrintable(exported.join(QStringLiteral(", ")));
    EXPECT_TRUE(exported[0].startsWith(QStringLiteral("DSC_0101"))) << qPrintable(exported[0]);
    EXPECT_TRUE(exported[1].startsWith(QStringLiteral("DSC_0102"))) << qPrintable(exported[1]);
    for (const QString& name : exported) {
        const QByteArray bytes = readAll(QDir(folder).filePath(name));
        EXPECT_TRUE(bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3))) << qPrintable(name) << " is a JPEG";
    }
    EXPECT_EQ(readAll(sources[0]), first) << "the sources are never changed";
    EXPECT_EQ(readAll(sources[1]), second) << "the sources are never changed";
    // The whole sequence with no repeats: the start, one save per photo with its count, then the
    // total.
    EXPECT_EQ(shown,
              QStringList({QStringLiteral("Exporting…"), QStringLiteral("Saved %1 (1/2)").arg(exported[0]),
                           QStringLiteral("Saved %1 (2/2)").arg(exported[1]), QStringLiteral("Exported 2 photos")}));
}
