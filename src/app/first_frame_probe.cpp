#include "app/first_frame_probe.h"

#include "app/navigation_bar.h"
#include "app/navigation_rail.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace quilra {

namespace {

class FirstFrameProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !_announced) {
            _announced = true;
            // After this paint has been flushed to the window.
            QTimer::singleShot(0, this, [this] {
                std::fputs("first-frame\n", stdout);
                std::fflush(stdout);
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _announced = false;
};

} // namespace

void announceFirstFrameIfAsked(QWidget* root)
{
    if (!root || qEnvironmentVariableIsEmpty("QUILRA_ANNOUNCE_FIRST_FRAME"))
        return;
    auto* probe = new FirstFrameProbe(root);
    for (QWidget* w : root->findChildren<NavigationRail*>())
        w->installEventFilter(probe);
    for (QWidget* w : root->findChildren<NavigationBar*>())
        w->installEventFilter(probe);
}

} // namespace quilra
