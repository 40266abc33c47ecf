/*
 * Loads each file under the ":/fonts" resource folder, in name order, into the application font
 * database and keeps the collected family names in a function-local static, so loading runs only
 * once per process.
 */
#include "platform/fonts/app_fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QtDebug>

namespace quilra {

namespace {

QStringList loadEmbeddedFonts()
{
    QStringList families;
    const QDir dir(QStringLiteral(":/fonts"));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
        // A file that cannot be loaded is warned about and skipped, and the remaining files still
        // load.
        if (id < 0) {
            qWarning("Font %s could not be loaded", qPrintable(name));
            continue;
        }
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families.append(family);
        }
    }
    return families;
}

} // namespace

const QStringList& registerAppFonts()
{
    static const QStringList families = loadEmbeddedFonts();
    return families;
}

} // namespace quilra
