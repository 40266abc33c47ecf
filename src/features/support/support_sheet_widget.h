#pragma once

#include "widgets/focus_keeper.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QVariantAnimation;

namespace quilra {

class NoticeHost;

// What the sheet leaves to do once it has closed.
enum class SupportFollowUp { none, reportProblem, requestFeature, contact, about };

// The in-window help sheet: a panel that slides up from the bottom of the window over a
// dimmed scrim, closed by a click on the scrim, Escape, or dragging it down. It deletes
// itself once closed, after emitting `closed` exactly once.
class SupportSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int slideInMs = 250;
    static constexpr int slideOutMs = 200;

    explicit SupportSheet(QWidget* window);
    ~SupportSheet() override;

    void open();
    // Slides out, then emits `closed(followUp)`.
    void close(SupportFollowUp followUp = SupportFollowUp::none);
    bool isClosing() const { return _closing; }
    // True once the slide-in has ended.
    bool isFullyShown() const { return !_closing && _shown >= 1.0; }
    QWidget* panel() const { return _panel; }

Q_SIGNALS:
    void closed(quilra::SupportFollowUp followUp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void addRows();
    // Runs a link of the sheet; a failure while the sheet is on screen gives a notice.
    void launch(QCoro::Task<bool> (*link)());
    void placePanel(qreal shownFraction);
    int panelHeight() const;
    void finishClose();

    QWidget* _panel;
    QVariantAnimation* _slide;
    QPointer<NoticeHost> _notices;
    qreal _shown = 0.0; // 0 hidden below the window .. 1 fully up
    int _dragOffset = 0;
    int _dragStartY = -1;
    bool _closing = false;
    bool _emitted = false;
    SupportFollowUp _followUp = SupportFollowUp::none;
    FocusReturn _focusReturn;
};

} // namespace quilra
