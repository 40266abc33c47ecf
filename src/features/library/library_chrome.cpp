/*
 * Builds the library's top bar and keeps it in step with the controller. The constructor creates
 * every button and label once and wires each click to a controller task started through `run`,
 * which turns a thrown failure into the controller's error text. applyLayout picks one of three
 * forms from the window flags and shows only that form's buttons, then calls sync. sync reads the
 * controller's open path, busy flag, status, visible list and selection to enable the buttons and
 * set the texts, so it must run again after each controller change.
 */
#include "features/library/library_chrome.h"

#include "app/theme.h"
#include "features/library/breadcrumbs.h"
#include "features/library/elided_label.h"
#include "features/library/library_controller.h"
#include "features/library/library_icon_button.h"
#include "features/support/support_sheet.h"
#include "widgets/focus_keeper.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace quilra {

QString LibraryChrome::editText(Form form, qsizetype selected)
{
    // A selection count takes priority over the form: editText(Form::wide, 3) gives "Open 3 in
    // Editor". With nothing selected, a phone gets the short text and the other two forms name the
    // folder.
    if (selected >= 1)
        return QStringLiteral("Open %1 in Editor").arg(selected);
    return form == Form::phone ? QStringLiteral("Open in Editor") : QStringLiteral("Open folder in Editor");
}

LibraryChrome::LibraryChrome(LibraryController& controller, std::function<void()> onOpenInEditor, QWidget* parent)
    : QWidget(parent), _controller(controller), _onOpenInEditor(std::move(onOpenInEditor))
{
    setObjectName(QStringLiteral("libraryChrome"));
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(4);

    // Icon buttons and text buttons are both built for the same actions; applyLayout shows one set
    // or the other, so the row never has to be rebuilt when the width changes.
    _back = libraryIconButton(QStringLiteral("libraryBackButton"), QStringLiteral("arrow_upward"),
                              QStringLiteral("Back"));
    _refresh = libraryIconButton(QStringLiteral("libraryRefreshButton"), QStringLiteral("refresh"),
                                 QStringLiteral("Refresh"));
    _help = libraryIconButton(QStringLiteral("libraryHelpButton"), QStringLiteral("help_outline"),
                              QStringLiteral("Help & feedback"));
    row->addWidget(_back);
    row->addWidget(_refresh);
    row->addWidget(_help);
    row->addSpacing(4);

    _title = new ElidedLabel(16, ThemeRole::Text, QFont::DemiBold);
    _title->setObjectName(QStringLiteral("libraryTitle"));
    // An Ignored horizontal policy lets the title shrink below its text width so the elided label
    // can cut it; the breadcrumbs get the same policy and the same stretch, and sync shows only
    // one of the two at a time.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(_title, 1);
    _breadcrumbs = new Breadcrumbs(_controller);
    _breadcrumbs->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(_breadcrumbs, 1);

    _status = new ElidedLabel(12, ThemeRole::Muted);
    _status->setObjectName(QStringLiteral("libraryStatus"));
    _status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The status keeps its preferred width but never grows past 260 pixels, leaving the stretch to
    // the title or breadcrumbs.
    _status->setMaximumWidth(260);
    row->addSpacing(8);
    row->addWidget(_status);
    row->addSpacing(8);

    _openFolderIcon = libraryIconButton(QStringLiteral("libraryOpenFolderIconButton"), QStringLiteral("folder_open"),
                                        QStringLiteral("Open folder"));
    _editIcon = libraryIconButton(QStringLiteral("libraryEditIconButton"), QStringLiteral("edit"),
                                  QStringLiteral("Open in Editor"));
    _openFolder = new QPushButton(quilraIcon(QStringLiteral("folder_open"), ThemeRole::Gold),
                                  QStringLiteral("Open folder"));
    _openFolder->setObjectName(QStringLiteral("libraryOpenFolderButton"));
    QuilraTheme::setStyleClass(_openFolder, QStringLiteral("text"));
    _edit = new QPushButton(quilraIcon(QStringLiteral("edit"), ThemeRole::Text), QString());
    _edit->setObjectName(QStringLiteral("libraryEditButton"));
    QuilraTheme::setStyleClass(_edit, QStringLiteral("tonal"));
    for (QPushButton* b : {_openFolder, _edit}) {
        b->setIconSize(QSize(18, 18));
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(QuilraTheme::font(13, QFont::DemiBold));
    }
    row->addWidget(_openFolderIcon);
    row->addWidget(_editIcon);
    row->addWidget(_openFolder);
    row->addWidget(_edit);

    // Each handler passes the controller's coroutine to `run` together with the error prefix shown
    // if that coroutine throws, so no exception leaves the slot.
    connect(_back, &QToolButton::clicked, this, [this] { _controller.run(_controller.goUp(), "Could not open folder"); });
    connect(_refresh, &QToolButton::clicked, this,
            [this] { _controller.run(_controller.refresh(), "Could not open folder"); });
    connect(_help, &QToolButton::clicked, this, [this] { _controller.run(showSupportSheet(this), "Could not show help"); });
    const auto pick = [this] { _controller.run(_controller.pickAndOpenFolder(), "Could not open folder"); };
    connect(_openFolderIcon, &QToolButton::clicked, this, pick);
    connect(_openFolder, &QPushButton::clicked, this, pick);
    const auto edit = [this] {
        // The callback may be empty; in that case both edit buttons do nothing when clicked.
        if (_onOpenInEditor)
            _onOpenInEditor();
    };
    connect(_editIcon, &QToolButton::clicked, this, edit);
    connect(_edit, &QPushButton::clicked, this, edit);

    // The bar starts in the wide, not-narrow form; the owner is expected to call applyLayout again
    // with the real window flags.
    applyLayout(false, false, false);
}

