#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace quilra {

class ElidedLabel;
class LibraryController;

// One row of the places sidebar's folder tree: indent, expander, folder icon and name, and
// for a place a "Remove place" button. A click opens the folder. The row is reused for
// whichever node the sidebar gives it.
class FolderTreeNode : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 32;

    enum class Expander { none, collapsed, expanded, loading };
    // What the expander slot shows for `path`: nothing once the folder is known to have no
    // subfolders, else a chevron (an hourglass while its subfolders are being listed).
    static Expander expanderFor(const LibraryController& controller, const QString& path);
    // The base name of the folder, or the path itself for the file-system root.
    static QString labelFor(const QString& path);
    static int indentFor(int depth) { return 4 + 14 * depth; }

    explicit FolderTreeNode(LibraryController& controller, QWidget* parent = nullptr);

    void setNode(const QString& path, int depth, bool place);
    // Re-reads the row's state from the controller; touches only what changed.
    void sync();

    const QString& path() const { return _path; }
    int depth() const { return _depth; }
    bool isPlace() const { return _place; }
    bool isCurrent() const { return _current; }
    Expander expander() const { return _expander; }
    bool isOpenFolderIcon() const { return _openIcon; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _open();
    void _setIcon(bool open, bool current);

    LibraryController& _controller;
    QString _path;
    int _depth = -1;
    bool _place = false;
    bool _current = false;
    bool _openIcon = false;
    bool _pressed = false;
    Expander _expander = Expander::none;
    bool _iconSet = false;
    QToolButton* _expanderButton;
    QLabel* _icon;
    ElidedLabel* _label;
    QToolButton* _remove;
};

} // namespace quilra
