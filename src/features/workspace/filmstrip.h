#pragma once

#include "domain/photo_item.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

namespace quilra {

class WorkspaceController;

// The open photos as rows: the name for display, and whether the row is the current photo.
class FilmstripModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int selectedRole = Qt::UserRole + 1;

    using PhotoList = std::vector<std::shared_ptr<PhotoItem>>;

    explicit FilmstripModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Follows the controller's list and current position with the fewest model signals: none
    // when nothing changed, inserted rows for an append, a reset for anything else.
    void sync(const PhotoList& photos, int current);
    int current() const { return _current; }

private:
    PhotoList _photos;
    int _current = -1;
};

// Paints one photo as a pill-shaped chip with its name on one line.
class FilmstripChipDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int chipHeight = 32;
    static constexpr int maxChipWidth = 220;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The strip of open photos, scrolling horizontally; only the chips in view are painted, so a
// long list costs nothing while off screen. A click on any chip selects its photo, the
// current one included.
class Filmstrip : public QListView {
    Q_OBJECT

public:
    static constexpr int stripHeight = 52;

    explicit Filmstrip(WorkspaceController& controller, QWidget* parent = nullptr);

    void sync();
    FilmstripModel* photoModel() const { return _model; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A vertical wheel scrolls the strip sideways.
    void wheelEvent(QWheelEvent* event) override;

private:
    WorkspaceController& _controller;
    FilmstripModel* _model;
};

} // namespace quilra
