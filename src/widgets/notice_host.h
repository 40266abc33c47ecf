#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>

class QLabel;
class QTimer;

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit NoticeHost(QWidget* window);
    void place();

    QLabel* _label;
    QTimer* _timer;
};

} // namespace quilra
