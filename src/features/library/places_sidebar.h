#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>

class QLabel;
class QAbstractButton;
class QVBoxLayout;

namespace quilra {

class FolderTreeNode;
class LibraryController;

// The wide layout's sidebar: "PLACES" with "Open folder…", then "FOLDERS" with one folder
// tree per place, newest place first. The rows are reused in place on every sync, so the
// scroll position and the row under the pointer survive.
class PlacesSidebar : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 280;

    struct Node {
        QString path;
        int depth = 0;
        bool place = false;
        bool operator==(const Node&) const = default;
    };
    // The rows of every place's tree, top to bottom.
    static QList<Node> nodes(const LibraryController& controller);

    explicit PlacesSidebar(LibraryController& controller, QWidget* parent = nullptr);

    void sync();
    // The rows in use, top to bottom.
    QList<FolderTreeNode*> rows() const;

private:
    LibraryController& _controller;
    QLabel* _note;
    QAbstractButton* _openFolder;
    QVBoxLayout* _rowsLayout;
    QList<FolderTreeNode*> _rows;
    qsizetype _used = 0;
};

} // namespace quilra
