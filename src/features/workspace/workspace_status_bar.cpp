/*
 * Shows one plain-text line along the bottom of the workspace. `sync` picks the error if there is
 * one, else the status, else "Ready". It changes the label's color only when the line switches
 * between error and normal, and its text only when that differs, so repeated syncs with the same
 * state change nothing.
 */
#include "features/workspace/workspace_status_bar.h"

#include "app/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quilra {

namespace {

// Builds a style sheet that sets the text color to the theme role's color in #AARRGGBB form, so
// the role's alpha reaches the label too.
QString colorSheet(ThemeRole role)
{
    return QStringLiteral("color: %1;").arg(QuilraTheme::color(role).name(QColor::HexArgb));
}

} // namespace

WorkspaceStatusBar::WorkspaceStatusBar(QWidget* parent) : QWidget(parent), _label(new QLabel)
{
    setObjectName(QStringLiteral("workspaceStatusBar"));
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    _label->setObjectName(QStringLiteral("workspaceStatusText"));
    _label->setFont(QuilraTheme::font(12));
    _label->setTextFormat(Qt::PlainText);
    // With the Ignored horizontal policy, a long status does not widen the bar; the tooltip set in
    // sync still holds the whole line.
    _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _label->setStyleSheet(colorSheet(ThemeRole::Muted));
    _label->setText(QStringLiteral("Ready"));
    row->addWidget(_label);
}

void WorkspaceStatusBar::sync(const std::optional<QString>& error, const std::optional<QString>& status)
{
    const bool isError = error.has_value();
    // An error wins even when a status is also given; with neither, the line reads "Ready".
    const QString text = isError ? *error : status.value_or(QStringLiteral("Ready"));
    if (isError != _error) {
        _error = isError;
        // The light red of the app's error messages.
        _label->setStyleSheet(colorSheet(isError ? ThemeRole::ErrorText : ThemeRole::Muted));
    }
    // Skipping an unchanged text avoids needless relayout and repaint on every sync.
    if (_label->text() != text) {
        _label->setText(text);
        _label->setToolTip(text);
    }
}

QString WorkspaceStatusBar::text() const
{
    return _label->text();
}

void WorkspaceStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QuilraTheme::panel());
    p.fillRect(QRect(0, 0, width(), 1), QuilraTheme::hairline());
}

} // namespace quilra
