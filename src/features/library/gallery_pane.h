#pragma once

#include "domain/library_models.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace quilra {

class GalleryGrid;
class LibraryController;
class LibraryEmptyState;
class Spinner;

// The body of the library page: a spinner while the library loads, an empty state, or the
// grid of the open folder's subfolders and visible photos. It follows the controller's
// changed() in place, so the grid keeps its scroll position and focus.
class GalleryPane : public QWidget {
    Q_OBJECT
public:
    using OnView = std::function<void(const GalleryEntry&)>;
    using OnMenu = std::function<void(const GalleryEntry&, QPoint globalPos)>;

    enum class Shows { spinner, mediaAccess, library, grid, emptyFolder };

    GalleryPane(LibraryController& controller, OnView onView, OnMenu onMenu, QWidget* parent = nullptr);

    Shows shows() const { return _shows; }
    GalleryGrid* grid() const { return _grid; }
    LibraryEmptyState* emptyState() const { return _empty; }

    // The message of an empty folder with this base name.
    static QString emptyFolderMessage(const QString& baseName);

public Q_SLOTS:
    void sync();

private:
    void _onTap(const GalleryEntry& entry, Qt::KeyboardModifiers modifiers);
    void _onDoubleTap(const GalleryEntry& entry);
    bool _focusIsFree() const;

    LibraryController& _controller;
    OnView _onView;
    OnMenu _onMenu;
    Shows _shows = Shows::spinner;
    std::optional<QString> _gridFolder;
    QStackedLayout* _stack;
    QWidget* _spinnerPage;
    Spinner* _spinner;
    LibraryEmptyState* _empty;
    GalleryGrid* _grid;
};

} // namespace quilra
