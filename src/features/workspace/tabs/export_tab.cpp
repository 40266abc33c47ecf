/*
 * Builds the Export tool: a folder row, a logo drop-down, a hint shown when no logos are saved,
 * and the two export buttons in a flow layout. Button and drop-down actions call controller
 * operations through run, each with its own error message. sync runs on every changed signal and
 * once at construction. It refreshes the folder caption, rebuilds the logo items only when the
 * library changed, selects the item that matches the current watermark, shows or hides the hint
 * and enables the buttons. The drop-down order is fixed: index 0 "None" without data, index 1 the
 * bundled "Studio" logo, then one item per library entry; syncItems relies on this.
 */
#include "features/workspace/tabs/export_tab.h"

#include "app/theme.h"
#include "data/watermark_store.h"
#include "domain/watermark_config.h"
#include "features/workspace/adjust/flow_layout.h"
#include "features/workspace/tabs/elided_caption.h"
#include "features/workspace/widgets/inspector_row.h"
#include "features/workspace/workspace_controller.h"
#include "widgets/focus_keeper.h"
#include "widgets/icons.h"
#include "widgets/themed_parts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quilra {

namespace {

// Filled buttons get the "filled" style class, and their icon takes the background colour so it
// stands out on the filled face. Other buttons draw their icon in the text colour.
QPushButton* exportButton(const QString& text, const char* name, const char* icon, bool filled, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(quilraIcon(QString::fromLatin1(icon), filled ? ThemeRole::Background : ThemeRole::Text));
    button->setIconSize(QSize(18, 18));
    button->setFont(QuilraTheme::font(13, QFont::DemiBold));
    if (filled)
        QuilraTheme::setStyleClass(button, QStringLiteral("filled"));
    return button;
}

} // namespace

ExportTab::ExportTab(WorkspaceController& controller, QWidget* parent) : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("exportTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* folder = new QWidget(this);
    auto* folderRow = new QHBoxLayout(folder);
    folderRow->setContentsMargins(0, 0, 0, 0);
    folderRow->setSpacing(6);
    auto* choose = new QPushButton(QStringLiteral("Choose…"), folder);
    choose->setObjectName(QStringLiteral("exportChooseFolder"));
    QuilraTheme::setStyleClass(choose, QStringLiteral("text"));
    choose->setFont(QuilraTheme::font(12, QFont::Medium));
    choose->setStyleSheet(QStringLiteral("padding: 5px 6px;"));
    choose->setCursor(Qt::PointingHandCursor);
    _folder = new ElidedCaption(Qt::ElideMiddle, folder);
    _folder->setObjectName(QStringLiteral("exportFolderCaption"));
    folderRow->addWidget(choose);
    folderRow->addWidget(_folder, 1);
    column->addWidget(new InspectorRow(QStringLiteral("Folder"), folder));
    column->addSpacing(8);

    _watermark = new QComboBox(this);
    _watermark->setObjectName(QStringLiteral("exportWatermark"));
    _watermark->setAccessibleName(QStringLiteral("Watermark"));
    _watermark->setFont(QuilraTheme::font(13));
    // The combo is sized for about four characters plus the icon rather than its longest logo
    // name, so long names are cut in the popup instead of widening the panel.
    _watermark->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _watermark->setMinimumContentsLength(4);
    _watermark->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The placeholder shows whenever the current index is -1, which sync sets when the watermark
    // matches no item.
    _watermark->setPlaceholderText(QStringLiteral("None"));
    _watermark->view()->setTextElideMode(Qt::ElideRight);
    // "None" carries no data, so its itemData is an invalid QVariant, which the activated handler
    // turns into std::nullopt.
    _watermark->addItem(QStringLiteral("None"));
    _watermark->addItem(QStringLiteral("Studio"), QString::fromLatin1(WatermarkStore::bundledId));
    column->addWidget(new InspectorRow(QStringLiteral("Watermark"), _watermark));

    _hint = themedLabel(QStringLiteral("Add logos under Mark → Add… then pick Company A / B here."), 11, ThemeRole::Muted,
                        QFont::Normal, this);
    _hint->setObjectName(QStringLiteral("exportLogoHint"));
    _hint->setWordWrap(true);
    _hint->setContentsMargins(0, 4, 0, 0);
    column->addWidget(_hint);
    column->addSpacing(8);

    auto* actions = new QWidget(this);
    auto* actionRow = new FlowLayout(actions, 8);
    _exportCurrent = exportButton(QStringLiteral("Export current"), "exportCurrent", "download", true, actions);
    _exportAll = exportButton(QStringLiteral("Export all"), "exportAll", "checklist", false, actions);
    actionRow->addWidget(_exportCurrent);
    actionRow->addWidget(_exportAll);
    column->addWidget(actions);
    column->addStretch(1);

    connect(choose, &QPushButton::clicked, this,
            [this] { _controller.run(_controller.pickDestination(), "Could not choose the export folder"); });
    connect(_watermark, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        const QVariant value = _watermark->itemData(index);
        // "Studio" yields the bundled id, a library item yields its entry id, and "None" yields
        // std::nullopt.
        const std::optional<QString> id = value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
        _controller.run(_controller.selectWatermarkLibrary(id), "Could not choose the logo");
    });
    connect(_exportCurrent, &QPushButton::clicked, this,
            [this] { _controller.run(_controller.exportCurrent(), "Export failed"); });
    connect(_exportAll, &QPushButton::clicked, this, [this] { _controller.run(_controller.exportAll(), "Export failed"); });
    connect(&_controller, &WorkspaceController::changed, this, &ExportTab::sync);
    sync();
}

