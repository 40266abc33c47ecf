/*
 * Builds the two prompts for a saved logo and wraps each in a coroutine that resolves when the
 * prompt ends. askLogoChoice puts a LogoSheet over the window, opens it and awaits its closed
 * signal. The sheet covers the whole window as a scrim and keeps its panel at the bottom through
 * an event filter on the window. Row clicks, Escape and scrim presses all end in close, which
 * emits once. askLogoName opens a RenameLogoDialog, awaits finished, reads the field and then
 * deletes the dialog itself, because the dialog is set not to delete itself on close.
 */
#include "features/workspace/tabs/watermark_tab_sheet.h"

#include "app/theme.h"
#include "widgets/icons.h"
#include "widgets/themed_parts.h"

#include "widgets/sheet_parts.h"
#include <QAbstractButton>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quilra {

namespace {

constexpr int cornerRadius = 12;
constexpr int rowHeight = 48;
constexpr int rowIconSize = 22;

// One action row of the sheet: an icon and a title; hover lightens it.
class SheetRow final : public QAbstractButton {
public:
    SheetRow(const QString& icon, const QString& title, QWidget* parent) : QAbstractButton(parent), _icon(icon)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(rowHeight);
        // Hover events, together with the enter and leave repaints below, let the underMouse()
        // check in paintEvent follow the pointer.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Keyboard focus gets the same faint highlight as hover, so a row reached with Tab is
        // visibly marked.
        if (underMouse() || hasFocus())
            p.fillRect(rect(), QuilraTheme::withOpacity(ThemeRole::Text, 0.06));
        const qreal dpr = devicePixelRatioF();
        // The icon is centred vertically: (48 − 22) / 2 = 13 pixels from the top, 16 from the
        // left.
        p.drawPixmap(QPointF(16, (height() - rowIconSize) / 2.0), quilraIconPixmap(_icon, rowIconSize, ThemeRole::Gold,
                                                                                   IconStyle::Outlined, dpr));
        p.setPen(QuilraTheme::text());
        p.setFont(QuilraTheme::font(14, QFont::Medium));
        // Text starts after the 16-pixel margin, the 22-pixel icon and another 16-pixel gap, at x
        // = 54, and keeps 16 pixels clear on the right.
        p.drawText(rect().adjusted(16 + rowIconSize + 16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    // Repainting on enter and leave makes the hover highlight appear and clear at once.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QString _icon;
};

} // namespace

LogoSheet::LogoSheet(QWidget* window, const QString& logoName) : QWidget(window), _panel(new QWidget(this))
{
    setObjectName(QStringLiteral("logoSheet"));
    setFocusPolicy(Qt::StrongFocus);
    _panel->setObjectName(QStringLiteral("logoSheetPanel"));
    // Filtering the panel lets this class paint it and swallow its presses; filtering the window
    // lets place() follow its resizes.
    _panel->installEventFilter(this);
    window->installEventFilter(this);

    auto* layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);
    auto* heading = new QWidget(_panel);
    auto* headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(16, 6, 16, 10);
    headingColumn->setSpacing(2);
    QLabel* name = themedLabel(logoName, 15, ThemeRole::Text, QFont::DemiBold, heading);
    name->setObjectName(QStringLiteral("logoSheetName"));
    // Plain text, so a logo name that looks like markup is shown literally.
    name->setTextFormat(Qt::PlainText);
    QLabel* subtitle = themedLabel(QStringLiteral("Saved watermark"), 12, ThemeRole::Muted, QFont::Normal, heading);
    subtitle->setObjectName(QStringLiteral("logoSheetSubtitle"));
    headingColumn->addWidget(name);
    headingColumn->addWidget(subtitle);
    layout->addWidget(heading);

