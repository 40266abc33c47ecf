/*
 * Shows a photo's action menu in one of two forms and reports a single choice back through a
 * callback. On wider windows `show` builds a QMenu popup whose actions carry their ImageMenuAction
 * as integer data; the choice is caught on `triggered` and delivered after the menu hides. On
 * phone-sized windows it opens an ImageMenuSheet over the whole window, which emits `closed` once
 * and then deletes itself. Both forms take their text, icons and object names from the same
 * helpers, and both disable their actions when the name is unreadable.
 */
#include "features/library/image_menu.h"

#include "features/library/unreadable_name.h"

#include "app/layout.h"
#include "app/text_scale.h"
#include "app/theme.h"
#include "widgets/icons.h"
#include "widgets/themed_parts.h"

#include "widgets/sheet_parts.h"
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace quilra {

namespace {

struct Item {
    ImageMenuAction action;
    const char* icon;
};

// For openLast the last app's name is appended, or nothing when none is set; buildPopup adds that
// item only for a non-empty name.
QString textOf(ImageMenuAction action, const ImageMenuRequest& request)
{
    switch (action) {
    case ImageMenuAction::view:
        return QStringLiteral("View");
    case ImageMenuAction::edit:
        return QStringLiteral("Edit in Quilra");
    case ImageMenuAction::openDefault:
        return QStringLiteral("Edit with default app");
    case ImageMenuAction::openLast:
        return QStringLiteral("Edit with ") + request.lastApp.value_or(QString());
    case ImageMenuAction::openWith:
        return QStringLiteral("Edit with\u2026");
    case ImageMenuAction::reveal:
        return QStringLiteral("Show in file manager");
    }
    return {};
}

// Icon names for quilraIcon; the trailing return is reached only for a value outside the enum.
const char* iconOf(ImageMenuAction action)
{
    switch (action) {
    case ImageMenuAction::view:
        return "visibility";
    case ImageMenuAction::edit:
        return "edit";
    case ImageMenuAction::openDefault:
        return "open_in_new";
    case ImageMenuAction::openLast:
        return "apps";
    case ImageMenuAction::openWith:
        return "more_horiz";
    case ImageMenuAction::reveal:
        return "folder_open";
    }
    return "";
}

} // namespace

// These ids make the object names of the items, such as "imageMenu_open_last" and
// "imageMenuSheet_edit", so each item can be found by name.
QString imageMenuActionId(ImageMenuAction action)
{
    switch (action) {
    case ImageMenuAction::view:
        return QStringLiteral("view");
    case ImageMenuAction::edit:
        return QStringLiteral("edit");
    case ImageMenuAction::openDefault:
        return QStringLiteral("open_default");
    case ImageMenuAction::openLast:
        return QStringLiteral("open_last");
    case ImageMenuAction::openWith:
        return QStringLiteral("open_with");
    case ImageMenuAction::reveal:
        return QStringLiteral("reveal");
    }
    return {};
}

QMenu* ImageMenu::buildPopup(QWidget* context, const ImageMenuRequest& request)
{
    auto* menu = new QMenu(context);
    menu->setObjectName(QStringLiteral("imageMenu"));
    // Rows 36 high with a small grey icon before the text.
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 24px; padding: 6px 16px 6px 10px; }"
                                       "QMenu::icon { padding-left: 10px; }"));
    // With an unreadable name, a disabled message and a separator lead the menu, and add() below
    // disables every action as well.
    if (request.unreadableName) {
        QAction* message = menu->addAction(quilraIcon(QStringLiteral("broken_image"), ThemeRole::Muted),
                                           unreadableNameMessage());
        message->setObjectName(QStringLiteral("imageMenu_unreadableName"));
        message->setEnabled(false);
        menu->addSeparator();
    }
    auto add = [&](ImageMenuAction action) {
        QAction* a = menu->addAction(quilraIcon(QString::fromLatin1(iconOf(action)), ThemeRole::Muted),
                                     textOf(action, request));
        a->setObjectName(QStringLiteral("imageMenu_") + imageMenuActionId(action));
        // The action travels as an int in the QAction's data, and show() turns it back into an
        // ImageMenuAction when the menu is triggered.
        a->setData(int(action));
        a->setEnabled(!request.unreadableName);
    };
    // The items run View, Edit, separator, default app, last app, Edit with…, separator, reveal.
    // View is dropped from fullscreen, and the last app is dropped when its name is empty.
    if (!request.fromFullscreen)
        add(ImageMenuAction::view);
    add(ImageMenuAction::edit);
    menu->addSeparator();
    add(ImageMenuAction::openDefault);
    if (request.lastApp && !request.lastApp->isEmpty())
        add(ImageMenuAction::openLast);
    add(ImageMenuAction::openWith);
    menu->addSeparator();
    add(ImageMenuAction::reveal);
    return menu;
}

