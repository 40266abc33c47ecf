/*
 * Shows one notice at a time as a rounded panel near the bottom centre of a top-level window. of()
 * finds or makes the host as a direct child of the window. showNotice sets the text, places and
 * raises the panel and starts the one-shot timer that hides it. The host filters its window's
 * resizes to keep its place, and lets mouse events pass to the content beneath.
 */
#include "widgets/notice_host.h"

#include "app/theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quilra {

QPointer<NoticeHost> NoticeHost::of(QWidget* widget)
{
    if (widget == nullptr)
        return nullptr;
    QWidget* window = widget->window();
    // The constructor always parents a host to the window itself, so looking only at direct
    // children finds it.
    if (auto* existing = window->findChild<NoticeHost*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new NoticeHost(window);
}

NoticeHost::NoticeHost(QWidget* window)
    : QWidget(window), _label(new QLabel(this)), _timer(TimerFactory::system().createTimer())
{
    setObjectName(QStringLiteral("noticeHost"));
    // Clicks pass through the panel to the window's content.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _label->setObjectName(QStringLiteral("noticeText"));
    _label->setWordWrap(true);
    _label->setFont(QuilraTheme::font(13));
    QPalette pal = _label->palette();
    pal.setColor(QPalette::WindowText, QuilraTheme::text());
    _label->setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(_label);
    window->installEventFilter(this);
    // Starts hidden; place() runs when a notice shows.
    hide();
}

void NoticeHost::showNotice(const QString& text)
{
    _label->setText(text);
    place();
    show();
    raise();
    _timer->start(duration, [this] { hideNotice(); });
}

void NoticeHost::hideNotice()
{
    // Clearing the text along with hiding keeps currentText empty afterwards.
    _label->clear();
    hide();
}

void NoticeHost::setTimerFactory(TimerFactory& factory)
{
    // A notice on screen is timed again on the new factory's timer for the full duration; the old
    // timer is released with the unique_ptr.
    const bool showing = _timer->isActive();
    _timer = factory.createTimer();
    if (showing)
        _timer->start(duration, [this] { hideNotice(); });
}

QString NoticeHost::currentText() const { return isVisible() ? _label->text() : QString(); }

bool NoticeHost::eventFilter(QObject* watched, QEvent* event)
{
    // Also while the window is not shown yet: a notice of start-up comes before the window
    // takes its first size.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
        place();
    return QWidget::eventFilter(watched, event);
}

void NoticeHost::place()
{
    const QWidget* window = parentWidget();
    const int margin = 16;
    // A window 800 wide gives min(560, 768) = 560; 400 wide gives 368; under 32 wide gives 0.
    const int width = qMax(0, qMin(560, window->width() - 2 * margin));
    // Leaves room for the layout's 16-pixel side margins.
    _label->setFixedWidth(qMax(0, width - 32));
    adjustSize();
    resize(width, sizeHint().height());
    // Centred horizontally, 16 pixels above the window's bottom edge.
    move((window->width() - width) / 2, window->height() - height() - margin);
}

void NoticeHost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1-pixel hairline inside the widget and on pixel centres.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, QuilraTheme::raised());
    p.setPen(QuilraTheme::hairline());
    p.drawPath(path);
}

} // namespace quilra
