#pragma once

#include <QScrollArea>

namespace quilra {

// A one-row strip that scrolls sideways when its content does not fit: by the wheel or the
// touchpad, without a scroll bar that would push the row up when it appears.
class HorizontalScrollRow : public QScrollArea {
    Q_OBJECT

public:
    explicit HorizontalScrollRow(QWidget* parent = nullptr);

    // Takes `row` as the content, transparent over whatever the strip sits on.
    void setRow(QWidget* row);
    void scrollToEnd();

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace quilra
