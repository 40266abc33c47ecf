#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QVariantAnimation;

namespace quilra {

// Pages side by side, one per viewport, moved by a horizontal drag on a page's free area, a
// horizontal touchpad swipe, or `animateToPage`. The pages stay alive while another one shows.
class PageView : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds animationDuration{280};

    explicit PageView(QWidget* parent = nullptr);

    // Takes the pages as children, in order, and shows `current`.
    void setPages(const QList<QWidget*>& pages, int current);
    const QList<QPointer<QWidget>>& pages() const { return _pages; }

    // The page the view rests on, or is moving to.
    int currentPage() const { return _target; }
    // Moves to page i over the animation duration with an ease-out cubic curve.
    void animateToPage(int i);
    void jumpToPage(int i);
    bool isMoving() const;
    // How far the row of pages is scrolled, in pixels (page i rests at i × width).
    double offset() const { return _offset; }

Q_SIGNALS:
    // The view came to rest on page i after the user moved it.
    void pageChanged(int i);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int _count() const { return static_cast<int>(_pages.size()); }
    int _clampPage(int i) const;
    void _setOffset(double offset);
    void _layoutPages();
    void _settle(int page, bool byUser);

    QList<QPointer<QWidget>> _pages;
    double _offset = 0;
    int _target = 0;
    bool _targetByUser = false;
    QVariantAnimation* _animation;

    std::optional<QPointF> _pressAt;
    double _pressOffset = 0;
    bool _dragging = false;

    double _wheelSum = 0;
    bool _wheelLocked = false;
    QElapsedTimer _lastWheel;
};

} // namespace quilra
