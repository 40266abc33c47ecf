/*
 * Builds the library's empty-state panel: a scrollable column, centred over an accent glow,
 * holding a badge icon, a title, a message, up to two action buttons and a wrapping row of
 * recent-place chips. setContent stores the texts and callbacks, then shows or hides each part
 * depending on whether its label and callback are present. It rebuilds the chips only when the
 * list to show has changed. Buttons and chips look up their callback in _content when clicked, so
 * a later setContent redirects existing connections without reconnecting them.
 */
#include "features/library/gallery_empty_state.h"

#include "app/theme.h"
#include "widgets/icons.h"
#include "widgets/themed_parts.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace quilra {

namespace {

// A row of chips that wraps onto further lines, centred.
class WrapRow final : public QWidget {
public:
    // The Minimum vertical policy stops the enclosing layout from squeezing the row below the
    // height that heightForWidth reports.
    explicit WrapRow(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum); }

    bool hasHeightForWidth() const override { return true; }
    // Measures by running the same placement routine as resizeEvent, with apply off so no chip
    // moves.
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {LibraryEmptyState::maxContentWidth, heightForWidth(LibraryEmptyState::maxContentWidth)}; }
    // Before the first layout the width is 0, so it measures at maxContentWidth instead.
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : LibraryEmptyState::maxContentWidth)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Fills lines greedily and centres each one. For example, at width 300 with three chips of
    // width 120 and the gap of 8, line one holds 120+8+120=248 and the third chip
    // (248+8+120=376>300) starts a new line. Line one then starts at x=(300-248)/2=26. It returns
    // the total height without the trailing gap, so with no visible chips the result is
    // max(0,-8)=0.
    int place(int width, bool apply) const
    {
        constexpr int gap = 8;
        QList<QList<QWidget*>> lines(1);
        QList<int> widths(1, 0);
        for (QObject* child : children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w->isHidden())
                continue;
            // A chip wider than the row is capped at the row's width.
            const int cw = std::min(width, w->sizeHint().width());
            // The non-empty check puts an oversized chip on a line of its own and never opens an
            // empty line.
            if (!lines.last().isEmpty() && widths.last() + gap + cw > width) {
                lines.append(QList<QWidget*>());
                widths.append(0);
            }
            widths.last() += (lines.last().isEmpty() ? 0 : gap) + cw;
            lines.last().append(w);
        }
        int y = 0;
        for (int i = 0; i < lines.size(); ++i) {
            // Only the first line can be empty, which happens when no visible child exists.
            if (lines.at(i).isEmpty())
                continue;
            int x = (width - widths.at(i)) / 2;
            int lineHeight = 0;
            for (QWidget* w : lines.at(i)) {
                const QSize hint(std::min(width, w->sizeHint().width()), w->sizeHint().height());
                if (apply)
                    w->setGeometry(QRect(QPoint(x, y), hint));
                x += hint.width() + gap;
                lineHeight = std::max(lineHeight, hint.height());
            }
            y += lineHeight + gap;
        }
        return std::max(0, y - gap);
    }
};

// The scrolled content, over a soft radial glow of the accent colour.
class GlowHolder final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPointF centre(width() / 2.0, height() / 2.0);
        // The glow radius is 55% of the shorter side, but never less than 160 px.
        QRadialGradient glow(centre, std::max(160.0, std::min(width(), height()) * 0.55));
        glow.setColorAt(0, QuilraTheme::withOpacity(ThemeRole::Gold, 0.12));
        glow.setColorAt(1, QuilraTheme::withOpacity(ThemeRole::Gold, 0.0));
        // The opaque background goes down first so the translucent gradient blends over it.
        p.fillRect(rect(), QuilraTheme::background());
        p.fillRect(rect(), glow);
    }
};

QPushButton* button(const QString& styleClass, const char* objectName, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setCursor(Qt::PointingHandCursor);
    QuilraTheme::setStyleClass(b, styleClass);
    return b;
}

