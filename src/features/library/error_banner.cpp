/*
 * Shows the controller's error in a band, or a fixed media-access message when there is no error.
 * An "Allow access" button is visible only while the controller reports that media access is
 * needed. The owner asks wanted() whether the banner should be present at all and calls sync()
 * after the controller changes. The banner paints its own error-box background.
 */
#include "features/library/error_banner.h"

#include "app/theme.h"
#include "features/library/library_controller.h"
#include "widgets/themed_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace quilra {

ErrorBanner::ErrorBanner(LibraryController& controller, QWidget* parent) : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("libraryErrorBanner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(12);
    _text = themedLabel(QString(), 13, ThemeRole::ErrorText);
    _text->setObjectName(QStringLiteral("libraryErrorText"));
    _text->setWordWrap(true);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(_text, 1);
    _allow = new QPushButton(QStringLiteral("Allow access"));
    _allow->setObjectName(QStringLiteral("libraryAllowAccessButton"));
    QuilraTheme::setStyleClass(_allow, QStringLiteral("text"));
    _allow->hide();
    row->addWidget(_allow, 0, Qt::AlignVCenter);
    // This platform has no settings page to send the user to when access stays refused.
    connect(_allow, &QPushButton::clicked, this, [this] {
        // The click hands the access request, which then opens the default folder, to the
        // controller's run together with the message "Could not open folder".
        _controller.run(_controller.requestMediaAccessAndOpenDefault(), "Could not open folder");
    });
    // Syncing in the constructor gives the banner its text and button state before it is first
    // shown.
    sync();
}

bool ErrorBanner::wanted(const LibraryController& controller)
{
    return controller.error().has_value() || controller.needsMediaAccess();
}

QString ErrorBanner::text() const
{
    return _text->text();
}

void ErrorBanner::sync()
{
    // When there is an error and access is also needed, the error text is shown and the button
    // still appears.
    const QString text = _controller.error().value_or(
        QStringLiteral("Photos and videos access is needed to browse your library."));
    // The word-wrapped label is only touched when the text actually differs, so repeated syncs
    // cause no relayout.
    if (_text->text() != text)
        _text->setText(text);
    _allow->setVisible(_controller.needsMediaAccess());
}

void ErrorBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QuilraTheme::errorBox());
}

} // namespace quilra
