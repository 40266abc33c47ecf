/*
 * Provides ToolStage, a titled panel with a Done button over a scrolled, padded tool body, and
 * StageArea, which holds at most one stage and can cross-fade from a snapshot of the old stage to
 * the new one. ToolStage works out its preferred height from the body's height-for-width or size
 * hint. It checks that height again after layout requests and width changes, and signals only when
 * the value differs. StageArea draws a hairline on the edge facing the preview and insets the
 * stage by one pixel past it. It emits settled when a fade that had an outgoing snapshot ends.
 */
#include "features/workspace/workspace_stage.h"

#include "app/theme.h"
#include "widgets/themed_parts.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quilra {

ToolStage::ToolStage(const QString& key, const QString& title, QWidget* body, double topPadding, QWidget* parent)
    : QWidget(parent), _key(key), _body(body), _scroll(new QScrollArea), _topPadding(int(topPadding))
{
    setObjectName(QStringLiteral("toolStage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    header->setFixedHeight(headerHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 0, 6, 0);
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("stageTitle"));
    titleLabel->setFont(QuilraTheme::font(14, QFont::DemiBold));
    row->addWidget(titleLabel, 1);
    auto* doneButton = new QPushButton(QStringLiteral("Done"));
    doneButton->setObjectName(QStringLiteral("stageDoneButton"));
    doneButton->setFlat(true);
    doneButton->setCursor(Qt::PointingHandCursor);
    doneButton->setFont(QuilraTheme::font(13, QFont::DemiBold));
    doneButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 10px; background: transparent; }"
                                             "QPushButton:hover { background: %2; border-radius: 4px; }")
                                  .arg(QuilraTheme::gold().name(QColor::HexArgb),
                                       QuilraTheme::withOpacity(ThemeRole::Gold, 0.12).name(QColor::HexArgb)));
    connect(doneButton, &QPushButton::clicked, this, &ToolStage::done);
    row->addWidget(doneButton);
    column->addWidget(header);

    column->addWidget(hairlineDivider(Qt::Horizontal));

    auto* padded = new QWidget;
    auto* padding = new QVBoxLayout(padded);
    padding->setContentsMargins(sidePadding, _topPadding, sidePadding, bottomPadding);
    padding->setSpacing(0);
    padding->addWidget(_body);
    // The stretch keeps the body at the top when the scroll area is taller than the body.
    padding->addStretch(1);
    _scroll->setObjectName(QStringLiteral("stageScroll"));
    _scroll->setWidget(padded);
    // Resizable content follows the viewport's width, and with the horizontal bar off the body is
    // never wider than the stage.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both are transparent so the stage's raised fill shows through.
    _scroll->viewport()->setAutoFillBackground(false);
    padded->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);
    // Every change of the body's layout reaches the scrolled holder as a layout request.
    padded->installEventFilter(this);
}

int ToolStage::preferredHeight() const
{
    // Wrapping rows (chips) are as tall as the stage's width makes them.
    const int bodyWidth = width() - 2 * sidePadding;
    // Before the first layout the width may be zero or negative, and then the size hint is used.
    // Example: a 321-wide stage asks the body for its height at 321 − 2 × sidePadding.
    const int bodyHeight = _body->hasHeightForWidth() && bodyWidth > 0 ? _body->heightForWidth(bodyWidth)
                                                                        : _body->sizeHint().height();
    // The header, the extra pixel, the top padding, the body and the bottom padding add up to the
    // height the stage asks for.
    return headerHeight + 1 + _topPadding + bodyHeight + bottomPadding;
}

void ToolStage::checkPreferredHeight()
{
    const int height = preferredHeight();
    // Unchanged heights are not signalled, so the screen does not place its parts again for
    // nothing.
    if (height == _reportedHeight)
        return;
    _reportedHeight = height;
    Q_EMIT preferredHeightChanged();
}

bool ToolStage::eventFilter(QObject* watched, QEvent* event)
{
    // Answered once the layouts have settled, so the body's hint is the new one.
    if (event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &ToolStage::checkPreferredHeight, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void ToolStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only width affects the preferred height. Ignoring height changes keeps the placement that
    // resizes the stage from starting another check.
    if (event->oldSize().width() != width())
        QMetaObject::invokeMethod(this, &ToolStage::checkPreferredHeight, Qt::QueuedConnection);
}

void ToolStage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QuilraTheme::raised());
}

