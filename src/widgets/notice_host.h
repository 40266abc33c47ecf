#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/async/timer_seam.h"

#include <chrono>
#include <memory>

class QLabel;

namespace quilra {

// Brief notices at the bottom of a window, each shown for 4 seconds; a newer notice
// replaces the one on screen. One host per top-level window.
class NoticeHost : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds duration{4000};

    // The host of `widget`'s window, made on first use. Take it before an await: a notice
    // asked for after the asking widget is gone still shows through it.
    static QPointer<NoticeHost> of(QWidget* widget);

    void showNotice(const QString& text);
    // The notice on screen; empty when none shows.
    QString currentText() const;
    // Where the notice's 4 seconds are timed; the system clock unless a test sets its own.
    void setTimerFactory(TimerFactory& factory);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit NoticeHost(QWidget* window);
    void place();

    void hideNotice();

    QLabel* _label;
    std::unique_ptr<OneShotTimer> _timer;
};

} // namespace quilra
