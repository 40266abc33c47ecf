#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>

class QHBoxLayout;

namespace quilra {

class SegmentPill;
class SegmentScrollCue;

// One pill of an AdjustSegmentBar: a Material icon name (see widgets/icons.h) and a label.
struct AdjustSegmentItem {
    QString icon;
    QString label;
    bool operator==(const AdjustSegmentItem&) const = default;
};

// A row of pill buttons, 36 high, that scrolls horizontally when narrower than its pills;
// a clipped end fades out under an arrow button ("segmentScrollLeft" / "segmentScrollRight")
// that scrolls the hidden pills in.
// Controlled like AdjustSlider: a click on a pill only reports `selected(index)`; the owner
// answers with setSelectedIndex(). Highlight changes animate over 180 ms.
// Pills are named "segmentPill<index>" and carry their label as accessible name.
class AdjustSegmentBar : public QScrollArea {
    Q_OBJECT

public:
    explicit AdjustSegmentBar(QWidget* parent = nullptr);
    AdjustSegmentBar(const QList<AdjustSegmentItem>& items, QWidget* parent = nullptr);

    // Rebuilds the pills only when the items differ from the current ones.
    void setItems(const QList<AdjustSegmentItem>& items);
    QList<AdjustSegmentItem> items() const { return _items; }
    // The highlighted position; out of range highlights none.
    void setSelectedIndex(int index);
    int selectedIndex() const { return _selected; }
    int count() const { return int(_items.size()); }
    SegmentPill* pill(int index) const;
    SegmentScrollCue* leadingCue() const { return _leadingCue; }
    SegmentScrollCue* trailingCue() const { return _trailingCue; }

    static constexpr int barHeight = 36;
    static constexpr int pillGap = 6;
    static constexpr int animationMs = 180;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A click (or Space/Enter) on the pill at `index`.
    void selected(int index);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void revealSelected();
    // Shows a cue at each end that hides pills, and places both over the viewport's edges.
    void updateCues();
    // Scrolls the next pill hidden beyond the cue's end fully into view.
    void scrollTowards(const SegmentScrollCue* cue);
    SegmentScrollCue* _leadingCue;
    SegmentScrollCue* _trailingCue;
    QList<AdjustSegmentItem> _items;
    QList<SegmentPill*> _pills;
    QWidget* _row;
    QHBoxLayout* _layout;
    int _selected = -1;
};

} // namespace quilra
