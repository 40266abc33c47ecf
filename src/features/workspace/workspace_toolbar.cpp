/*
 * Builds the editor's top bar: a title area that is either the scaled logo or the word "Editor",
 * followed by icon buttons. Each button hands the controller's task for its action, with a failure
 * message, to the controller's `run`. `applyLayout` switches between the desktop form (logo and
 * open folder) and the phone form (title text and help). `sync`, which the constructor also calls,
 * enables the buttons from the controller's busy state and whether there is a current photo.
 */
#include "features/workspace/workspace_toolbar.h"

#include "app/theme.h"
#include "features/support/support_sheet.h"
#include "features/workspace/workspace_controller.h"
#include "widgets/focus_keeper.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace quilra {

namespace {

// The full logo, as large as the title's height allows and shrinking in a narrow title area.
class LogoTitle : public QWidget {
public:
    // The logo comes from a Qt resource; if it fails to load, the widget keeps its height but asks
    // for no width and paints nothing.
    explicit LogoTitle(QWidget* parent = nullptr)
        : QWidget(parent), _logo(QStringLiteral(":/assets/branding/quilra_zq_full_logo.png"))
    {
        setObjectName(QStringLiteral("workspaceLogo"));
        // The width expands into spare room while the height stays fixed; setLogoHeight sets that
        // height.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Quilra ZQ Studio"));
    }

    void setLogoHeight(int h)
    {
        if (h == _height)
            return;
        _height = h;
        setFixedHeight(h);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        if (_logo.isNull() || _logo.height() == 0)
            return QSize(0, _height);
        // The width follows the image's aspect ratio, rounded to the nearest pixel; e.g. a 400x100
        // logo at the default height of 26 asks for 104 pixels.
        return QSize(int(_logo.width() * double(_height) / _logo.height() + 0.5), _height);
    }
    // A zero minimum width lets the logo shrink in a narrow bar; paintEvent then scales it down to
    // fit.
    QSize minimumSizeHint() const override { return QSize(0, _height); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (_logo.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is fitted inside the widget keeping its aspect ratio, placed at the left and
        // centered vertically.
        const QSizeF fitted = QSizeF(_logo.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF(0, (height() - fitted.height()) / 2), fitted), _logo);
    }

private:
    QImage _logo;
    int _height = 26;
};

} // namespace

WorkspaceToolbar::WorkspaceToolbar(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("workspaceToolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 4, 0);
    row->setSpacing(0);

    _logo = new LogoTitle;
    // The logo and the title both have stretch 1, so whichever is visible takes the room left of
    // the buttons.
    row->addWidget(_logo, 1);
    _title = new QLabel(QStringLiteral("Editor"));
    _title->setObjectName(QStringLiteral("workspaceTitle"));
    QFont titleFont = QuilraTheme::font(16, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    _title->setFont(titleFont);
    row->addWidget(_title, 1);
    // The title stays hidden until applyLayout chooses the phone form.
    _title->hide();

    _openPhotos = addAction("openPhotosButton", "add_photo_alternate", QStringLiteral("Open photos"));
    _openFolder = addAction("openFolderButton", "folder_open", QStringLiteral("Open folder"));
    _quickExport = addAction("quickExportButton", "download", QStringLiteral("Quick export"));
    _help = addAction("helpButton", "help_outline", QStringLiteral("Help & feedback"));
    _help->hide();

    // Each click passes the controller's task and a message to run; what happens on failure is
    // decided by run.
    connect(_openPhotos, &QToolButton::clicked, this,
            [this] { _controller.run(_controller.pickPhotos(), "Could not open photos"); });
    connect(_openFolder, &QToolButton::clicked, this,
            [this] { _controller.run(_controller.pickFolder(), "Could not open the folder"); });
    connect(_quickExport, &QToolButton::clicked, this,
            [this] { _controller.run(_controller.exportCurrent(), "Export failed"); });
    connect(_help, &QToolButton::clicked, this,
            [this] { _controller.run(showSupportSheet(this), "Could not show help"); });
    sync();
}

QToolButton* WorkspaceToolbar::addAction(const char* objectName, const char* icon, const QString& tooltip)
{
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(objectName));
    b->setIcon(quilraIcon(QString::fromLatin1(icon), ThemeRole::Text));
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(40, 40);
    b->setAutoRaise(true);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    // Each button is added to the row after the title, so the buttons appear in the order they are
    // created.
    layout()->addWidget(b);
    return b;
}

void WorkspaceToolbar::applyLayout(bool phone, double logoHeight)
{
    _title->setVisible(phone);
    _logo->setVisible(!phone);
    // `_logo` is created as a LogoTitle in the constructor; the height is cut to whole pixels.
    static_cast<LogoTitle*>(_logo)->setLogoHeight(int(logoHeight));
    _openFolder->setVisible(!phone);
    _help->setVisible(phone);
}

void WorkspaceToolbar::sync()
{
    const bool idle = !_controller.busy();
    // Quick export also needs a current photo; sync leaves the help button as it is.
    const bool canExport = idle && _controller.current();
    setEnabledKeepingFocus(_openPhotos, idle);
    setEnabledKeepingFocus(_openFolder, idle);
    setEnabledKeepingFocus(_quickExport, canExport);
}

void WorkspaceToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QuilraTheme::panel());
}

} // namespace quilra
