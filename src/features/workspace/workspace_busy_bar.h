#pragma once

#include <QWidget>

class QVariantAnimation;

namespace quilra {

// The 2-pixel indeterminate progress line shown while the workspace is busy; it animates
// only while shown.
class BusyBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 2;

    explicit BusyBar(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* _sweep;
};

} // namespace quilra
