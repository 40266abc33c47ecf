#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QToolButton;

namespace quilra {

class NavigationDestination;

// The desktop layout's rail at the left: the three destinations at the top, the "BETA" mark
// and the help button at the bottom.
class NavigationRail : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 68;
    static constexpr int bottomMargin = 12;

    explicit NavigationRail(QWidget* parent = nullptr);

    void setSelected(int position);
    int selected() const;
    NavigationDestination* destination(int position) const { return _destinations.value(position); }
    QToolButton* helpButton() const { return _help; }
    QLabel* betaMark() const { return _beta; }

Q_SIGNALS:
    void destinationChosen(int position);
    void helpRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<NavigationDestination*> _destinations;
    QLabel* _beta;
    QToolButton* _help;
};

} // namespace quilra
