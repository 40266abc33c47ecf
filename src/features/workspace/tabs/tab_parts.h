#pragma once

// Small pieces the tool tabs share.

#include <QWidget>

class QLabel;

namespace quilra {

// The short muted text (11) at the right end of an inspector row ("On", "Camera: OM-1").
QLabel* trailingNote(QWidget* parent, const char* objectName);
// `control` at the left of a row-filling holder.
QWidget* leftAligned(QWidget* control);

} // namespace quilra
