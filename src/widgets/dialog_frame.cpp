/*
 * Builds the frame shared by support dialogs. The constructor lays out a heading label, a
 * fixed-width content column and a right-aligned row of actions. Subclasses then fill the column
 * with addText() and the row with addAction(). Painting uses QDialog's own until setSurface()
 * picks a theme role; from then on paintEvent() fills the whole dialog itself and draws a hairline
 * edge.
 */
#include "widgets/dialog_frame.h"

#include "widgets/themed_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quilra {

// _content and _actions start without a parent and are adopted below, by contentHolder->setLayout
// and by outer->addLayout.
DialogFrame::DialogFrame(QWidget* window, const QString& heading, int contentWidth)
    : QDialog(window), _content(new QVBoxLayout), _actions(new QHBoxLayout)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(heading);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QuilraTheme::panel());
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(16);
    auto* title = new QLabel(heading, this);
    title->setObjectName(QStringLiteral("dialogHeading"));
    title->setFont(QuilraTheme::font(18, QFont::DemiBold));
    outer->addWidget(title);
    auto* contentHolder = new QWidget(this);
    contentHolder->setFixedWidth(contentWidth);
    contentHolder->setLayout(_content);
    _content->setContentsMargins(0, 0, 0, 0);
    _content->setSpacing(10);
    outer->addWidget(contentHolder);
    // The stretch goes in before any button, so every button added later by addAction() lands to
    // its right and the row hugs the right edge.
    _actions->addStretch(1);
    _actions->setSpacing(8);
    outer->addLayout(_actions);
}

void DialogFrame::setSurface(ThemeRole role)
{
    _surface = role;
    update();
}

void DialogFrame::paintEvent(QPaintEvent* event)
{
    if (!_surface) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), QuilraTheme::color(*_surface));
    p.setPen(QPen(QuilraTheme::hairline(), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1-pixel pen on the outermost pixel row, so the edge is
    // drawn sharp and not half clipped.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

QPushButton* DialogFrame::addAction(const QString& text, const char* objectName, ActionKind kind)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(objectName));
    // Off so that pressing Enter does not trigger a button merely because it has the focus.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    _actions->addWidget(button);
    // A filled button keeps the style-sheet look chosen by its class property; only text buttons
    // get the flat, gold-text palette below.
    if (kind == ActionKind::filled) {
        button->setProperty("quilraClass", QStringLiteral("filled"));
        return button;
    }
    button->setProperty("quilraClass", QStringLiteral("text"));
    button->setFlat(true);
    QPalette pal = button->palette();
    pal.setColor(QPalette::Active, QPalette::ButtonText, QuilraTheme::gold());
    pal.setColor(QPalette::Inactive, QPalette::ButtonText, QuilraTheme::gold());
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QuilraTheme::withOpacity(ThemeRole::Muted, 0.6));
    button->setPalette(pal);
    return button;
}

QLabel* DialogFrame::addText(const QString& text, double px, ThemeRole role, QFont::Weight weight)
{
    QLabel* label = themedLabel(text, px, role, weight, this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _content->addWidget(label);
    return label;
}

} // namespace quilra
