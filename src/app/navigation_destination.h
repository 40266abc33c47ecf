#pragma once

#include <QAbstractButton>
#include <QString>

namespace quilra {

// One destination of the navigation rail or bar: the indicator pill with the icon (filled and
// gold when selected, outlined and muted otherwise) and the label below it.
class NavigationDestination : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int iconSize = 22;
    static constexpr double labelPixelSize = 11;
    static constexpr double labelLineHeight = 1.1;

    NavigationDestination(const QString& label, const QString& iconName, int indicatorWidth, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _iconName;
    int _indicatorWidth;
};

} // namespace quilra