void LibraryChrome::applyLayout(bool phone, bool compactWidth, bool narrow)
{
    // phone outranks compactWidth: (true, true, x) gives Form::phone. Phone shows Help and the
    // edit icon, compact shows the folder and edit icons, and wide shows the two text buttons. A
    // phone always counts as narrow, which hides the status.
    _form = phone ? Form::phone : (compactWidth ? Form::compact : Form::wide);
    _narrow = phone || narrow;
    _help->setVisible(_form == Form::phone);
    _openFolderIcon->setVisible(_form == Form::compact);
    _editIcon->setVisible(_form != Form::wide);
    _openFolder->setVisible(_form == Form::wide);
    _edit->setVisible(_form == Form::wide);
    sync();
}

void LibraryChrome::sync()
{
    // A folder counts as open once the controller has a current path, even while a newer open is
    // still loading.
    const bool open = _controller.currentPath().has_value();
    const bool busy = _controller.busy();
    setEnabledKeepingFocus(_back, _controller.canGoUp());
    setEnabledKeepingFocus(_refresh, open);

    _title->setVisible(!open);
    _breadcrumbs->setVisible(open);
    if (open)
        _breadcrumbs->sync();
    else
        _title->setText(_controller.status().value_or(QStringLiteral("Library")));

    // The status line appears only with room for it, an open folder and a status to show; while
    // the controller is busy it reads "Loading…" in place of the counts.
    const bool showStatus = !_narrow && open && _controller.status().has_value();
    _status->setVisible(showStatus);
    if (showStatus)
        _status->setText(busy ? QStringLiteral("Loading…") : *_controller.status());

    setEnabledKeepingFocus(_openFolderIcon, !busy);
    setEnabledKeepingFocus(_openFolder, !busy);
    // Editing follows the visible list, not the selection: with photos in view and none selected
    // the button stays enabled, and only its text changes with the selection.
    const bool canEdit = !_controller.visible().isEmpty();
    const QString text = editText(_form, _controller.selection().size());
    setEnabledKeepingFocus(_editIcon, canEdit);
    setEnabledKeepingFocus(_edit, canEdit);
    // The wide form writes the text on the button itself; the icon-only forms carry the same text
    // as the edit icon's tooltip.
    if (_form == Form::wide)
        _edit->setText(text);
    else
        setButtonTip(_editIcon, text);
}

void LibraryChrome::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The bar paints its own background in the theme's panel colour over its whole rectangle.
    p.fillRect(rect(), QuilraTheme::panel());
}

} // namespace quilra
