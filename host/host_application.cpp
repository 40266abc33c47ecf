/*
 * Sets the process-wide Qt identity and image limits, and turns termination signals into an
 * orderly quit. A signal handler only writes one byte into a socket pair; a QSocketNotifier reads
 * that byte on the event loop and calls QCoreApplication::quit there.
 */
#include "host_application.h"

#include <QApplication>
#include <QImageReader>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace quilra {

namespace {

// Index 1 is written by the signal handler and index 0 is watched by the notifier; -1 means not
// yet set up.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // Only write() runs here because the handler may interrupt any code; quitting itself waits for
    // the event loop.
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

void configureApplication(QApplication& app)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quilra"));
    QCoreApplication::setApplicationName(QStringLiteral("Quilra ZQ Studio"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quilra ZQ Studio (Beta)"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quilra-zq-studio"));
    // The default of 128 MB refuses photos above about 34 MP.
    QImageReader::setAllocationLimit(1024);
    app.setQuitOnLastWindowClosed(true);
}

void quitOnTerminationSignals()
{
    // A second call leaves the first setup in place.
    if (g_signalPipe[0] >= 0)
        return;
    // When the socket pair cannot be made, no handlers are installed and the signals keep their
    // default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls that a signal interrupts resume instead of failing.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace quilra
