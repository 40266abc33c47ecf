/*
 * Builds the Shutter page's two body views and the thumbnail of a result. The empty view shows the
 * start text, an error line and an Open button. The result view places the thumbnail beside or
 * above a column with the file name, folder and count, then adds rows for camera, date and source
 * tag. Both views take the pick callback when built, and the page refreshes them through their
 * sync methods. The result view rewrites its labels only when the result differs from the one
 * shown, and then hands it to the thumbnail, which decodes on a worker and drops any decode a
 * newer result has superseded.
 */
#include "features/shutter/shutter_views.h"

#include "app/theme.h"
#include "data/raw_preview.h"
#include "data/viewable_image_loader.h"
#include "features/library/image_service.h"
#include "platform/async/detach.h"
#include "platform/async/worker_pool.h"
#include "platform/fs/file_read.h"
#include "widgets/focus_keeper.h"
#include "widgets/icons.h"
#include "widgets/themed_parts.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>

namespace quilra {

namespace {

// The page's texts wrap.
QLabel* label(QWidget* parent, const QString& text, double px, ThemeRole role, QFont::Weight weight = QFont::Normal)
{
    // Every label made here wraps; metaRow turns wrapping off again for its key column.
    QLabel* l = themedLabel(text, px, role, weight, parent);
    l->setWordWrap(true);
    return l;
}

QPushButton* openJpegButton(QWidget* parent)
{
    auto* button = new QPushButton(quilraIcon(QStringLiteral("image"), ThemeRole::Background), QStringLiteral("Open JPEG"),
                                   parent);
    // quilraClass names the theme's button style; this button takes "filled" and its icon the
    // background role.
    button->setProperty("quilraClass", QStringLiteral("filled"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Decodes what the thumbnail shows: the preview bytes, else the file at 320 wide; a RAW
// file as the JPEG it embeds. Through the codec, which turns each picture upright and into
// sRGB.
QImage decodeThumb(std::optional<QByteArray> previewBytes, std::optional<QString> path)
{
    // Non-empty preview bytes take precedence and are decoded at width 0, unlike the 320 used for
    // files below.
    if (previewBytes && !previewBytes->isEmpty())
        return ImageService::decodeAtWidth(*previewBytes, 0);
    // With no preview and no path there is nothing to decode, and the null image makes the thumb
    // paint its placeholder.
    if (!path || path->isEmpty())
        return {};
    // A RAW file is first searched for an embedded JPEG, and only its first previewJpegBound bytes
    // are read for that.
    if (RawPreview::isRawPath(*path)) {
        try {
            if (const std::optional<QByteArray> jpeg =
                    RawPreview::embeddedJpeg(readFilePrefix(*path, ViewableImageLoader::previewJpegBound))) {
                // If the embedded JPEG decodes to a null image, control falls through to decoding
                // the whole file, just as it does after a read or parse exception.
                if (QImage picture = ImageService::decodeAtWidth(*jpeg, 320); !picture.isNull())
                    return picture;
            }
        } catch (const std::exception&) {
            // Unreadable here: the file itself is tried below.
        }
    }
    try {
        // Any failure to read or decode the whole file yields a null image, so the worker returns
        // the placeholder case instead of throwing.
        return ImageService::decodeAtWidth(readWholeFile(*path), 320);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// sync picks one of these two by its phone flag and compares before setting, so the label is
// rewritten only when the mode changes.
const QString ShutterEmptyView::phoneExplanation = QStringLiteral(
    "Open an original file from the camera (DCIM). Nikon (and many Sony / Fuji / Pentax) embed an actuation count in "
    "MakerNotes. Olympus / OM System and most Canon bodies usually do not — that count stays in the camera service menu.");
const QString ShutterEmptyView::desktopExplanation = QStringLiteral(
    "Open or drop an original camera JPEG/RAW. Counts come from MakerNote tags when the brand embeds them (Nikon is "
    "most reliable). Olympus / OM System and most Canon bodies typically do not write shutter count into the file.");

ShutterEmptyView::ShutterEmptyView(std::function<void()> onPick, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    // The stretches above, below and on either side centre this column, and the row's stretch
    // factor of 100 lets it widen with the view up to 420 pixels.
    auto* column = new QWidget(this);
    column->setMaximumWidth(420);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* icon = new QLabel(column);
    icon->setPixmap(quilraIconPixmap(QStringLiteral("photo_camera"), 64, ThemeRole::Muted, IconStyle::Outlined,
                                     devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* heading = label(column, QStringLiteral("Check a camera’s shutter count"), 18, ThemeRole::Text, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("shutterEmptyHeading"));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    _explanation = label(column, desktopExplanation, 13, ThemeRole::Muted);
    _explanation->setObjectName(QStringLiteral("shutterExplanation"));
    _explanation->setAlignment(Qt::AlignCenter);
    layout->addWidget(_explanation);
    // The error label starts hidden and empty; sync shows it only while an error is set.
    _error = label(column, QString(), 13, ThemeRole::ErrorText);
    _error->setObjectName(QStringLiteral("shutterEmptyError"));
    _error->setAlignment(Qt::AlignCenter);
    _error->hide();
    layout->addWidget(_error);
    _open = openJpegButton(column);
    _open->setObjectName(QStringLiteral("shutterEmptyOpen"));
    // The pick callback is moved into the connection, so this view keeps no other copy of it.
    connect(_open, &QPushButton::clicked, this, std::move(onPick));
    layout->addWidget(_open, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
}

// Runs with the page's current state. A busy page disables Open through setEnabledKeepingFocus,
// and an absent error hides the label and empties it.
void ShutterEmptyView::sync(bool phone, const std::optional<QString>& error, bool busy)
{
    const QString& explanation = phone ? phoneExplanation : desktopExplanation;
    if (_explanation->text() != explanation)
        _explanation->setText(explanation);
    _error->setVisible(error.has_value());
    _error->setText(error.value_or(QString()));
    setEnabledKeepingFocus(_open, !busy);
}

ShutterThumb::ShutterThumb(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shutterThumb"));
    setFixedSize(side, side);
}

void ShutterThumb::showResult(const ShutterCountResult& result)
{
    // Each call bumps the generation and clears the old picture at once, so an earlier file's
    // image never sits beside a new result while the decode runs.
    const std::int64_t generation = ++_generation;
    _picture = QImage();
    update();
    // Everything the coroutine needs is passed as parameters, which are copied into its frame, so
    // nothing dangles after showResult returns; the QPointer reveals whether the widget was
    // deleted meanwhile.
    auto decode = [](QPointer<ShutterThumb> self, std::int64_t generation, std::optional<QByteArray> bytes,
                     std::optional<QString> path) -> QCoro::Task<> {
        QImage picture = co_await runOnWorker([bytes, path] { return decodeThumb(bytes, path); });
        // A decode is dropped if the widget is gone or has a newer generation. For example,
        // results A and B get generations 1 and 2, so A's late decode, tagged 1, is discarded.
        if (!self || self->_generation != generation)
            co_return;
        self->_picture = std::move(picture);
        self->update();
    };
    // Only a result with a filesystem path passes the path on; otherwise decodeThumb has the
    // preview bytes alone.
    const std::optional<QString> path = result.hasFilesystemPath() ? result.path : std::nullopt;
    detach(decode(QPointer<ShutterThumb>(this), generation, result.previewBytes, path), "decoding the thumbnail");
}

void ShutterThumb::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(clip);
    // Until a picture arrives, or when decoding gave none, the rounded square is filled with the
    // raised colour and a 40-pixel image icon is centred in it.
    if (_picture.isNull()) {
        p.fillRect(rect(), QuilraTheme::raised());
        const int icon = 40;
        p.drawPixmap((width() - icon) / 2, (height() - icon) / 2,
                     quilraIconPixmap(QStringLiteral("image"), icon, ThemeRole::Muted, IconStyle::Outlined,
                                      devicePixelRatioF()));
        return;
    }
    // Cover: the image fills the square, cropped about its centre.
    const QSizeF source = _picture.size();
    // The larger of the two ratios makes the image fill both sides. A 640×480 picture in the 160
    // square gives scale max(0.25, 0.333) = 0.333, so a 480×480 source square is taken from x =
    // 80, y = 0.
    const qreal scale = qMax(width() / source.width(), height() / source.height());
    const QSizeF cropped(width() / scale, height() / scale);
    const QRectF from(QPointF((source.width() - cropped.width()) / 2, (source.height() - cropped.height()) / 2), cropped);
    p.drawImage(QRectF(rect()), _picture, from);
}

ShutterResultView::ShutterResultView(std::function<void()> onPick, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(16);
    _error = label(this, QString(), 13, ThemeRole::ErrorText);
    _error->setObjectName(QStringLiteral("shutterResultError"));
    _error->hide();
    layout->addWidget(_error);

    // sync sets this row's direction: the thumbnail sits left of the text column when side by side
    // and above it otherwise.
    _top = new QBoxLayout(QBoxLayout::LeftToRight);
    _top->setSpacing(20);
    _thumb = new ShutterThumb(this);
    _top->addWidget(_thumb, 0, Qt::AlignTop);
    _column = new QWidget(this);
    auto* column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _fileName = label(_column, QString(), 18, ThemeRole::Text, QFont::DemiBold);
    _fileName->setObjectName(QStringLiteral("shutterFileName"));
    column->addWidget(_fileName);
    _folder = label(_column, QString(), 12, ThemeRole::Muted);
    _folder->setObjectName(QStringLiteral("shutterFolder"));
    column->addWidget(_folder);
    column->addSpacing(8);
    _count = label(_column, QString(), 56, ThemeRole::Gold, QFont::DemiBold);
    _count->setObjectName(QStringLiteral("shutterCount"));
    column->addWidget(_count);
    _countCaption = label(_column, QString(), 13, ThemeRole::Muted);
    _countCaption->setObjectName(QStringLiteral("shutterCountCaption"));
    column->addWidget(_countCaption);
    column->addStretch(1);
    _top->addWidget(_column, 1);
    layout->addLayout(_top);

    // metaRow appends to this view's layout, so these rows land after the top row and before the
    // note, in call order.
    _camera = metaRow("Camera", "shutterCamera");
    _date = metaRow("Date", "shutterDate");
    _source = metaRow("Source tag", "shutterSource");
    _note = label(this, QString(), 12, ThemeRole::Muted);
    _note->setObjectName(QStringLiteral("shutterNote"));
    layout->addWidget(_note);

    auto* again = new QPushButton(quilraIcon(QStringLiteral("refresh"), ThemeRole::Gold), QStringLiteral("Check another photo"),
                                  this);
    again->setObjectName(QStringLiteral("shutterCheckAnother"));
    again->setProperty("quilraClass", QStringLiteral("text"));
    again->setCursor(Qt::PointingHandCursor);
    connect(again, &QPushButton::clicked, this, std::move(onPick));
    layout->addWidget(again, 0, Qt::AlignLeft);
    layout->addStretch(1);
}

// Builds one key/value row: a fixed 100-pixel key that does not wrap, and a mouse-selectable value
// that takes the remaining width. The row is appended to the view's vertical layout, so the
// constructor must have set that layout first.
QLabel* ShutterResultView::metaRow(const char* name, const char* objectName)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* key = label(this, QString::fromLatin1(name), 13, ThemeRole::Muted);
    key->setFixedWidth(100);
    key->setWordWrap(false);
    row->addWidget(key, 0, Qt::AlignTop);
    auto* value = label(this, QString(), 13, ThemeRole::Text);
    value->setObjectName(QString::fromLatin1(objectName));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(value, 1);
    // The cast holds because the constructor installs a QVBoxLayout on this view.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    return value;
}

void ShutterResultView::sync(const ShutterCountResult& result, const std::optional<QString>& error, bool sideBySide)
{
    // The error and the orientation are applied on every call, before the equality check, because
    // they change independently of the result.
    _error->setVisible(error.has_value());
    _error->setText(error.value_or(QString()));
    _top->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _top->setAlignment(_thumb, sideBySide ? Qt::AlignTop : (Qt::AlignTop | Qt::AlignHCenter));
    // An unchanged result returns here, so repeated syncs do not decode the thumbnail again.
    if (_shown == result)
        return;
    _shown = result;

    const QString dash = QStringLiteral("—");
    _fileName->setText(result.fileName);
    _folder->setVisible(result.hasFilesystemPath());
    _folder->setText(result.hasFilesystemPath() ? QFileInfo(*result.path).absolutePath() : QString());
    // An absent count or one below 1 reads as not found. A count of 0 shows "—" in the muted role
    // with "not found in this file", while 12345 shows "12345" in gold with "actuations".
    const bool counted = result.count && *result.count >= 1;
    _count->setText(counted ? QString::number(*result.count) : dash);
    setLabelRole(_count, counted ? ThemeRole::Gold : ThemeRole::Muted);
    _countCaption->setText(counted ? QStringLiteral("actuations") : QStringLiteral("not found in this file"));
    // A missing camera, date or source tag falls back to the em dash.
    _camera->setText(result.camera.value_or(dash));
    _date->setText(result.dateTime.value_or(dash));
    _source->setText(result.source.value_or(dash));
    _note->setText(result.note);
    // The thumbnail is told last, and only when the result has changed.
    _thumb->showResult(result);
}

} // namespace quilra
