/*
 * Writes a text map of the visible, named widgets to the file named by QUILRA_WIDGET_MAP. A timer
 * owned by the application instance rebuilds the map every 150 ms. The file is rewritten only when
 * the map differs from the last one written successfully.
 */
#include "app/widget_map_probe.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace quilra {

namespace {

constexpr int refreshMs = 150;

QByteArray widgetMap()
{
    QByteArray out;
    const QList<QWidget*> tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        if (!top->isVisible())
            continue;
        // findChildren searches recursively, so nested widgets are listed too; the top-level
        // window is prepended so it gets a line of its own.
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        widgets.prepend(top);
        for (const QWidget* w : widgets) {
            // isVisible is false when any ancestor is hidden, so widgets inside hidden containers
            // are skipped as well.
            if (w->objectName().isEmpty() || !w->isVisible())
                continue;
            const QPoint origin = w->mapToGlobal(QPoint(0, 0));
            out += w->objectName().toUtf8() + ' ' + QByteArray::number(origin.x()) + ' ' +
                   QByteArray::number(origin.y()) + ' ' + QByteArray::number(w->width()) + ' ' +
                   QByteArray::number(w->height()) + ' ' + (w->isEnabled() ? '1' : '0') + '\n';
        }
    }
    return out;
}

} // namespace

void startWidgetMapIfAsked()
{
    const QString path = qEnvironmentVariable("QUILRA_WIDGET_MAP");
    if (path.isEmpty() || !QCoreApplication::instance())
        return;
    // Parenting the timer to the application instance ties its lifetime to the application's.
    auto* timer = new QTimer(QCoreApplication::instance());
    // `last` lives in the mutable lambda and is updated only after a successful commit, so a
    // failed write is retried on the next tick.
    QObject::connect(timer, &QTimer::timeout, timer, [path, last = QByteArray()]() mutable {
        QByteArray map = widgetMap();
        if (map == last)
            return;
        // QSaveFile writes to a temporary file and replaces the target on commit, so a reader
        // never sees a half-written map.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(map) == map.size() && file.commit())
            last = std::move(map);
    });
    timer->start(refreshMs);
}

} // namespace quilra
