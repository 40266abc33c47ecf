#pragma once

#include <QList>

class QWidget;

namespace quilra {

// Makes Tab visit the focusable widgets inside each of `groups` before those of the next
// group, each group keeping its own order. Widgets made later (rows rebuilt on a change) go
// to the end of the window's chain, so a screen whose parts fill in late calls this after
// each change; it touches the chain only when the order is off.
void orderTabChain(const QList<QWidget*>& groups);

} // namespace quilra
