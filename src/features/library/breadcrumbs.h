#pragma once

#include <QList>
#include "features/library/horizontal_scroll_row.h"

#include <QString>
#include <QStringList>

class QHBoxLayout;
class QLabel;

namespace quilra {

class CrumbButton;
class LibraryController;

// The open folder's path as a row of crumbs: at most the last four, "/" between them, the
// last one emphasised; a crumb opens its folder. Scrolls sideways when it does not fit.
class Breadcrumbs : public HorizontalScrollRow {
    Q_OBJECT

public:
    static constexpr int maxShown = 4;

    struct Crumb {
        QString path;
        QString label;
        bool operator==(const Crumb&) const = default;
    };
    // The crumbs shown of `crumbs` (root first): the root crumb labelled with its own text,
    // every other crumb with its base name.
    static QList<Crumb> shown(const QStringList& crumbs);

    explicit Breadcrumbs(LibraryController& controller, QWidget* parent = nullptr);

    // Re-reads the controller's crumbs; the row and its scroll stay as they are while the
    // crumbs do not change.
    void sync();

protected:
    // A new width keeps the open folder's crumb in view.
    void resizeEvent(QResizeEvent* event) override;

private:
    LibraryController& _controller;
    QWidget* _row;
    QHBoxLayout* _layout;
    QList<CrumbButton*> _buttons;
    QList<QLabel*> _separators;
    QList<Crumb> _shown;
};

} // namespace quilra
