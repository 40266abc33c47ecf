#pragma once

#include "app/theme.h"

#include <QString>
#include <QWidget>

namespace quilra {

// One line of text in a palette role, cut with an ellipsis when it does not fit.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    ElidedLabel(double px, ThemeRole role, QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);

    const QString& text() const { return _text; }
    void setText(const QString& text);
    void setRole(ThemeRole role);
    void setWeight(QFont::Weight weight);
    void setAlignment(Qt::Alignment alignment);
    // What is painted after eliding at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    double _px;
    ThemeRole _role;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace quilra
