/*
 * Turns a drop's MIME data into local file paths in URL order, skipping non-file URLs and empty
 * paths, and returns an empty list for null data or data without URLs.
 */
#include "features/workspace/workspace_drop.h"

#include <QMimeData>
#include <QUrl>

namespace quilra {

QStringList droppedPaths(const QMimeData* mime)
{
    QStringList paths;
    if (mime == nullptr || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

} // namespace quilra
