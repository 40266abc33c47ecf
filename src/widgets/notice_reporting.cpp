/*
 * Wraps a task in a coroutine that awaits it, catches any exception and turns it into a notice on
 * the widget's window, then detaches the wrapper.
 */
#include "widgets/notice_reporting.h"

#include "platform/async/detach.h"
#include "platform/failure_text.h"
#include "widgets/notice_host.h"

#include <QPointer>

namespace quilra {

void runWithNotice(QWidget* widget, QCoro::Task<> task, const char* what)
{
    // The host is taken before the task runs; if the window goes first, the QPointer reads null
    // and the failure shows nothing.
    auto reported = [](QPointer<NoticeHost> notices, QCoro::Task<> task, QString what) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && notices)
            notices->showNotice(what + QStringLiteral(": ") + failureText(failure));
    };
    detach(reported(NoticeHost::of(widget), std::move(task), QString::fromUtf8(what)), what);
}

} // namespace quilra
