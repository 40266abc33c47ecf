#pragma once

#include <QLabel>
#include <QString>

namespace quilra {

// A one-line muted caption (12) cut with an ellipsis at whatever width it gets; the whole
// text is its tooltip.
class ElidedCaption : public QLabel {
    Q_OBJECT

public:
    explicit ElidedCaption(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return _full; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    Qt::TextElideMode _mode;
    QString _full;
};

} // namespace quilra