// Falls back to the whole path when it has no file name part, for example "/photos/" is shown as
// "/photos/".
QString placeLabel(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

// The labels and buttons are created without a parent and are reparented into the column below,
// just before each is added to its layout.
LibraryEmptyState::LibraryEmptyState(QWidget* parent)
    : QWidget(parent), _scroll(new QScrollArea(this)), _badge(new QWidget), _badgeIcon(new QLabel(_badge)),
      _title(themedLabel(QString(), 22, ThemeRole::Text, QFont::DemiBold)),
      _message(themedLabel(QString(), 14, ThemeRole::Muted)), _primary(button(QStringLiteral("filled"), "emptyPrimary", nullptr)),
      _secondary(button(QStringLiteral("outlined"), "emptySecondary", nullptr)),
      _recentHeader(themedLabel(QStringLiteral("RECENT PLACES"), 11, ThemeRole::Muted, QFont::DemiBold)),
      _recentRow(new WrapRow(nullptr))
{
    setObjectName(QStringLiteral("libraryEmptyState"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_scroll);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A transparent viewport lets GlowHolder's painting show through the scroll area.
    _scroll->viewport()->setAutoFillBackground(false);

    auto* holder = new GlowHolder;
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(holder);
    column->setObjectName(QStringLiteral("emptyContent"));
    column->setMaximumWidth(maxContentWidth);
    // The 1:100 stretch ratio lets the column take nearly all the width up to maxContentWidth
    // while staying centred.
    centring->addStretch(1);
    centring->addWidget(column, 100);
    centring->addStretch(1);
    _scroll->setWidget(holder);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This stretch, paired with the one at the end, centres the content vertically when it is
    // shorter than the viewport.
    layout->addStretch(1);

    _badge->setParent(column);
    _badge->setObjectName(QStringLiteral("emptyBadge"));
    _badge->setFixedSize(88, 88);
    _badge->setStyleSheet(QStringLiteral("#emptyBadge { background: %1; border: 1px solid %2; border-radius: 24px; }")
                              .arg(QuilraTheme::withOpacity(ThemeRole::Gold, 0.12).name(QColor::HexArgb),
                                   QuilraTheme::withOpacity(ThemeRole::Gold, 0.3).name(QColor::HexArgb)));
    // The 40 px icon sits inside the 88 px badge with a 24 px inset on each side (24+40+24=88).
    _badgeIcon->setGeometry(24, 24, 40, 40);
    _badgeIcon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    layout->addWidget(_badge, 0, Qt::AlignHCenter);
    layout->addSpacing(18);

    _title->setParent(column);
    _title->setObjectName(QStringLiteral("emptyTitle"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    layout->addWidget(_title);
    layout->addSpacing(8);
    _message->setParent(column);
    _message->setObjectName(QStringLiteral("emptyMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    layout->addWidget(_message);
    layout->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    _primary->setParent(column);
    _primary->setIcon(quilraIcon(QStringLiteral("folder_open"), ThemeRole::Background));
    _secondary->setParent(column);
    _secondary->setIcon(quilraIcon(QStringLiteral("arrow_upward"), ThemeRole::Text));
    buttons->addWidget(_primary);
    buttons->addWidget(_secondary);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The callback is checked at click time, because setContent may have left it empty.
    connect(_primary, &QPushButton::clicked, this, [this] {
        if (_content.primary)
            _content.primary();
    });
    connect(_secondary, &QPushButton::clicked, this, [this] {
        if (_content.secondary)
            _content.secondary();
    });

    layout->addSpacing(26);
    _recentHeader->setParent(column);
    _recentHeader->setObjectName(QStringLiteral("recentPlacesHeader"));
    _recentHeader->setAlignment(Qt::AlignCenter);
    layout->addWidget(_recentHeader);
    layout->addSpacing(10);
    _recentRow->setParent(column);
    _recentRow->setObjectName(QStringLiteral("recentPlaces"));
    layout->addWidget(_recentRow);
    layout->addStretch(1);
}

void LibraryEmptyState::setContent(EmptyStateContent content)
{
    _content = std::move(content);
    _badgeIcon->setPixmap(quilraIconPixmap(_content.icon, 40, ThemeRole::Gold, IconStyle::Outlined, devicePixelRatioF()));
    _title->setText(_content.title);
    _message->setText(_content.message);
    _primary->setText(_content.primaryLabel);
    // The primary button shows whenever it has a label, even without a callback. The secondary
    // button needs both a label and a callback.
    _primary->setVisible(!_content.primaryLabel.isEmpty());
    _secondary->setText(_content.secondaryLabel);
    _secondary->setVisible(!_content.secondaryLabel.isEmpty() && bool(_content.secondary));
    const bool showRecent = !_content.recent.isEmpty() && bool(_content.onRecent);
    _recentHeader->setVisible(showRecent);
    _recentRow->setVisible(showRecent);
    // Comparing against the chips already shown avoids tearing them down and rebuilding them on
    // every setContent call with an unchanged list.
    const QStringList wanted = showRecent ? _content.recent : QStringList();
    if (wanted != _shownRecent)
        _rebuildRecent();
}

void LibraryEmptyState::_rebuildRecent()
{
    // Old chips are renamed and hidden at once, because deleteLater keeps them alive until the
    // event loop runs. WrapRow skips hidden children, and clearing the name keeps lookups by name
    // from finding them.
    const QList<QPushButton*> old = _recentRow->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (QPushButton* chip : old) {
        chip->setObjectName(QString());
        chip->hide();
        chip->deleteLater();
    }
    // Uses the same condition as showRecent, so a list with no onRecent callback produces no
    // chips.
    _shownRecent = (!_content.recent.isEmpty() && _content.onRecent) ? _content.recent : QStringList();
    int i = 0;
    for (const QString& path : _shownRecent) {
        auto* chip = new QPushButton(placeLabel(path), _recentRow);
        // Chips are named by position, recentPlace_0, recentPlace_1 and so on, in list order.
        chip->setObjectName(QStringLiteral("recentPlace_%1").arg(i++));
        chip->setToolTip(path);
        chip->setIcon(quilraIcon(QStringLiteral("folder"), ThemeRole::Muted));
        chip->setCursor(Qt::PointingHandCursor);
        QuilraTheme::setStyleClass(chip, QStringLiteral("chip"));
        chip->show();
        // The path is captured by value, so each chip keeps its own string after _content is
        // replaced.
        connect(chip, &QPushButton::clicked, this, [this, path] {
            if (_content.onRecent)
                _content.onRecent(path);
        });
    }
    // The parent column's layout is invalidated too, so the column recomputes its height for the
    // new number of chip lines.
    _recentRow->updateGeometry();
    if (auto* l = _recentRow->parentWidget()->layout())
        l->invalidate();
}

} // namespace quilra
