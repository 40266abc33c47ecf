/*
 * These tests wrap a label in a drop target and send it synthetic drag-enter, drag-move,
 * drag-leave and drop events with QCoreApplication::sendEvent, so no real drag loop runs. Every
 * list the callback reports is recorded for the test to check. The fixture builds and shows the
 * region once. Each helper then builds one event from the given mime data and delivers it. The
 * tests check that one drop yields one list in URL order, that only local files are reported, and
 * that a drag without a drop reports nothing.
 */
#include "widgets/drop_target.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace quilra {
namespace {

struct DropFixture {
    DropFixture()
        : region(quilraDropTarget(new QLabel(QStringLiteral("child")), [this](const QList<DroppedItem>& items) { drops.push_back(items); }))
    {
        region->resize(200, 200);
        region->show();
    }

    std::unique_ptr<QMimeData> mime(const QList<QUrl>& urls)
    {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }

    bool enter(const QMimeData* data)
    {
        QDragEnterEvent event(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(region.get(), &event);
        // The accepted flag after delivery is how the tests tell a refused drag from an accepted
        // one. Move and drop report nothing back.
        return event.isAccepted();
    }
    void move(const QMimeData* data)
    {
        QDragMoveEvent event(QPoint(60, 60), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(region.get(), &event);
    }
    void leave()
    {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(region.get(), &event);
    }
    void drop(const QMimeData* data)
    {
        QDropEvent event(QPointF(60, 60), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(region.get(), &event);
    }

    std::vector<QList<DroppedItem>> drops;
    std::unique_ptr<QWidget> region;
};

TEST(DropTargetTest, OneDropReportsOneListInDropOrder)
{
    DropFixture f;
    const auto data = f.mime({QUrl::fromLocalFile(QStringLiteral("/photos/b.nef")), QUrl::fromLocalFile(QStringLiteral("/photos/a.jpg")),
                              QUrl::fromLocalFile(QStringLiteral("/photos/folder with space"))});
    EXPECT_TRUE(f.enter(data.get()));
    f.move(data.get());
    f.drop(data.get());
    ASSERT_EQ(f.drops.size(), 1u);
    // The expected order is the order of the URLs, not alphabetical: b.nef comes before a.jpg. The
    // path with a space comes back as a plain path, not percent-encoded. Each item's second field
    // is empty.
    const QList<DroppedItem> expected = {{QStringLiteral("/photos/b.nef"), {}},
                                         {QStringLiteral("/photos/a.jpg"), {}},
                                         {QStringLiteral("/photos/folder with space"), {}}};
    EXPECT_EQ(f.drops[0], expected);
}

TEST(DropTargetTest, DraggingWithoutDropAndDropsWithoutLocalFilesReportNothing)
{
    DropFixture f;
    const auto files = f.mime({QUrl::fromLocalFile(QStringLiteral("/photos/a.jpg"))});
    f.enter(files.get());
    f.move(files.get());
    f.leave();
    EXPECT_TRUE(f.drops.empty());

    // Drags without local files are refused at the door.
    const auto web = f.mime({QUrl(QStringLiteral("https://example.org/a.jpg"))});
    // An https URL is not a local file, so the drag is refused even though its path ends in .jpg.
    EXPECT_FALSE(f.enter(web.get()));
    // Text that merely looks like a path carries no URLs, so it is refused as well.
    QMimeData text;
    text.setText(QStringLiteral("/photos/a.jpg"));
    EXPECT_FALSE(f.enter(&text));
    EXPECT_TRUE(f.drops.empty());

    // Mixed: only the local files are reported.
    const auto mixed = f.mime({QUrl(QStringLiteral("https://example.org/x.jpg")), QUrl::fromLocalFile(QStringLiteral("/p/y.jpg"))});
    EXPECT_TRUE(f.enter(mixed.get()));
    f.drop(mixed.get());
    ASSERT_EQ(f.drops.size(), 1u);
    EXPECT_EQ(f.drops[0], (QList<DroppedItem>{{QStringLiteral("/p/y.jpg"), {}}}));
}

} // namespace
} // namespace quilra