    auto* rename = new SheetRow(QStringLiteral("edit"), QStringLiteral("Rename"), _panel);
    rename->setObjectName(QStringLiteral("logoSheetRename"));
    auto* remove = new SheetRow(QStringLiteral("delete"), QStringLiteral("Delete"), _panel);
    remove->setObjectName(QStringLiteral("logoSheetDelete"));
    // Each row closes with its own choice; close emits closed only the first time.
    connect(rename, &QAbstractButton::clicked, this, [this] { close(LogoChoice::rename); });
    connect(remove, &QAbstractButton::clicked, this, [this] { close(LogoChoice::remove); });
    layout->addWidget(rename);
    layout->addWidget(remove);
}

LogoSheet::~LogoSheet()
{
    // If the sheet is destroyed before close ran, awaiters still hear closed, with none.
    if (!_emitted) {
        _emitted = true;
        Q_EMIT closed(LogoChoice::none);
    }
}

void LogoSheet::open()
{
    // Geometry is set before showing so the sheet appears already covering the window; focus is
    // captured before setFocus so it can be handed back.
    place();
    _focusReturn.capture();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

void LogoSheet::close(LogoChoice choice)
{
    // Guards against a second close, such as a row click racing Escape, and stops the destructor
    // from emitting again.
    if (_emitted)
        return;
    _emitted = true;
    // Focus goes back before hiding, while the sheet still holds it.
    _focusReturn.giveBack(this);
    hide();
    Q_EMIT closed(choice);
    // Awaiters hear `closed` through a queued call on this object: delete it only after that.
    QTimer::singleShot(0, this, &QObject::deleteLater);
}

// Covers the whole window, then centres a panel at most 640 wide on the bottom edge. A 900×600
// window gives a 640-wide panel at x = 130, as tall as its size hint but no more than 600.
void LogoSheet::place()
{
    const QWidget* window = parentWidget();
    setGeometry(window->rect());
    const int w = qMin(width(), maxPanelWidth);
    const int h = qMin(_panel->sizeHint().height(), height());
    _panel->setGeometry((width() - w) / 2, height() - h, w, h);
}

bool LogoSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if (watched == _panel) {
        if (event->type() == QEvent::Paint) {
            QPainter p(_panel);
            // The rounded panel is painted here and the event is not passed on.
            paintSheetPanel(p, _panel->rect(), cornerRadius);
            return true;
        }
        // An ignored press on the child panel would otherwise propagate to the sheet and close it.
        if (event->type() == QEvent::MouseButtonPress)
            return true; // a press on the panel is not a press on the scrim
    }
    return QWidget::eventFilter(watched, event);
}

void LogoSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close(LogoChoice::none);
        return;
    }
    QWidget::keyPressEvent(event);
}

void LogoSheet::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on the scrim dismisses; other buttons do nothing.
    if (event->button() == Qt::LeftButton)
        close(LogoChoice::none);
}

void LogoSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The 75% panel colour dims the window behind the sheet.
    p.fillRect(rect(), QuilraTheme::withOpacity(ThemeRole::Panel, 0.75));
}

RenameLogoDialog::RenameLogoDialog(QWidget* window, const QString& name)
    : DialogFrame(window, QStringLiteral("Rename watermark"), 300), _field(new QLineEdit(name, this))
{
    setObjectName(QStringLiteral("renameLogoDialog"));
    // Deleted by its opener once the text is read: see askLogoName.
    setAttribute(Qt::WA_DeleteOnClose, false);
    _field->setObjectName(QStringLiteral("renameLogoField"));
    _field->setPlaceholderText(QStringLiteral("e.g. Company A"));
    _field->setFont(QuilraTheme::font(14));
    content()->addWidget(_field);
    QPushButton* cancel = addAction(QStringLiteral("Cancel"), "renameLogoCancel");
    QPushButton* save = addAction(QStringLiteral("Save"), "renameLogoSave", ActionKind::filled);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    // Enter in the field accepts, the same as Save.
    connect(_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    // Selecting the prefilled name lets typing replace it at once.
    _field->selectAll();
    _field->setFocus(Qt::OtherFocusReason);
}

QString RenameLogoDialog::text() const { return _field->text(); }

QCoro::Task<LogoChoice> askLogoChoice(QWidget* context, QString logoName)
{
    // A null context resolves to none at once, without showing anything.
    if (context == nullptr)
        co_return LogoChoice::none;
    auto* sheet = new LogoSheet(context->window(), logoName);
    sheet->open();
    // The sheet deletes itself after closed, so nothing here owns it; the signal's argument
    // becomes the result.
    const LogoChoice choice = co_await qCoro(sheet, &LogoSheet::closed);
    co_return choice;
}

QCoro::Task<std::optional<QString>> askLogoName(QWidget* context, QString name)
{
    if (context == nullptr)
        co_return std::nullopt;
    // QPointer notices if the dialog is deleted during the await, for example along with its
    // window.
    QPointer<RenameLogoDialog> dialog = new RenameLogoDialog(context->window(), name);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    // The text is read before deleteLater, which only deletes once control returns to the event
    // loop.
    const QString text = dialog->text();
    dialog->deleteLater();
    // Only an accepted dialog yields text; an empty field still comes back as an answer.
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return text;
}

} // namespace quilra
