/*
 * Builds the wide layout's sidebar as a scroll area. Its content column holds a "PLACES" header
 * with an "Open folder…" action, a "FOLDERS" header, a note shown while there are no places, and a
 * layout of folder tree rows. nodes flattens every place's tree into path, depth and place-flag
 * entries by a depth-first walk over the controller's expanded set and cached children. sync then
 * maps that list onto FolderTreeNode rows by index, creating rows only when the list grows and
 * hiding the rest. _used records how many are in use for rows().
 */
#include "features/library/places_sidebar.h"

#include "app/theme.h"
#include "features/library/folder_tree_row.h"
#include "features/library/library_controller.h"
#include "widgets/focus_ring.h"
#include "widgets/icons.h"
#include "widgets/themed_parts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quilra {

namespace {

// A folder reached again below itself would never end; real listings cannot do that, a
// corrupted cache must not hang the page.
constexpr int maxDepth = 64;

// Appends the folder, then its children in order, descending only into folders that are expanded
// and have cached children. Example: place /a, expanded, with children /a/x and /a/y gives /a at
// depth 0, then /a/x and /a/y at depth 1. A row at depth 64 is still added, but its children are
// not.
void addTree(const LibraryController& c, const QString& path, int depth, bool place,
             QList<PlacesSidebar::Node>& out)
{
    out.append({path, depth, place});
    if (depth >= maxDepth || !c.expanded().contains(path))
        return;
    // An expanded folder whose children are not cached yet shows as a row with nothing under it.
    const auto children = c.treeChildren().constFind(path);
    if (children == c.treeChildren().constEnd())
        return;
    for (const GalleryEntry& child : *children)
        addTree(c, child.path, depth + 1, false, out);
}

// Section heading: small, muted, demi-bold, with 1 pixel of letter spacing and more room above
// than below.
QLabel* header(const QString& text, const QString& objectName)
{
    QLabel* label = themedLabel(text, 11, ThemeRole::Muted, QFont::DemiBold);
    label->setObjectName(objectName);
    QFont f = label->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    label->setFont(f);
    label->setContentsMargins(12, 14, 12, 6);
    return label;
}

// A sidebar row that runs an action: an icon and a text, highlighted under the pointer.
class SidebarAction : public QAbstractButton {
public:
    SidebarAction(const QString& icon, const QString& text, QWidget* parent) : QAbstractButton(parent), _icon(icon)
    {
        setText(text);
        setAccessibleName(text);
        setFont(QuilraTheme::font(13));
        setCursor(Qt::PointingHandCursor);
        // Takes focus by Tab only, not by clicking.
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt repaint on pointer enter and leave, so the underMouse highlight follows the
        // pointer.
        setAttribute(Qt::WA_Hover);
        // Four pixels taller than a folder row.
        setFixedHeight(FolderTreeNode::rowHeight + 4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {200, FolderTreeNode::rowHeight + 4}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The highlight shows for hover, keyboard focus or a press; a press draws it at 0.12
        // opacity, twice the 0.06 of hover and focus.
        if (underMouse() || FocusRings::hasKeyboardFocus(this) || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QuilraTheme::withOpacity(ThemeRole::Text, isDown() ? 0.12 : 0.06));
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 6, 6);
        }
        const int iconSize = 18;
        p.drawPixmap(QPoint(14, (height() - iconSize) / 2),
                     quilraIconPixmap(_icon, iconSize, ThemeRole::Gold, IconStyle::Outlined, devicePixelRatioF()));
        p.setPen(QuilraTheme::text());
        p.setFont(font());
        // Text starts at x = 14 + 18 + 10 = 42, right of the icon, and takes the remaining width.
        p.drawText(QRect(14 + iconSize + 10, 0, width() - 14 - iconSize - 10, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }

private:
    QString _icon;
};

} // namespace

QList<PlacesSidebar::Node> PlacesSidebar::nodes(const LibraryController& controller)
{
    QList<Node> out;
    const QStringList& places = controller.places();
    // Runs from the last place to the first, so the newest place's tree comes first, as in the
    // places bar.
    for (auto it = places.crbegin(); it != places.crend(); ++it)
        addTree(controller, *it, 0, true, out);
    return out;
}

PlacesSidebar::PlacesSidebar(LibraryController& controller, QWidget* parent)
    : QScrollArea(parent), _controller(controller)
{
    setObjectName(QStringLiteral("placesSidebar"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFixedWidth(sidebarWidth);
    // The viewport paints no background of its own, so the sidebar's styled background shows
    // through.
    viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("placesSidebarContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);

    column->addWidget(header(QStringLiteral("PLACES"), QStringLiteral("placesHeader")));
    _openFolder = new SidebarAction(QStringLiteral("folder"), QStringLiteral("Open folder…"), content);
    _openFolder->setObjectName(QStringLiteral("sidebarOpenFolder"));
    column->addWidget(_openFolder);
    connect(_openFolder, &QAbstractButton::clicked, this,
            [this] { _controller.run(_controller.pickAndOpenFolder(), "Could not open folder"); });

    column->addWidget(header(QStringLiteral("FOLDERS"), QStringLiteral("foldersHeader")));
    _note = themedLabel(QStringLiteral("No places yet — open a folder to start."), 13, ThemeRole::Muted);
    _note->setObjectName(QStringLiteral("noPlacesNote"));
    _note->setWordWrap(true);
    _note->setContentsMargins(12, 4, 12, 4);
    column->addWidget(_note);
    _rowsLayout = new QVBoxLayout;
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(0);
    column->addLayout(_rowsLayout);
    column->addStretch(1);
    setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on
    sync();
}

void PlacesSidebar::sync()
{
    const QList<Node> wanted = nodes(_controller);
    // The note depends on the places alone; with no places, nodes is empty and every row is
    // hidden.
    _note->setVisible(_controller.places().isEmpty());
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (i == _rows.size()) {
            auto* row = new FolderTreeNode(_controller, widget());
            _rowsLayout->addWidget(row);
            _rows.append(row);
        }
        FolderTreeNode* row = _rows[i];
        // A reused row may have shown another folder before, so it is given the node now at its
        // index and synced again.
        row->setNode(wanted[i].path, wanted[i].depth, wanted[i].place);
        row->sync();
        row->setVisible(true);
    }
    for (qsizetype i = wanted.size(); i < _rows.size(); ++i)
        _rows[i]->setVisible(false);
    // rows() returns this many rows from the front; the hidden rows after them stay in the layout
    // for reuse.
    _used = wanted.size();
}

QList<FolderTreeNode*> PlacesSidebar::rows() const
{
    return _rows.mid(0, _used);
}

} // namespace quilra
