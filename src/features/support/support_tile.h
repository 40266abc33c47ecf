#pragma once

#include <QAbstractButton>
#include <QString>

namespace quilra {

// One row of the help sheet: a gold icon, a semibold title and a smaller muted subtitle;
// a click (or Space) runs the row's action through `clicked`.
class SupportTile : public QAbstractButton {
    Q_OBJECT

public:
    SupportTile(QString iconName, QString title, QString subtitle, QWidget* parent = nullptr);

    const QString& title() const { return _title; }
    const QString& subtitle() const { return _subtitle; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString _iconName;
    QString _title;
    QString _subtitle;
    bool _hovered = false;
};

} // namespace quilra
