// Gallery tiles of every kind of file side by side: a camera JPEG, a HEIC, a RAW file with
// its embedded preview and badge, a RAW file without one, a broken file and a TIFF that no
// decoder can turn into a picture.
#include "screen_states.h"

#include "app/theme.h"
#include "features/library/viewable_image.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>

namespace quilra::screens {
namespace {

// Draws a 1200×800 gradient with a dark ellipse and encodes it as JPEG at quality 88 into memory.
// The buffer is scoped so that it is closed before the bytes are returned.
QByteArray generatedJpeg()
{
    QImage image(1200, 800, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(40, 70, 120));
    sky.setColorAt(1, QColor(230, 170, 110));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(40, 48, 44));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(300, 900), 700, 360);
    p.end();
    QByteArray out;
    {
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 88);
    }
    return out;
}

QString write(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    // If the file cannot be opened, nothing is written, but the path is still returned.
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

QString fixtureOr(const StateContext& ctx, const QString& relative, const QString& fallback)
{
    // The fixture is used only when a fixtures folder is set and the file exists there; in every
    // other case the fallback is returned.
    if (!ctx.fixtures.isEmpty()) {
        const QString path = QDir(ctx.fixtures).filePath(relative);
        if (QFile::exists(path))
            return path;
    }
    return fallback;
}

std::unique_ptr<QWidget> tileSheet(const StateContext& ctx)
{
    // All generated files go under the state's home folder, in a `tiles` subfolder.
    const QString dir = QDir(ctx.home).filePath(QStringLiteral("tiles"));
    QDir().mkpath(dir);
    // One encoded JPEG serves three uses: the fallback for both fixtures and the whole body of the
    // RAW file with a preview.
    const QByteArray jpeg = generatedJpeg();
    const QString generated = write(dir, QStringLiteral("generated.jpg"), jpeg);
    // Each tile is a label and a path. The four written files are each named by their extension
    // and hold bytes that cannot give that kind of picture in full, or at all.
    const struct {
        QString label;
        QString path;
    } tiles[] = {
        {QStringLiteral("JPEG"), fixtureOr(ctx, QStringLiteral("camera-jpeg/Canon_40D.jpg"), generated)},
        {QStringLiteral("HEIC"), fixtureOr(ctx, QStringLiteral("heif/IMG_5195.HEIC"), generated)},
        // A RAW file whose embedded preview is the whole JPEG.
        {QStringLiteral("RAW with preview"), write(dir, QStringLiteral("DSC_0042.NEF"), jpeg)},
        {QStringLiteral("RAW without preview"), write(dir, QStringLiteral("DSC_0043.NEF"), QByteArray(4096, '\0'))},
        {QStringLiteral("Broken JPEG"), write(dir, QStringLiteral("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0 broken"))},
        {QStringLiteral("TIFF that fails"), write(dir, QStringLiteral("scan.tif"), QByteArray("II*\0garbage", 11))},
    };

    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("tileSheet"));
    root->setAutoFillBackground(true);
    auto* grid = new QGridLayout(root.get());
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    // There are three columns at widths of 1000 or more and two below. Each tile takes two grid
    // rows, the picture and then its label. For example, with 3 columns, i = 4 goes to row 2,
    // column 1, and its label to row 3.
    const int columns = ctx.size.width() >= 1000 ? 3 : 2;
    int i = 0;
    for (const auto& t : tiles) {
        auto* tile = new ViewableImage(t.path, ViewableImageOptions::tile(), root.get());
        tile->setFixedSize(200, 200);
        auto* label = new QLabel(t.label, root.get());
        label->setFont(QuilraTheme::font(12));
        const int row = (i / columns) * 2;
        grid->addWidget(tile, row, i % columns);
        grid->addWidget(label, row + 1, i % columns, Qt::AlignTop);
        ++i;
    }
    // The empty row and column after the last ones take the stretch, so the tiles stay packed at
    // the top left.
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(columns, 1);
    return root;
}

bool tilesReady(QWidget* root)
{
    // The sheet is ready once no tile is still pending; a sheet with no tiles counts as ready.
    const auto tiles = root->findChildren<ViewableImage*>();
    return std::all_of(tiles.begin(), tiles.end(),
                       [](ViewableImage* t) { return t->state() != ViewableImage::State::pending; });
}

const bool registered = registerState({QStringLiteral("library-tiles"),
                                       {QSize(1366, 860), QSize(700, 900)},
                                       tileSheet,
                                       tilesReady,
                                       3000});

} // namespace
} // namespace quilra::screens
