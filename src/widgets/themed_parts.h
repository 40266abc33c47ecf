#pragma once

#include "app/theme.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace quilra {

// A label in `px` Inter at `weight`, its text coloured by `role`.
QLabel* themedLabel(const QString& text, double px, ThemeRole role, QFont::Weight weight = QFont::Normal,
                    QWidget* parent = nullptr);
// Recolours a label's text by `role`.
void setLabelRole(QLabel* label, ThemeRole role);

// A 1-pixel hairline divider: a horizontal line, or a vertical one beside a rail.
QWidget* hairlineDivider(Qt::Orientation orientation, QWidget* parent = nullptr);

} // namespace quilra
