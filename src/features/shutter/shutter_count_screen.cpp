/*
 * Shows a page that reads a shutter count from a JPEG chosen through the Open button, the empty
 * view or a drop. The body shows a spinner, an empty view with any error, or the result. Each read
 * goes through _load, which bumps a generation counter so that only the newest read may set
 * _result, _error and _busy; sync then picks the body page from those three. The header switches
 * between one row and two as its own width crosses headerOneRowWidth, watched through an event
 * filter.
 */
#include "features/shutter/shutter_count_screen.h"

#include "app/layout.h"
#include "app/theme.h"
#include "features/shutter/shutter_views.h"
#include "features/support/support_sheet.h"
#include "platform/failure_text.h"
#include "widgets/drop_target.h"
#include "widgets/focus_keeper.h"
#include "widgets/icons.h"
#include "widgets/notice_reporting.h"
#include "widgets/spinner.h"
#include "widgets/themed_parts.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>


namespace quilra {

namespace {

constexpr int headerPadding = 12;

enum BodyPage { spinnerPage, emptyPage, resultPage };

} // namespace

ShutterCountScreen::ShutterCountScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shutterCountScreen"));
    // One reader serves both default read functions, and both lambdas hold the shared pointer, so
    // it lives as long as either function; setReaders can replace them.
    const auto reader = std::make_shared<const ShutterCountReader>();
    _readPath = [reader](QString path) { return reader->readPath(std::move(path)); };
    _readBytes = [reader](QByteArray bytes, QString name) { return reader->readBytes(std::move(bytes), std::move(name)); };

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new QWidget(content);
    _header->setObjectName(QStringLiteral("shutterHeader"));
    _header->setAutoFillBackground(true);
    QPalette headerPalette = _header->palette();
    headerPalette.setColor(QPalette::Window, QuilraTheme::panel());
    _header->setPalette(headerPalette);
    auto* grid = new QGridLayout(_header);
    grid->setContentsMargins(headerPadding, 10, headerPadding, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    _title = themedLabel(QStringLiteral("Shutter count"), 16, ThemeRole::Text, QFont::DemiBold, _header);
    _title->setObjectName(QStringLiteral("shutterTitle"));
    _caption = themedLabel(QStringLiteral("Verify actuation count from a camera JPEG — not added to exports."), 12,
                           ThemeRole::Muted, QFont::Normal, _header);
    _caption->setObjectName(QStringLiteral("shutterCaption"));
    _caption->setWordWrap(true);
    _help = new QToolButton(_header);
    _help->setObjectName(QStringLiteral("shutterHelp"));
    _help->setIcon(quilraIcon(QStringLiteral("help_outline"), ThemeRole::Muted));
    _help->setIconSize(QSize(20, 20));
    _help->setAutoRaise(true);
    _help->setToolTip(QStringLiteral("Help & feedback"));
    _help->setAccessibleName(QStringLiteral("Help & feedback"));
    connect(_help, &QToolButton::clicked, this,
            [this] { runWithNotice(this, showSupportSheet(this), "Could not show help"); });
    _open = new QPushButton(quilraIcon(QStringLiteral("image"), ThemeRole::Background), QStringLiteral("Open JPEG"), _header);
    _open->setObjectName(QStringLiteral("shutterOpen"));
    _open->setProperty("quilraClass", QStringLiteral("filled"));
    _open->setCursor(Qt::PointingHandCursor);
    connect(_open, &QPushButton::clicked, this, &ShutterCountScreen::_startPick);
    // The header's own resizes arrive through eventFilter, which re-places its widgets.
    _header->installEventFilter(this);
    column->addWidget(_header);

    column->addWidget(hairlineDivider(Qt::Horizontal, content));

    _body = new QStackedWidget(content);
    auto* spinnerHolder = new QWidget(_body);
    auto* spinnerLayout = new QVBoxLayout(spinnerHolder);
    _spinner = new Spinner(36, spinnerHolder);
    _spinner->setObjectName(QStringLiteral("shutterSpinner"));
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    // Pages are inserted at the BodyPage indexes so that sync can switch by those names.
    _body->insertWidget(spinnerPage, spinnerHolder);
    _empty = new ShutterEmptyView([this] { _startPick(); }, _body);
    _empty->setObjectName(QStringLiteral("shutterEmpty"));
    _body->insertWidget(emptyPage, _empty);
    auto* scroll = new QScrollArea(_body);
    scroll->setObjectName(QStringLiteral("shutterResultScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // No parent here: setWidget gives the scroll area ownership of the view.
    _resultView = new ShutterResultView([this] { _startPick(); });
    _resultView->setObjectName(QStringLiteral("shutterResult"));
    scroll->setWidget(_resultView);
    _body->insertWidget(resultPage, scroll);
    column->addWidget(_body, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Dropped items are reduced to their paths; _onDrop loads the first acceptable one.
    outer->addWidget(quilraDropTarget(content, [this](const QList<DroppedItem>& items) {
        QStringList paths;
        for (const DroppedItem& item : items)
            paths << item.path;
        _onDrop(paths);
    }));
    // Places the header and chooses the body page once, so the screen is right before any resize.
    placeHeader();
    sync();
}

void ShutterCountScreen::setReaders(PathRead byPath, BytesRead byBytes)
{
    _readPath = std::move(byPath);
    _readBytes = std::move(byBytes);
}

void ShutterCountScreen::_startPick()
{
    runWithNotice(this, _pick(), "Could not open the photo");
}

QCoro::Task<> ShutterCountScreen::_pick()
{
    // The screen may be destroyed while the picker is open; the guard is checked before any member
    // is touched.
    QPointer<ShutterCountScreen> self(this);
    const QList<PickedFile> files = co_await _fileAccess.pickJpegs();
    // Cancelling the picker returns no files and leaves the page as it was; when several files
    // come back, only the first is read.
    if (!self || files.isEmpty())
        co_return;
    co_await _loadPicked(files.first());
}

QCoro::Task<> ShutterCountScreen::_loadPicked(PickedFile file)
{
    // A picked file with a non-empty path is read from disk; otherwise its bytes and name are
    // read.
    if (file.path && !file.path->isEmpty())
        return _load([this, path = *file.path] { return _readPath(path); });
    return _load([this, file] { return _readBytes(file.bytes, file.name); });
}

QCoro::Task<> ShutterCountScreen::_loadPath(QString path)
{
    return _load([this, path] { return _readPath(path); });
}

QCoro::Task<> ShutterCountScreen::_load(std::function<QCoro::Task<ShutterCountResult>()> read)
{
    // Each read takes a new generation. For example, read 1 starts, then read 2 starts, then read
    // 1 finishes: its generation 1 is not 2, so its answer is dropped and the spinner stays until
    // read 2 finishes.
    const std::int64_t generation = ++_readGeneration;
    _busy = true;
    _error.reset();
    _result.reset();
    // Clears the previous result and error and shows the spinner before awaiting.
    sync();

    QPointer<ShutterCountScreen> self(this);
    std::optional<ShutterCountResult> result;
    std::optional<QString> error;
    try {
        result = co_await read();
    } catch (...) {
        error = QStringLiteral("Could not read file: ") + failureText(std::current_exception());
    }
    // A later read has started meanwhile: it alone sets what the page shows.
    if (!self || generation != _readGeneration)
        co_return;
    _result = std::move(result);
    _error = std::move(error);
    _busy = false;
    sync();
}

// Loads only the first path whose lowercased extension, with a leading dot added, is in
// FileAccess::imageExtensions; for example, photo.JPG is looked up as ".jpg". Empty and unmatched
// paths are skipped, and nothing happens if none match.
void ShutterCountScreen::_onDrop(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix.isEmpty() || !FileAccess::imageExtensions.contains(QLatin1Char('.') + suffix))
            continue;
        runWithNotice(this, _loadPath(path), "Could not open the photo");
        return;
    }
}

void ShutterCountScreen::sync()
{
    // While busy, only the spinner page shows and Open is disabled, so a second pick cannot start
    // from the header.
    setEnabledKeepingFocus(_open, !_busy);
    if (_busy) {
        _body->setCurrentIndex(spinnerPage);
        return;
    }
    if (!_result) {
        // With no result, the empty view gets the phone-layout flag and the error, if there is
        // one.
        _empty->sync(QuilraLayout::isPhone(this), _error, _busy);
        _body->setCurrentIndex(emptyPage);
        return;
    }
    // Side by side from a window 520 wide; a width that is not a number counts as wide.
    const double windowWidth = QuilraLayout::windowWidth(this);
    _resultView->sync(*_result, _error, !(windowWidth < headerOneRowWidth));
    _body->setCurrentIndex(resultPage);
}

// One row when the header's width inside its 12-pixel padding on each side reaches
// headerOneRowWidth, so the header must be at least headerOneRowWidth + 24 wide.
bool ShutterCountScreen::headerIsOneRow() const { return _header->width() - 2 * headerPadding >= headerOneRowWidth; }

void ShutterCountScreen::placeHeader()
{
    auto* grid = static_cast<QGridLayout*>(_header->layout());
    const bool oneRow = headerIsOneRow();
    // Re-lays out only when the mode flips. _headerPlaced is empty before the first call, so the
    // first call always places the widgets.
    if (_headerPlaced && *_headerPlaced == oneRow)
        return;
    _headerPlaced = oneRow;
    // All four widgets are removed first so that each mode can add them at new cells and spans.
    grid->removeWidget(_title);
    grid->removeWidget(_caption);
    grid->removeWidget(_help);
    grid->removeWidget(_open);
    if (oneRow) {
        // One row: the title, then the stretching caption, then Open in column 3. Help is hidden
        // and column 2 stays empty.
        grid->addWidget(_title, 0, 0);
        grid->addWidget(_caption, 0, 1);
        grid->addWidget(_open, 0, 3);
        grid->setColumnStretch(0, 0);
        grid->setColumnStretch(1, 1);
        _help->hide();
    } else {
        // Two rows: the title across two columns, help and Open beside it, and the caption full
        // width below; the title column takes the stretch.
        grid->addWidget(_title, 0, 0, 1, 2);
        grid->addWidget(_help, 0, 2);
        grid->addWidget(_open, 0, 3);
        grid->addWidget(_caption, 1, 0, 1, 4);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 0);
        _help->show();
    }
}

bool ShutterCountScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _header && event->type() == QEvent::Resize)
        placeHeader();
    // The event is passed on and never consumed here.
    return QWidget::eventFilter(watched, event);
}

void ShutterCountScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Re-syncs on resize, since the phone flag and the side-by-side result depend on the window
    // width.
    sync();
}

} // namespace quilra
