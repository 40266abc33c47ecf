#pragma once

#include "domain/exif_field.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QCheckBox;

namespace quilra {

class WorkspaceController;

// One cell of the caption field grid: a compact checkbox and the field's label on a rounded
// click target. A click anywhere on the cell asks for the opposite state.
class FieldCell : public QAbstractButton {
    Q_OBJECT

public:
    FieldCell(ExifField field, QWidget* parent = nullptr);

    ExifField field() const { return _field; }
    QCheckBox* checkBox() const { return _check; }
    void setTicked(bool ticked);
    bool ticked() const { return _ticked; }

Q_SIGNALS:
    void toggleRequested(ExifField field, bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ExifField _field;
    QCheckBox* _check;
    bool _ticked = false;
    bool _hovered = false;
};

// The 22 caption fields in rows of 3, 2 or 1 columns by the width it is given; as tall as
// its rows.
class FieldGrid : public QWidget {
    Q_OBJECT

public:
    explicit FieldGrid(QWidget* parent = nullptr);

    static int columnsFor(int width);
    int columns() const { return columnsFor(width()); }
    const std::vector<FieldCell*>& cells() const { return _cells; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int rowHeight = 36;
    static constexpr int rowGap = 2;
    static constexpr int columnGap = 12;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<FieldCell*> _cells;
};

} // namespace quilra
