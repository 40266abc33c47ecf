/*
 * Turns a widget into a target for dropped local files. quilraDropTarget wraps the child in a
 * DropRegion. Its drag handlers accept only when localItems finds at least one local path in the
 * mime data. Its drop handler passes those same paths to the callback.
 */
#include "widgets/drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace quilra {

namespace {

// Keeps, in mime order, only URLs that map to a non-empty local path; remote URLs are skipped, and
// every bookmark stays empty.
QList<DroppedItem> localItems(const QMimeData* mime)
{
    QList<DroppedItem> items;
    if (mime == nullptr || !mime->hasUrls())
        return items;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            items.push_back({path, {}});
    }
    return items;
}

class DropRegion final : public QWidget {
public:
    DropRegion(QWidget* child, DropCallback onDrop) : _onDrop(std::move(onDrop))
    {
        setObjectName(QStringLiteral("dropTarget"));
        setAcceptDrops(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (child != nullptr)
            layout->addWidget(child);
    }

protected:
    // Refusing during enter and move, not only at the drop, rejects a drag of remote URLs before
    // the user lets go.
    void dragEnterEvent(QDragEnterEvent* event) override { acceptIfFiles(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { acceptIfFiles(event); }
    void dragLeaveEvent(QDragLeaveEvent* event) override { event->accept(); }

    void dropEvent(QDropEvent* event) override
    {
        const QList<DroppedItem> items = localItems(event->mimeData());
        if (items.isEmpty()) {
            event->ignore();
            return;
        }
        // Reports a copy, not a move, to the drag source, then calls the callback once with the
        // whole list.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        if (_onDrop)
            _onDrop(items);
    }

private:
    void acceptIfFiles(QDropEvent* event)
    {
        if (localItems(event->mimeData()).isEmpty()) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

    DropCallback _onDrop;
};

} // namespace

QWidget* quilraDropTarget(QWidget* child, DropCallback onDrop)
{
    return new DropRegion(child, std::move(onDrop));
}

} // namespace quilra
