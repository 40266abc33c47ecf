/*
 * Builds a row of fixed height: a fixed-width muted label, the control stretched over the
 * remaining width (an empty stretch when there is none), and an optional trailing widget after a
 * gap. The full label text is kept in _text. elide() recomputes the shown text from it at
 * construction, on setLabel and on every resize. It sets a tooltip with the full text only when
 * the text had to be cut.
 */
#include "features/workspace/widgets/inspector_row.h"

#include "app/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quilra {

InspectorRow::InspectorRow(const QString& label, QWidget* control, QWidget* trailing, QWidget* parent)
    : QWidget(parent), _text(label), _label(new QLabel(this)), _control(control), _trailing(trailing)
{
    setObjectName(QStringLiteral("inspectorRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 30 pixels: the 28-pixel row plus the 1-pixel margins above and below set next.
    setFixedHeight(rowHeight + 2);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->setSpacing(0);

    _label->setObjectName(QStringLiteral("inspectorRowLabel"));
    _label->setFont(QuilraTheme::font(12, QFont::Medium));
    _label->setFixedWidth(labelWidth);
    _label->setWordWrap(false);
    _label->setTextFormat(Qt::PlainText);
    QPalette pal = _label->palette();
    pal.setColor(QPalette::WindowText, QuilraTheme::muted());
    _label->setPalette(pal);
    // The muted colour is set in both the palette and a style sheet.
    _label->setStyleSheet(QStringLiteral("color: %1;").arg(QuilraTheme::muted().name(QColor::HexArgb)));
    layout->addWidget(_label, 0, Qt::AlignVCenter);

    // Stretch factor 1 gives the control all the width left by the label, the gap and the trailing
    // widget. Without a control, the stretch pushes the trailing widget to the right edge.
    if (_control != nullptr)
        layout->addWidget(_control, 1, Qt::AlignVCenter);
    else
        layout->addStretch(1);
    if (_trailing != nullptr) {
        layout->addSpacing(trailingGap);
        layout->addWidget(_trailing, 0, Qt::AlignVCenter);
    }
    elide();
}

void InspectorRow::setLabel(const QString& label)
{
    if (label == _text)
        return;
    _text = label;
    elide();
}

void InspectorRow::setControlHeight(int height)
{
    // The same 1 pixel above and below: a 32-high control gives a 34-high row.
    setFixedHeight(height + 2);
}

void InspectorRow::growWithControl()
{
    // Lifts the constructor's fixed height: at least 30 with no upper limit. Height-for-width lets
    // a control that wraps ask for more lines.
    setMinimumHeight(rowHeight + 2);
    setMaximumHeight(QWIDGETSIZE_MAX);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void InspectorRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

void InspectorRow::elide()
{
    // Cut at the constant labelWidth of 78 pixels. The tooltip is cleared whenever the whole text
    // fits.
    const QString shown = _label->fontMetrics().elidedText(_text, Qt::ElideRight, labelWidth);
    _label->setText(shown);
    _label->setToolTip(shown == _text ? QString() : _text);
}

} // namespace quilra
