#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace quilra::screens {

// What a state is rendered with: a temporary home folder (HOME and the XDG folders point
// into it, so real controllers and stores start empty), the fixtures folder and the size.
struct StateContext {
    QString home;
    QString fixtures; // empty when no fixtures folder was found
    QSize size;
};

// One named screen state. `build` returns the top-level widget to grab; the tool resizes it
// to the size, shows it offscreen, then waits until `ready` (when given) returns true or
// `settleMs` passes, and saves OUTDIR/<name>_<W>x<H>.png.
struct ScreenState {
    QString name;
    std::vector<QSize> sizes;
    std::function<std::unique_ptr<QWidget>(const StateContext&)> build;
    std::function<bool(QWidget*)> ready = {};
    int settleMs = 150;
    // How the picture is taken, when not `widget->grab()` (e.g. a window with its dialog).
    std::function<QImage(QWidget*)> grab = {};
};

// The window's picture with every visible dialog of it painted centred over it, as the
// desktop shows a window-modal dialog.
QImage grabWithDialogs(QWidget* window);

// Registers a state; call from a static initialiser in a states_*.cpp file of the tool.
bool registerState(ScreenState state);
const std::vector<ScreenState>& registeredStates();

// The window sizes every screen is rendered at.
std::vector<QSize> screenSizes();

// Runs the event loop until `done` returns true or `timeoutMs` passes; true when done.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

} // namespace quilra::screens
