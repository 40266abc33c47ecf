#pragma once

#include <QString>
#include <QWidget>

namespace quilra {

// Stands in the canvas for a current photo that cannot be shown: the broken-image icon with
// the photo's name under it.
class UnshownPhoto : public QWidget {
    Q_OBJECT

public:
    explicit UnshownPhoto(QWidget* parent = nullptr);

    void setName(const QString& name);
    const QString& name() const { return _name; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _name;
};

} // namespace quilra
