// The editor as a whole, in process: real controller, real workers, a temporary home and
// JPEG files written for the test.
#include "features/workspace/workspace_fixture.h"

#include "features/workspace/filmstrip.h"
#include "features/workspace/workspace_screen.h"
#include "features/workspace/workspace_status_bar.h"
#include "support/tiff_builder.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

using namespace quilra;
using namespace quilra::test;

TEST_F(WorkspaceTest, DropAFolderFlipToTheThirdPhotoAndQuickExportIt)
{
    controller = std::make_unique<WorkspaceController>(store(), WorkspaceWorkers::production(), TimerFactory::system());
    QObject::connect(controller.get(), &WorkspaceController::changed, [this] { ++notifications; });
    ASSERT_TRUE(runUntil([this] { return notifications > 0; })) << "the watermark library was never read";

    const QString folder = dir.mkdir(QStringLiteral("shoot"));
    for (const char* name : {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg", "IMG_0004.jpg"})
        dir.write(QStringLiteral("shoot/") + QString::fromLatin1(name), makeJpeg(320, 240));

    WorkspaceScreen screen(*controller);
    screen.resize(1000, 800);
    screen.show();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder)});
    QWidget* target = screen.findChild<QWidget*>(QStringLiteral("dropTarget"));
    ASSERT_NE(target, nullptr);
    QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent dropEvent(QPointF(500, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropEvent);

    auto* strip = screen.findChild<Filmstrip*>(QStringLiteral("filmstrip"));
    auto* status = screen.findChild<WorkspaceStatusBar*>(QStringLiteral("workspaceStatusBar"));
    ASSERT_TRUE(runUntil([&] { return strip->isVisible() && strip->model()->rowCount() == 4 && !controller->busy(); }));
    EXPECT_EQ(status->text(), QStringLiteral("4 photos in editor"));
    EXPECT_EQ(strip->model()->index(2, 0).data().toString(), QStringLiteral("IMG_0003.jpg"));

    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualRect(strip->model()->index(2, 0)).center());
    ASSERT_TRUE(runUntil([&] { return controller->index() == 2 && !controller->previewImage().isNull(); }));

    auto* quickExport = screen.findChild<QToolButton*>(QStringLiteral("quickExportButton"));
    ASSERT_TRUE(quickExport->isEnabled());
    QStringList shown; // every text the status bar showed, after the screen synced
    QObject::connect(controller.get(), &WorkspaceController::changed, status, [&] {
        if (shown.isEmpty() || shown.back() != status->text())
            shown << status->text();
    });
    QTest::mouseClick(quickExport, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return status->text() == QStringLiteral("Exported 1 photo"); }))
        << qPrintable(status->text());

    const QStringList written = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    EXPECT_EQ(written.size(), 5) << qPrintable(written.join(QStringLiteral(", ")));
    QStringList exported = written;
    for (const char* name : {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg", "IMG_0004.jpg"})
        exported.removeAll(QString::fromLatin1(name));
    ASSERT_EQ(exported.size(), 1);
    EXPECT_TRUE(exported[0].startsWith(QStringLiteral("IMG_0003"))) << qPrintable(exported[0]);
    QFile file(QDir(folder).filePath(exported[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(3) == QByteArray("\xFF\xD8\xFF", 3)) << "a JPEG";
    EXPECT_FALSE(controller->error().has_value());
    EXPECT_EQ(shown,
              QStringList({QStringLiteral("Exporting…"), QStringLiteral("Saved %1 (1/1)").arg(exported[0]),
                           QStringLiteral("Exported 1 photo")}));
}
