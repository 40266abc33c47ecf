// The Shutter page in each of its states.
#include "screen_states.h"

#include "features/shutter/shutter_count_screen.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

namespace quilra::screens {
namespace {

void dropOn(ShutterCountScreen* screen, const QString& path)
{
    // The mime data is a local object, so the two events below can only use it while this call
    // runs.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // Only the first child widget that accepts drops gets the events; if no child accepts drops,
    // nothing is sent and no read starts.
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        if (!w->acceptDrops())
            continue;
        // Both events are sent at the point (10, 10) with a copy action, first the enter and then
        // the drop, in the order a real drag delivers them.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &drop);
        return;
    }
}

using Prepare = std::function<void(ShutterCountScreen*, const StateContext&)>;

// Each call makes a fresh screen. When `prepare` is set, it runs on a later event-loop turn, after
// the factory has returned the screen. Because the screen is the timer's context object, the
// pending call is dropped if the screen is destroyed first.
std::function<std::unique_ptr<QWidget>(const StateContext&)> page(Prepare prepare)
{
    return [prepare](const StateContext& context) {
        auto screen = std::make_unique<ShutterCountScreen>();
        ShutterCountScreen* raw = screen.get();
        if (prepare)
            QTimer::singleShot(0, raw, [raw, prepare, context] { prepare(raw, context); });
        return screen;
    };
}

// Both readers return `canned`. The path reader throws `failure` instead when one is given, and
// that throw is how the failure state is produced. Dropping a fixed path then makes the screen
// start a read.
void readCanned(ShutterCountScreen* screen, ShutterCountResult canned, const char* failure = nullptr)
{
    screen->setReaders(
        [canned, failure](QString) -> QCoro::Task<ShutterCountResult> {
            if (failure)
                throw std::runtime_error(failure);
            co_return canned;
        },
        [canned](QByteArray, QString) -> QCoro::Task<ShutterCountResult> { co_return canned; });
    dropOn(screen, QStringLiteral("/photos/P1010001.JPG"));
}

// The window sizes a state is captured at when it does not list its own.
const std::vector<QSize> sizes = {QSize(1366, 860), QSize(1000, 800), QSize(700, 900)};

// The read counts as finished once the screen is no longer busy; `w` must be a ShutterCountScreen.
bool readDone(QWidget* w) { return !static_cast<ShutterCountScreen*>(w)->busy(); }

// The states are registered once, during static initialisation; the lambda's value is kept only so
// that it runs.
const bool registered = [] {
    registerState({QStringLiteral("shutter-empty"), sizes, page({})});
    registerState({QStringLiteral("shutter-empty-phone"), {QSize(420, 860)}, page({})});
    registerState({QStringLiteral("shutter-busy"), sizes, page([](ShutterCountScreen* s, const StateContext&) {
                       s->setReaders(
                           [](QString) -> QCoro::Task<ShutterCountResult> {
                               // This timer is never started, so the await never resumes and the
                               // screen stays busy for as long as it is shown.
                               QTimer never;
                               co_await qCoro(&never, &QTimer::timeout);
                               co_return ShutterCountResult{};
                           },
                           {});
                       dropOn(s, QStringLiteral("/photos/DSC_0001.NEF"));
                   })});
    registerState({QStringLiteral("shutter-result-nikon"), sizes,
                   page([](ShutterCountScreen* s, const StateContext& context) {
                       // This state reads a real fixture file rather than a canned result, so it
                       // is ready only once the read has finished and produced a result.
                       dropOn(s, context.fixtures + QStringLiteral("/metadata-only/NikonD70.jpg"));
                   }),
                   [](QWidget* w) { return readDone(w) && static_cast<ShutterCountScreen*>(w)->result().has_value(); },
                   400});
    registerState({QStringLiteral("shutter-result-no-count"), sizes, page([](ShutterCountScreen* s, const StateContext&) {
                       ShutterCountResult r;
                       r.path = QStringLiteral("/photos/P1010001.JPG");
                       r.fileName = QStringLiteral("P1010001.JPG");
                       r.camera = QStringLiteral("OM-1");
                       r.note = QStringLiteral("No shutter count tag was found in this file.");
                       readCanned(s, r);
                   }),
                   readDone, 300});
    registerState({QStringLiteral("shutter-failure"), sizes, page([](ShutterCountScreen* s, const StateContext&) {
                       // An empty result with a failure text, so the reader throws and the screen
                       // shows its failure.
                       readCanned(s, {}, "Permission denied");
                   }),
                   readDone, 300});
    // The two header states differ by a single pixel of width: 543 against 544, each the named
    // width plus 24.
    registerState({QStringLiteral("shutter-header-519"), {QSize(519 + 24, 700)}, page({})});
    registerState({QStringLiteral("shutter-header-520"), {QSize(520 + 24, 700)}, page({})});
    return true;
}();

} // namespace
} // namespace quilra::screens
