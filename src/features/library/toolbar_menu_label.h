#pragma once

#include <QAbstractButton>

namespace quilra {

// A flat button of the sort and filter bar: its text followed by a drop-down arrow.
class ToolbarMenuLabel : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToolbarMenuLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quilra
