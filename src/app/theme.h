#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QStyle;
class QWidget;

namespace quilra {

// The palette roles every screen uses by name; no screen repeats a colour literal.
enum class ThemeRole {
    Gold,
    Background,
    Panel,
    Raised,
    Text,
    Muted,
    Hairline,
    Error,
    ErrorText, // error messages of the library and shutter-count screens
    ErrorBox,  // the box behind the library's error banner
};

struct Theme {
    QPalette palette;
    QString styleSheet;
    QFont font;
};

// The one dark theme of the application.
class QuilraTheme {
public:
    // A new theme value on each call: Fusion palette, application style sheet, "Inter".
    static Theme dark();
    // Sets the Fusion style and `dark()` on the application.
    static void apply(QApplication& app);
    // Fusion with the theme's own check boxes and radio buttons (gold when selected, a
    // tick in the background colour); apply() installs it.
    static QStyle* createStyle();

    // Style classes of the application style sheet, chosen per widget with setStyleClass:
    //   "appBar" (panel strip; a QLabel "appBarTitle" in it), "filled" / "tonal" / "outlined" /
    //   "text" (QPushButton kinds; a plain QPushButton looks outlined), "chip" (checkable
    //   QPushButton or QToolButton), "segmented" (checkable QToolButton or QPushButton of a
    //   segmented row), "navigationRail" / "navigationBar" (panel strips) with "navItem"
    //   QToolButtons in them (checkable; icon via quilraIcon(..., Muted, ..., Gold)),
    //   "listTile" (QListView/QListWidget/QTreeView rows, dense).
    static constexpr const char* styleClassProperty = "quilraClass";
    static void setStyleClass(QWidget* widget, const QString& styleClass);

    static QColor color(ThemeRole role);
    static QColor gold() { return color(ThemeRole::Gold); }
    static QColor background() { return color(ThemeRole::Background); }
    static QColor panel() { return color(ThemeRole::Panel); }
    static QColor raised() { return color(ThemeRole::Raised); }
    static QColor text() { return color(ThemeRole::Text); }
    static QColor muted() { return color(ThemeRole::Muted); }
    static QColor hairline() { return color(ThemeRole::Hairline); }
    static QColor error() { return color(ThemeRole::Error); }
    static QColor errorText() { return color(ThemeRole::ErrorText); }
    static QColor errorBox() { return color(ThemeRole::ErrorBox); }
    // `role` at `fraction` opacity (gold at 22 % for chips and indicators, 12 % for the halo).
    static QColor withOpacity(ThemeRole role, double fraction);

    // "Inter" at a logical pixel size (fractions such as 11.5 kept) and weight.
    static QFont font(double pixelSize, QFont::Weight weight = QFont::Normal);
};

} // namespace quilra