QString ExportTab::folderCaption(const std::optional<QString>& destinationDir)
{
    // Without a chosen folder the caption says where exports go instead.
    return destinationDir ? *destinationDir : QStringLiteral("Next to each photo");
}

std::optional<QString> ExportTab::watermarkValue() const
{
    const WatermarkConfig& watermark = _controller.watermark();
    switch (watermark.source) {
    case WatermarkSource::none:
        return std::nullopt;
    case WatermarkSource::bundled:
        return QString::fromLatin1(WatermarkStore::bundledId);
    case WatermarkSource::file:
        // A file source falls through to the library check below.
        break;
    }
    const QList<WatermarkLibraryEntry>& library = _controller.watermarkLibrary();
    // A file source whose libraryId is no longer in the library yields std::nullopt, so the
    // drop-down shows the placeholder instead of a stale item.
    if (watermark.libraryId && std::any_of(library.cbegin(), library.cend(),
                                           [&](const WatermarkLibraryEntry& e) { return e.id == *watermark.libraryId; }))
        return watermark.libraryId;
    return std::nullopt;
}

// Remakes the logo items only when the library's ids or names changed.
void ExportTab::syncItems()
{
    const QList<WatermarkLibraryEntry>& library = _controller.watermarkLibrary();
    // The items are compared as ordered (id, name) pairs, so a rename, an addition, a removal or a
    // reordering all rebuild them.
    std::vector<std::pair<QString, QString>> items;
    items.reserve(std::size_t(library.size()));
    for (const WatermarkLibraryEntry& entry : library)
        items.emplace_back(entry.id, entry.name);
    if (items == _items)
        return;
    _items = std::move(items);
    // Removes every item from index 2 onward, keeping "None" and "Studio", then appends the
    // library entries in library order.
    while (_watermark->count() > 2)
        _watermark->removeItem(2);
    for (const auto& [id, name] : _items)
        _watermark->addItem(name, id);
}

void ExportTab::sync()
{
    _folder->setFullText(folderCaption(_controller.destinationDir()));

    syncItems();
    const std::optional<QString> value = watermarkValue();
    // With no value the index is -1, not the "None" item, so a watermark with no logo shows the
    // muted placeholder.
    const int index = value ? _watermark->findData(*value) : -1;
    if (_watermark->currentIndex() != index)
        _watermark->setCurrentIndex(index);
    // The application style sheet colours the shown text, hint or not: the hint gets its own rule.
    const bool hint = index < 0;
    // The "showsHint" property records whether the muted style sheet is applied, so the sheet is
    // touched only when the hint state flips, not on every sync.
    if (_watermark->property("showsHint").toBool() != hint) {
        _watermark->setProperty("showsHint", hint);
        _watermark->setStyleSheet(hint ? QStringLiteral("QComboBox { color: %1; }").arg(QuilraTheme::muted().name())
                                       : QString());
    }

    const bool noLogos = _controller.watermarkLibrary().isEmpty();
    // isVisibleTo(this) reads the label's own visibility relative to the tab, so the check works
    // even while the tab itself is hidden.
    if (_hint->isVisibleTo(this) != noLogos)
        _hint->setVisible(noLogos);

    const bool idle = !_controller.busy();
    // Export current needs a current photo and Export all needs at least one photo; both stay
    // disabled while the controller is busy.
    setEnabledKeepingFocus(_exportCurrent, idle && _controller.current() != nullptr);
    setEnabledKeepingFocus(_exportAll, idle && !_controller.photos().empty());
}

} // namespace quilra