void ImageMenu::show(QWidget* context, QPoint globalPos, const ImageMenuRequest& request, Done done)
{
    if (!context)
        return;
    // The QPointer goes null when context is destroyed, so finish drops the choice rather than run
    // done after the widget is gone.
    QPointer<QWidget> guard(context);
    auto finish = [guard, done = std::move(done)](std::optional<ImageMenuAction> choice) {
        if (guard && done)
            done(choice);
    };
    // The sheet is parented to the top-level window so it can cover all of it. The connection's
    // context object is `context`, so it is broken if that widget dies first.
    if (QuilraLayout::isPhone(context)) {
        auto* sheet = new ImageMenuSheet(context->window(), request);
        QObject::connect(sheet, &ImageMenuSheet::closed, context, finish);
        sheet->open();
        return;
    }
    QMenu* menu = buildPopup(context, request);
    // This is shared by the two lambdas below. It stays empty when the menu closes without a pick,
    // such as on Escape or a click outside, so finish receives nullopt.
    auto chosen = std::make_shared<std::optional<ImageMenuAction>>();
    QObject::connect(menu, &QMenu::triggered, menu,
                     [chosen](QAction* a) { *chosen = ImageMenuAction(a->data().toInt()); });
    // aboutToHide comes before triggered: decide once the menu's own events are done.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, chosen, finish] {
        // The zero-delay timer waits past `triggered`, which fires after aboutToHide, so *chosen
        // is set before finish reads it. The menu is then deleted later rather than from inside
        // its own signal.
        QTimer::singleShot(0, menu, [menu, chosen, finish] {
            finish(*chosen);
            menu->deleteLater();
        });
    });
    // popup does not block, so show returns before any choice is made.
    menu->popup(globalPos);
}

// ---- phone sheet ----

ImageMenuSheet::ImageMenuSheet(QWidget* window, const ImageMenuRequest& request)
    : QWidget(window), _panel(new QWidget(this))
{
    setObjectName(QStringLiteral("imageMenuSheet"));
    setFocusPolicy(Qt::StrongFocus);
    // Watching the window lets the sheet re-place itself on every window resize.
    window->installEventFilter(this);
    _panel->setObjectName(QStringLiteral("imageMenuSheetPanel"));
    _panel->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    layout->addWidget(new SheetHandle(_panel));
    QLabel* name = themedLabel(QString(), 13, ThemeRole::Muted, QFont::Normal, _panel);
    name->setObjectName(QStringLiteral("imageMenuSheetName"));
    name->setContentsMargins(16, 0, 16, 8);
    name->setToolTip(request.name);
    name->setText(request.name);
    name->setMinimumWidth(0);
    // An Ignored horizontal policy keeps a long name from widening the panel; _place elides the
    // text to fit instead.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(name);
    // Elided once the sheet knows its width.
    name->setProperty("fullText", request.name);
    if (request.unreadableName) {
        QLabel* message = themedLabel(unreadableNameMessage(), 14, ThemeRole::Text, QFont::Normal, _panel);
        message->setObjectName(QStringLiteral("imageMenuSheetUnreadableName"));
        message->setWordWrap(true);
        message->setContentsMargins(16, 4, 16, 8);
        layout->addWidget(message);
    }

    auto addRow = [&](ImageMenuAction action) {
        auto* row = new QPushButton(quilraIcon(QString::fromLatin1(iconOf(action)), ThemeRole::Muted),
                                    textOf(action, request), _panel);
        row->setObjectName(QStringLiteral("imageMenuSheet_") + imageMenuActionId(action));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(44);
        row->setStyleSheet(
            QStringLiteral(
                "QPushButton { text-align: left; padding: 0 16px; min-height: 44px; border: none; color: %1; "
                "font-size: %3px; } QPushButton:hover { background: %2; } QPushButton:disabled { color: %4; }")
                .arg(QuilraTheme::text().name(), QuilraTheme::withOpacity(ThemeRole::Text, 0.06).name(QColor::HexArgb))
                .arg(qRound(TextScale::pixels(14)))
                .arg(QuilraTheme::withOpacity(ThemeRole::Muted, 0.6).name(QColor::HexArgb)));
        // Rows are disabled for an unreadable name; only the message above is meant to be read.
        row->setEnabled(!request.unreadableName);
        // A row click closes the sheet with that row's action as the choice.
        connect(row, &QPushButton::clicked, this, [this, action] { close(action); });
        layout->addWidget(row);
    };
    // The sheet offers only View, which is left out from fullscreen, and Edit in Quilra.
    if (!request.fromFullscreen)
        addRow(ImageMenuAction::view);
    addRow(ImageMenuAction::edit);
}