StageArea::StageArea(QWidget* parent) : QWidget(parent), _fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("stageArea"));
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    _fade->setDuration(fadeMs);
    _fade->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step sets the new stage's opacity and repaints the fading snapshot.
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (_stage) {
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_stage->graphicsEffect()))
                effect->setOpacity(v.toDouble());
        }
        update();
    });
    connect(_fade, &QVariantAnimation::finished, this, &StageArea::finishFade);
}

bool StageArea::hasKey(const std::optional<QString>& key) const
{
    // An empty key matches only when no stage is shown.
    if (!key)
        return _stage == nullptr;
    return _stage != nullptr && _stage->key() == *key;
}

bool StageArea::animating() const
{
    return _fade->state() == QAbstractAnimation::Running;
}

void StageArea::setEdge(Edge edge)
{
    if (edge == _edge)
        return;
    _edge = edge;
    if (_stage)
        _stage->setGeometry(contentRect());
    update();
}

void StageArea::setStage(ToolStage* stage, bool crossFade)
{
    // A stage with the key already shown is discarded and the current one kept along with its
    // state. The caller must not use the passed stage afterwards.
    if (stage && _stage && stage->key() == _stage->key()) {
        delete stage;
        return;
    }
    if (!stage && !_stage)
        return;
    // stop() does not emit finished, so a fade that is cut short leaves its snapshot to be
    // replaced below.
    _fade->stop();
    if (_stage) {
        // A snapshot is taken only when the old stage is visible. Otherwise there is nothing to
        // fade, and no settled signal follows.
        if (crossFade && isVisible() && _stage->isVisible()) {
            _outgoing = _stage->grab();
            // Kept so the screen can hold the old height while the snapshot fades.
            _outgoingHeight = height();
        } else {
            _outgoing = QPixmap();
            _outgoingHeight = 0;
        }
        // Deleting the old stage deletes its controls too.
        delete _stage;
        _stage = nullptr;
    }
    _stage = stage;
    if (_stage) {
        _stage->setParent(this);
        _stage->setGeometry(contentRect());
        // The new stage starts fully transparent, and the animation raises its opacity.
        if (crossFade) {
            auto* effect = new QGraphicsOpacityEffect(_stage);
            effect->setOpacity(0.0);
            _stage->setGraphicsEffect(effect);
        }
        _stage->show();
    }
    if (crossFade) {
        _fade->start();
    } else {
        // Without a cross-fade the end state is applied at once.
        finishFade();
    }
    update();
}

void StageArea::finishFade()
{
    const bool hadOutgoing = !_outgoing.isNull();
    _outgoing = QPixmap();
    _outgoingHeight = 0;
    // Removing the effect lets the stage paint directly once the fade is over.
    if (_stage)
        _stage->setGraphicsEffect(nullptr);
    update();
    if (hadOutgoing)
        Q_EMIT settled();
}

QRect StageArea::contentRect() const
{
    // The one-pixel inset leaves the left or top edge free for the hairline.
    return _edge == Edge::Left ? rect().adjusted(1, 0, 0, 0) : rect().adjusted(0, 1, 0, 0);
}

void StageArea::resizeEvent(QResizeEvent*)
{
    if (_stage)
        _stage->setGeometry(contentRect());
}

void StageArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The hairline is drawn while a stage or a snapshot is present, and not on an empty area.
    if (_stage || !_outgoing.isNull()) {
        if (_edge == Edge::Left)
            p.fillRect(QRect(0, 0, 1, height()), QuilraTheme::hairline());
        else
            p.fillRect(QRect(0, 0, width(), 1), QuilraTheme::hairline());
    }
    // The snapshot fades out as the new stage fades in; at an animation value of 0.25 it is drawn
    // at opacity 0.75.
    if (!_outgoing.isNull() && _fade->state() == QAbstractAnimation::Running) {
        p.setOpacity(1.0 - _fade->currentValue().toDouble());
        p.drawPixmap(contentRect().topLeft(), _outgoing);
    }
}

} // namespace quilra
