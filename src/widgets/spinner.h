#pragma once

#include "app/theme.h"

#include <QWidget>

class QTimer;

namespace quilra {

// A small indeterminate progress spinner: a turning arc in a palette role (gold unless told).
// It turns only while visible.
class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(int diameter, QWidget* parent = nullptr, ThemeRole role = ThemeRole::Gold);

    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int _diameter;
    ThemeRole _role;
    int _angle = 0;
    QTimer* _timer;
};

} // namespace quilra
