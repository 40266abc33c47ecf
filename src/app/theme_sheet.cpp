/*
 * Builds the dark theme's Qt style sheet from a raw QSS template whose colours are written as
 * @role or @role/NN placeholders. themeStyleSheet rewrites the template in three passes, and the
 * order matters: opacity forms first, then plain role names, then every pixel font size.
 * replaceEach is the shared regex pass; it copies the text between matches unchanged and lets a
 * lambda produce each replacement. Colours come from QuilraTheme::color and
 * QuilraTheme::withOpacity, and sizes from TextScale::pixels. Each call produces a new string, so
 * a sheet built after the text scale changes carries the new sizes.
 */
#include "app/theme_sheet.h"

#include "app/text_scale.h"
#include "app/theme.h"

#include <QRegularExpression>

#include <utility>

namespace quilra {

namespace {

// Written with @role and @role/NN (NN % opacity) placeholders; fonts in pixels of "Inter" at
// a text scale of 1. Besides the classes QuilraTheme names, "textSecondary" is a text button
// in the secondary text colour (the palette cannot recolour a button the sheet styles).
// Widgets that draw their own text size (custom-painted controls, caption font previews)
// are not matched by any font rule here.
constexpr const char* sheet = R"QSS(
QMainWindow, QDialog { background: @background; color: @text; }
QToolTip { background: @panel; color: @text; border: 1px solid @hairline; padding: 4px 6px; }

*[quilraClass="appBar"] { background: @panel; color: @text; border: none; }
QLabel[quilraClass="appBarTitle"] { color: @text; font-family: "Inter"; font-size: 16px; font-weight: 600; }

QSlider::groove:horizontal { height: 6px; border-radius: 3px; background: @raised; }
QSlider::sub-page:horizontal { height: 6px; border-radius: 3px; background: @gold; }
QSlider::add-page:horizontal { height: 6px; border-radius: 3px; background: @raised; }
QSlider::handle:horizontal { background: @text; width: 16px; height: 16px; margin: -5px 0; border-radius: 8px; }
QSlider::handle:horizontal:hover, QSlider::handle:horizontal:pressed { border: 10px solid @gold/12; margin: -15px -10px; border-radius: 18px; }
QSlider::groove:vertical { width: 6px; border-radius: 3px; background: @raised; }
QSlider::add-page:vertical { width: 6px; border-radius: 3px; background: @gold; }
QSlider::sub-page:vertical { width: 6px; border-radius: 3px; background: @raised; }
QSlider::handle:vertical { background: @text; width: 16px; height: 16px; margin: 0 -5px; border-radius: 8px; }

QPushButton { color: @text; background: transparent; border: 1px solid @hairline; border-radius: 4px; padding: 5px 14px; min-height: 20px; }
QPushButton:hover { background: @text/6; }
QPushButton:pressed { background: @text/12; }
QPushButton:disabled { color: @muted/60; border-color: @hairline; }
QPushButton[quilraClass="filled"] { color: @background; background: @gold; border: none; border-radius: 4px; padding: 6px 16px; font-weight: 600; }
QPushButton[quilraClass="filled"]:hover { background: @gold/88; }
QPushButton[quilraClass="filled"]:pressed { background: @gold/76; }
QPushButton[quilraClass="filled"]:disabled { color: @muted/60; background: @text/12; }
QPushButton[quilraClass="tonal"] { color: @text; background: @gold/22; border: none; border-radius: 4px; padding: 6px 16px; font-weight: 600; }
QPushButton[quilraClass="tonal"]:hover { background: @gold/30; }
QPushButton[quilraClass="tonal"]:pressed { background: @gold/38; }
QPushButton[quilraClass="tonal"]:disabled { color: @muted/60; background: @text/12; }
QPushButton[quilraClass="text"] { color: @gold; background: transparent; border: none; padding: 5px 10px; }
QPushButton[quilraClass="text"]:hover { background: @gold/8; }
QPushButton[quilraClass="text"]:disabled { color: @muted/60; }
QPushButton[quilraClass="textSecondary"] { color: @muted; background: transparent; border: none; padding: 5px 10px; }
QPushButton[quilraClass="textSecondary"]:hover { background: @text/6; }
QPushButton[quilraClass="textSecondary"]:disabled { color: @muted/60; }

QPushButton[quilraClass="chip"], QToolButton[quilraClass="chip"] { color: @text; background: transparent; border: 1px solid @hairline; border-radius: 8px; padding: 4px 10px; }
QPushButton[quilraClass="chip"]:hover, QToolButton[quilraClass="chip"]:hover { background: @text/6; }
QPushButton[quilraClass="chip"]:checked, QToolButton[quilraClass="chip"]:checked { background: @gold/22; border-color: @gold/22; }

QPushButton[quilraClass="segmented"], QToolButton[quilraClass="segmented"] { color: @text; background: transparent; border: 1px solid @hairline; border-radius: 0; padding: 3px 10px; font-family: "Inter"; font-size: 12px; }
QPushButton[quilraClass="segmented"]:checked, QToolButton[quilraClass="segmented"]:checked { background: @gold/22; color: @text; }
QPushButton[quilraClass="segmented"]:hover, QToolButton[quilraClass="segmented"]:hover { background: @text/6; }

QCheckBox, QRadioButton { color: @text; spacing: 8px; }
QCheckBox:disabled, QRadioButton:disabled { color: @muted/60; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox { color: @text; background: @raised; border: 1px solid @hairline; border-radius: 6px; padding: 4px 8px; selection-background-color: @gold/45; selection-color: @text; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus { border-color: @gold; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QComboBox:disabled { color: @muted; }
QComboBox::drop-down { border: none; width: 22px; subcontrol-origin: padding; subcontrol-position: center right; }
QComboBox::down-arrow { image: url(:/assets/theme/arrow_down.svg); width: 10px; height: 10px; }
QSpinBox, QDoubleSpinBox { padding-right: 22px; }
QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right; width: 20px; border: none; background: transparent; }
QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right; width: 20px; border: none; background: transparent; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(:/assets/theme/arrow_up.svg); width: 8px; height: 8px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(:/assets/theme/arrow_down.svg); width: 8px; height: 8px; }
QComboBox QAbstractItemView { background: @panel; color: @text; border: 1px solid @hairline; border-radius: 8px; padding: 4px 0; outline: none; selection-background-color: @text/8; selection-color: @text; font-family: "Inter"; font-size: 13px; font-weight: 400; }
QComboBox QAbstractItemView::item { padding: 6px 14px 6px 12px; border: none; background: transparent; }
QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover { background: @text/8; color: @text; }

QProgressBar { background: @raised; border: none; border-radius: 2px; max-height: 4px; color: transparent; }
QProgressBar::chunk { background: @gold; border-radius: 2px; }

QMenu { background: @panel; color: @text; border: 1px solid @hairline; border-radius: 8px; padding: 4px 0; font-family: "Inter"; font-size: 13px; font-weight: 400; }
QMenu::item { padding: 6px 14px 6px 12px; background: transparent; }
QMenu::item:selected { background: @text/8; }
QMenu::item:disabled { color: @muted/60; }
QMenu::separator { height: 1px; background: @hairline; margin: 4px 0; }
QMenu::icon { padding-left: 8px; }

QListView[quilraClass="listTile"], QListWidget[quilraClass="listTile"], QTreeView[quilraClass="listTile"] { background: transparent; color: @text; border: none; outline: none; font-family: "Inter"; font-size: 13px; font-weight: 400; }
QListView[quilraClass="listTile"]::item, QListWidget[quilraClass="listTile"]::item, QTreeView[quilraClass="listTile"]::item { padding: 4px 12px; min-height: 28px; border: none; }
QListView[quilraClass="listTile"]::item:hover, QListWidget[quilraClass="listTile"]::item:hover, QTreeView[quilraClass="listTile"]::item:hover { background: @text/6; }
QListView[quilraClass="listTile"]::item:selected, QListWidget[quilraClass="listTile"]::item:selected, QTreeView[quilraClass="listTile"]::item:selected { background: @gold/22; color: @text; }
QLabel[quilraClass="listTileSubtitle"] { color: @muted; font-family: "Inter"; font-size: 11px; }

*[quilraClass="navigationRail"] { background: @panel; min-width: 64px; border: none; }
*[quilraClass="navigationBar"] { background: @panel; min-height: 64px; max-height: 64px; border: none; }
QToolButton[quilraClass="navItem"] { color: @muted; background: transparent; border: none; border-radius: 16px; padding: 4px 6px; font-family: "Inter"; font-size: 11px; font-weight: 400; qproperty-iconSize: 22px 22px; }
QToolButton[quilraClass="navItem"]:hover { background: @text/6; }
QToolButton[quilraClass="navItem"]:checked { color: @text; font-weight: 600; background: @gold/22; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:vertical { background: @text/18; border-radius: 4px; min-height: 28px; margin: 1px 2px; }
QScrollBar::handle:horizontal { background: @text/18; border-radius: 4px; min-width: 28px; margin: 2px 1px; }
QScrollBar::handle:hover { background: @text/30; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QScrollArea { background: transparent; border: none; }
QFrame[frameShape="4"], QFrame[frameShape="5"] { color: @hairline; }
)QSS";

// Formats a colour as #AARRGGBB rather than #RRGGBB, so the alpha that withOpacity sets reaches
// the sheet.
QString hex(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// `text` with every match of `pattern` replaced by what `replacement` makes of it.
template<typename Replacement>
QString replaceEach(const QString& text, const QRegularExpression& pattern, Replacement replacement)
{
    // The result is assembled piece by piece: the text before each match, then the replacement,
    // then the tail after the last match. If nothing matches, the result is the whole input
    // unchanged.
    QString result;
    // `last` is the end of the previous match, i.e. the start of the next stretch to copy
    // verbatim. For "a@gold/22b" with one match spanning 1 to 9, "a" is copied, then the
    // replacement, then "b".
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(text).mid(last, m.capturedStart() - last);
        result += replacement(m);
        last = m.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

} // namespace

QString themeStyleSheet()
{
    // The placeholder names the sheet may use; any other @name is left in the text as written.
    // ErrorText and ErrorBox have no placeholder, so the sheet cannot refer to them.
    const std::pair<const char*, ThemeRole> roles[] = {
        {"gold", ThemeRole::Gold},   {"background", ThemeRole::Background}, {"panel", ThemeRole::Panel},
        {"raised", ThemeRole::Raised}, {"text", ThemeRole::Text},           {"muted", ThemeRole::Muted},
        {"hairline", ThemeRole::Hairline}, {"error", ThemeRole::Error},
    };
    // Opacity forms first: "@gold/22" must not be read as "@gold" followed by "/22".
    static const QRegularExpression withOpacity(QStringLiteral("@([a-z]+)/([0-9]+)"));
    // The NN digits are a percentage: "@gold/22" becomes hex(withOpacity(Gold, 0.22)) and
    // "@text/6" becomes the text colour at 0.06 alpha.
    QString result = replaceEach(QString::fromUtf8(sheet), withOpacity, [&](const QRegularExpressionMatch& m) {
        for (const auto& [roleName, role] : roles) {
            if (m.captured(1) == QLatin1String(roleName))
                return hex(QuilraTheme::withOpacity(role, m.captured(2).toDouble() / 100.0));
        }
        // An unknown name in an opacity form is returned whole, so the match is kept exactly as
        // written.
        return m.captured(0);
    });
    // By this point no "/NN" forms remain, so each plain @name can be swapped for its opaque
    // colour by a simple replace of every occurrence.
    for (const auto& [roleName, role] : roles)
        result.replace(QLatin1Char('@') + QLatin1String(roleName), hex(QuilraTheme::color(role)));
    // Every "font-size: Npx" at the text scale in force, as QuilraTheme::font sizes the rest.
    static const QRegularExpression fontSize(QStringLiteral("font-size:\\s*([0-9.]+)px"));
    // Every size is rewritten in the normalised form "font-size: Npx", rounded to whole pixels.
    // Decimal sizes are accepted by the pattern. If TextScale::pixels(13) returned 14.3, the rule
    // would read "font-size: 14px". Sizes in other units are not matched and stay as written.
    return replaceEach(result, fontSize, [](const QRegularExpressionMatch& m) {
        return QStringLiteral("font-size: %1px").arg(qRound(TextScale::pixels(m.captured(1).toDouble())));
    });
}

} // namespace quilra
