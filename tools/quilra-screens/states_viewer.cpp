// The fullscreen viewer over a few photos: with its fields pane, in a window one pixel too
// narrow for the pane, zoomed to 250 % by a double click, with its bars hidden, and on a photo
// whose file name is not valid UTF-8.
#include "screen_states.h"

#include "features/library/fullscreen_viewer.h"
#include "features/library/viewable_image.h"
#include "features/library/viewer_exif_pane.h"
#include "platform/fs/dir_list.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>

namespace quilra::screens {
namespace {

// Draws a 1800×1200 picture whose sky hue moves 40 degrees per `i` and whose hill moves 200 pixels
// right per `i`. It is saved as DSC_(1040+i).jpg, so i = 2 gives DSC_1042.jpg.
QString generatedPhoto(const QString& dir, int i)
{
    QImage image(1800, 1200, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 1200);
    sky.setColorAt(0, QColor::fromHsv((200 + i * 40) % 360, 120, 150));
    sky.setColorAt(1, QColor(235, 180, 120));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(36, 44, 40));
    p.drawEllipse(QPointF(600 + i * 200, 1300), 900, 420);
    p.setBrush(QColor(255, 240, 200));
    p.drawEllipse(QPointF(1300, 420), 90, 90);
    p.end();
    const QString path = QDir(dir).filePath(QStringLiteral("DSC_%1.jpg").arg(1040 + i));
    image.save(path, "JPG", 88);
    return path;
}

std::vector<GalleryEntry> viewerEntries(const StateContext& ctx)
{
    const QString dir = QDir(ctx.home).filePath(QStringLiteral("viewer"));
    QDir().mkpath(dir);
    std::vector<GalleryEntry> entries;
    const auto add = [&](const QString& path) {
        GalleryEntry e;
        e.path = path;
        e.name = QFileInfo(path).fileName();
        entries.push_back(e);
    };
    // There are always three entries. The middle one is the camera fixture when it exists, and
    // otherwise a third generated photo.
    add(generatedPhoto(dir, 0));
    const QString camera = QDir(ctx.fixtures).filePath(QStringLiteral("camera-jpeg/Canon_40D.jpg"));
    if (!ctx.fixtures.isEmpty() && QFile::exists(camera))
        add(camera);
    else
        add(generatedPhoto(dir, 1));
    add(generatedPhoto(dir, 2));
    return entries;
}

std::unique_ptr<QWidget> viewerAt(const StateContext& ctx)
{
    // The viewer opens on index 1, the middle entry, with empty edit and menu callbacks.
    auto viewer = std::make_unique<LibraryFullscreenViewer>(viewerEntries(ctx), 1, LibraryFullscreenViewer::OnEdit(),
                                                            LibraryFullscreenViewer::OnMenu());
    return viewer;
}

// A photo saved under a Latin-1 name, as an old card holds it, listed as the library lists it.
std::unique_ptr<QWidget> viewerUnreadableName(const StateContext& ctx)
{
    const QString dir = QDir(ctx.home).filePath(QStringLiteral("card"));
    QDir().mkpath(dir);
    const QString written = generatedPhoto(dir, 3);
    // The new name is built from bytes rather than from a QString, so the byte after "caf" reaches
    // the file system unchanged. The rename's result is not checked.
    const QByteArray latin1 = QFile::encodeName(dir) + "/caf\xe9.jpg";
    std::rename(QFile::encodeName(written).constData(), latin1.constData());
    std::vector<GalleryEntry> entries;
    // The entries come from the directory listing, so each name is the one the listing gives for
    // the renamed file.
    for (const QString& name : listRegularFileNames(dir)) {
        GalleryEntry e;
        e.path = QDir(dir).filePath(name);
        e.name = name;
        entries.push_back(e);
    }
    return std::make_unique<LibraryFullscreenViewer>(std::move(entries), 0, LibraryFullscreenViewer::OnEdit(),
                                                     LibraryFullscreenViewer::OnMenu());
}

bool viewerReady(QWidget* w)
{
    auto* viewer = static_cast<LibraryFullscreenViewer*>(w);
    // Ready once the viewer's EXIF loading has finished and its current image is no longer
    // pending; `w` must be a LibraryFullscreenViewer.
    return !viewer->exifLoading() && viewer->currentImage()->state() != ViewableImage::State::pending;
}

std::unique_ptr<QWidget> viewerZoomed(const StateContext& ctx)
{
    auto viewer = viewerAt(ctx);
    auto* v = static_cast<LibraryFullscreenViewer*>(viewer.get());
    // The viewer is resized and shown before the click, so that the page area has its real size.
    // The click lands at 62% of its width and 40% of its height, which is (846.92, 320) for an
    // area of 1366×800.
    v->resize(ctx.size);
    v->show();
    QWidget* area = v->pageArea();
    const QPointF at(area->width() * 0.62, area->height() * 0.4);
    QMouseEvent click(QEvent::MouseButtonDblClick, at, area->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(area, &click);
    return viewer;
}

std::unique_ptr<QWidget> viewerBarsHidden(const StateContext& ctx)
{
    auto viewer = viewerAt(ctx);
    // A plain `h` key press is sent straight to the viewer.
    QKeyEvent h(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
    QApplication::sendEvent(viewer.get(), &h);
    return viewer;
}

const bool registered =
    registerState({QStringLiteral("viewer-fields"), {QSize(1366, 860), QSize(700, 900)}, viewerAt, viewerReady, 3000})
    && registerState({QStringLiteral("viewer-899"), {QSize(899, 860)}, viewerAt, viewerReady, 3000})
    && registerState({QStringLiteral("viewer-zoom-250"), {QSize(1366, 860)}, viewerZoomed, viewerReady, 3000})
    && registerState(
        {QStringLiteral("viewer-bars-hidden"), {QSize(1366, 860), QSize(700, 900)}, viewerBarsHidden, viewerReady, 3000})
    && registerState({QStringLiteral("viewer-unreadable-name"),
                      {QSize(1366, 860), QSize(700, 900)},
                      viewerUnreadableName,
                      viewerReady,
                      3000});

} // namespace
} // namespace quilra::screens
