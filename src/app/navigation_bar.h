#pragma once

#include <QList>
#include <QWidget>

namespace quilra {

class NavigationDestination;

// The phone layout's bar at the bottom: the three destinations side by side, labels always
// shown.
class NavigationBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 64;

    explicit NavigationBar(QWidget* parent = nullptr);

    void setSelected(int position);
    int selected() const;
    NavigationDestination* destination(int position) const { return _destinations.value(position); }

Q_SIGNALS:
    void destinationChosen(int position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<NavigationDestination*> _destinations;
};

} // namespace quilra