void ImageMenuSheet::open()
{
    // The sheet is placed before it is shown, so it first appears at full size. The current focus
    // is captured so close() can hand it back.
    _place();
    _focusReturn.capture();
    show();
    raise();
    // Taking focus lets Escape reach keyPressEvent.
    setFocus(Qt::PopupFocusReason);
}

void ImageMenuSheet::close(std::optional<ImageMenuAction> choice)
{
    // The `_closing` flag makes close idempotent, so a second Escape or click before deletion does
    // not emit `closed` again.
    if (_closing)
        return;
    _closing = true;
    _focusReturn.giveBack(this);
    hide();
    Q_EMIT closed(choice);
    // Deletion is deferred, so the sheet outlives this emit and the click handler that called
    // close().
    QTimer::singleShot(0, this, &QObject::deleteLater);
}

void ImageMenuSheet::_place()
{
    QWidget* window = parentWidget();
    // The sheet covers the whole window as the scrim. The panel is at most 640 wide, centred, and
    // sits on the bottom edge at its preferred height. For example, a 1000×700 window with a
    // 200-high panel puts the panel at (180, 500), 640×200.
    setGeometry(window->rect());
    const int width = std::min(window->width(), 640);
    const int height = _panel->sizeHint().height();
    _panel->setGeometry((window->width() - width) / 2, window->height() - height, width, height);
    if (auto* name = _panel->findChild<QLabel*>(QStringLiteral("imageMenuSheetName"))) {
        const QString full = name->property("fullText").toString();
        // The 16-pixel margins on each side leave the name width − 32, clamped at 0, from the
        // unelided text kept in "fullText".
        name->setText(name->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, width - 32)));
    }
}

bool ImageMenuSheet::eventFilter(QObject* watched, QEvent* event)
{
    // The layout follows every resize of the window, and the event still goes on to the window.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        _place();
    return QWidget::eventFilter(watched, event);
}

void ImageMenuSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ImageMenuSheet::mousePressEvent(QMouseEvent* event)
{
    // A press outside the panel, on the scrim, closes the sheet with no choice.
    if (!_panel->geometry().contains(event->position().toPoint()))
        close(std::nullopt);
}

void ImageMenuSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The window is dimmed with translucent black before the panel's rounded background is drawn.
    // Extending the rectangle 12 pixels past the window's bottom edge clips the lower corners, so
    // only the top corners show rounded.
    p.fillRect(rect(), QColor(0, 0, 0, 110));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QuilraTheme::panel());
    const QRectF r = QRectF(_panel->geometry()).adjusted(0, 0, 0, 12);
    p.drawRoundedRect(r, 12, 12);
}

} // namespace quilra
