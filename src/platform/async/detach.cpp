/*
 * Keeps one process-wide reporter for failed detached tasks, guarded by a mutex; by default it
 * logs a warning.
 */
#include "platform/async/detach.h"

#include "platform/failure_text.h"

#include <QDebug>
#include <QMutex>

#include <stdexcept>

namespace quilra {

namespace {

QMutex& reporterMutex()
{
    static QMutex m;
    return m;
}

DetachReporter& currentReporter()
{
    static DetachReporter r = [](const char* what, const QString& error) {
        qWarning("%s failed: %s", what, qUtf8Printable(error));
    };
    return r;
}

} // namespace

DetachReporter setDetachReporter(DetachReporter reporter)
{
    QMutexLocker lock(&reporterMutex());
    // The old reporter is moved out before the new one goes in, so the caller gets it back intact.
    DetachReporter previous = std::move(currentReporter());
    currentReporter() = std::move(reporter);
    return previous;
}

void reportDetachedFailure(const char* what, std::exception_ptr error)
{
    const QString text = failureText(error);
    DetachReporter reporter;
    {
        QMutexLocker lock(&reporterMutex());
        // Copied under the lock but called outside it, so a reporter may itself call
        // setDetachReporter without deadlocking.
        reporter = currentReporter();
    }
    // An empty reporter silences reports.
    if (reporter)
        reporter(what, text);
}

} // namespace quilra
