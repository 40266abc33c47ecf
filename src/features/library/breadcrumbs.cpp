/*
 * Shows the library's current folder path as a row of clickable crumbs that scrolls horizontally.
 * A fixed set of `maxShown` buttons, with separators between them, is built once. `sync` then
 * fills them from the controller's breadcrumbs and hides the unused ones, instead of rebuilding
 * widgets. Only the last `maxShown` crumbs are shown, and the last one is emphasised as the open
 * folder. Clicking a crumb asks the controller to open its path. After a resize or a change of
 * folder, the row scrolls to its end on the next event-loop pass, once the layout has settled.
 */
#include "features/library/breadcrumbs.h"

#include "app/theme.h"
#include "features/library/library_controller.h"
#include "widgets/focus_ring.h"
#include "widgets/themed_parts.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace quilra {

// One crumb: its label, bright and semibold when it is the open folder, grey otherwise.
class CrumbButton : public QAbstractButton {
public:
    explicit CrumbButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        // `_emphasised` starts as true, so this call gets past the early return and applies the
        // normal font.
        setEmphasised(false);
    }

    void setEmphasised(bool on)
    {
        // The early return is taken only when both the flag and the font weight already match,
        // which avoids a needless relayout.
        if (on == _emphasised && font().weight() == (on ? QFont::DemiBold : QFont::Normal))
            return;
        _emphasised = on;
        setFont(QuilraTheme::font(14, on ? QFont::DemiBold : QFont::Normal));
        updateGeometry();
        update();
    }

    // The width is the text's advance plus 12 pixels of padding, and the height is fixed at 28.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 12, 28}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The faint rounded backdrop appears on hover or on keyboard focus only.
        if (underMouse() || FocusRings::hasKeyboardFocus(this)) {
            p.setPen(Qt::NoPen);
            p.setBrush(QuilraTheme::withOpacity(ThemeRole::Text, 0.06));
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        p.setPen(QuilraTheme::color(_emphasised ? ThemeRole::Text : ThemeRole::Muted));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    bool _emphasised = true;
};

void Breadcrumbs::resizeEvent(QResizeEvent* event)
{
    HorizontalScrollRow::resizeEvent(event);
    // The scroll is deferred so that it runs after the layout has taken the new size into account.
    QTimer::singleShot(0, this, &HorizontalScrollRow::scrollToEnd);
}

QList<Breadcrumbs::Crumb> Breadcrumbs::shown(const QStringList& crumbs)
{
    // For example, with `maxShown + 2` crumbs, `first` is 2 and only the last `maxShown` crumbs
    // are returned.
    const qsizetype first = crumbs.size() > maxShown ? crumbs.size() - maxShown : 0;
    QList<Crumb> out;
    for (qsizetype i = first; i < crumbs.size(); ++i)
        out.append({crumbs[i], i == 0 ? crumbs[i] : QFileInfo(crumbs[i]).fileName()});
    return out;
}

Breadcrumbs::Breadcrumbs(LibraryController& controller, QWidget* parent)
    : HorizontalScrollRow(parent), _controller(controller)
{
    setObjectName(QStringLiteral("breadcrumbs"));
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    _row = new QWidget;
    _row->setObjectName(QStringLiteral("breadcrumbRow"));
    _layout = new QHBoxLayout(_row);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(2);
    for (int i = 0; i < maxShown; ++i) {
        if (i > 0) {
            QLabel* separator = themedLabel(QStringLiteral("/"), 14, ThemeRole::Muted);
            separator->setObjectName(QStringLiteral("crumbSeparator%1").arg(i));
            separator->hide();
            _separators.append(separator);
            _layout->addWidget(separator);
        }
        auto* button = new CrumbButton(_row);
        button->setObjectName(QStringLiteral("crumb%1").arg(i));
        button->hide();
        // The index is captured, but `_shown` is read at click time, so the button always opens
        // the crumb it currently shows. The bound check ignores clicks beyond the current list.
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            if (i < _shown.size())
                _controller.run(_controller.openPath(_shown[i].path, false), "Could not open folder");
        });
        _buttons.append(button);
        _layout->addWidget(button);
    }
    _layout->addStretch(1);
    setRow(_row);
    sync();
}

void Breadcrumbs::sync()
{
    const QList<Crumb> crumbs = shown(_controller.breadcrumbs());
    // An unchanged list returns early, so the row is not scrolled back to the end on every call.
    if (crumbs == _shown)
        return;
    _shown = crumbs;
    for (int i = 0; i < maxShown; ++i) {
        const bool on = i < crumbs.size();
        if (on) {
            _buttons[i]->setText(crumbs[i].label);
            _buttons[i]->setAccessibleName(crumbs[i].label);
            _buttons[i]->setToolTip(crumbs[i].path);
            // Only the last crumb, the open folder, is emphasised.
            _buttons[i]->setEmphasised(i == crumbs.size() - 1);
        }
        _buttons[i]->setVisible(on);
        // Separator i-1 sits before button i, so it shows only when that button does.
        if (i > 0)
            _separators[i - 1]->setVisible(on);
    }
    // A new folder: show its own crumb, at the end of the row.
    QTimer::singleShot(0, this, &HorizontalScrollRow::scrollToEnd);
}

} // namespace quilra
