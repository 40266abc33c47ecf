#pragma once

#include <QStringList>

class QMimeData;

namespace quilra {

// The filesystem paths of dropped items, in drop order, without empty ones; items that are
// not local files (web links, text) are left out.
QStringList droppedPaths(const QMimeData* mime);

} // namespace quilra
