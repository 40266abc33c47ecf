#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace quilra {

// One dropped file or folder. Linux has no security-scoped bookmarks: `bookmark` is empty.
struct DroppedItem {
    QString path;
    QByteArray bookmark;
    bool operator==(const DroppedItem&) const = default;
};

using DropCallback = std::function<void(const QList<DroppedItem>& items)>;

// Wraps `child` in a region that accepts drops of local files and folders and calls `onDrop`
// once per completed drop with the items in drop order. Enter, move and leave are accepted
// silently (nothing is reported, nothing is highlighted); drops without local files are
// refused. Returns the wrapper, which takes `child`; give it a parent or put it in a layout.
QWidget* quilraDropTarget(QWidget* child, DropCallback onDrop);

} // namespace quilra
