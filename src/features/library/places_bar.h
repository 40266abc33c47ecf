#pragma once

#include "features/library/horizontal_scroll_row.h"

#include <QList>
#include <QStringList>

class QHBoxLayout;
class QToolButton;

namespace quilra {

class LibraryController;

// The compact layout's row of places: an "Open folder" chip (not on a phone, where the
// shell has its own button), then one chip per place, newest first, the open one selected.
// Scrolls sideways.
class PlacesBar : public HorizontalScrollRow {
    Q_OBJECT

public:
    explicit PlacesBar(LibraryController& controller, QWidget* parent = nullptr);

    void setPhone(bool phone);
    void sync();
    // The place chips in use, newest place first.
    QList<QToolButton*> chips() const;

private:
    LibraryController& _controller;
    QHBoxLayout* _row;
    QToolButton* _openFolder;
    QList<QToolButton*> _chips;
    QStringList _shown;
    bool _phone = false;
};

} // namespace quilra
