#pragma once

// Saved logos for the Mark and Export tab tests, written before the controller reads them.

#include "features/workspace/workspace_fixture.h"

#include <QStringList>

namespace quilra::test {

// Writes a library index of logos with `ids` ("<id>.png", content "logo <id>", named
// "Logo <id>") into the test's support folder.
inline void seedLogos(const TempDir& dir, const QStringList& ids)
{
    QByteArray index = "{\"entries\":[";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QByteArray id = ids[i].toUtf8();
        index += QByteArray(i ? "," : "") + "{\"id\":\"" + id + "\",\"name\":\"Logo " + id + "\",\"fileName\":\"" + id +
                 ".png\",\"createdAtMs\":1}";
        dir.write(QStringLiteral("support/watermarks/library/") + ids[i] + QStringLiteral(".png"), "logo " + id);
    }
    dir.write(QStringLiteral("support/watermarks/library/library.json"), index + "]}");
}

} // namespace quilra::test
