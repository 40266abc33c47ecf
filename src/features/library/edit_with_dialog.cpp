/*
 * Builds the "Edit with" dialog and the helpers that feed it. editWithChoices reduces installed
 * applications to a list of names that is deduplicated without regard to case, sorted and cut to
 * maxChoices. editWithTexts words the hint and placeholder from that list, and chipRows lays the
 * names out as wrapping rows of buttons. A chip, Return in the field, Open and Cancel all go
 * through _finish, which emits chosen and closes. done() handles every other ending, and the
 * shared _emitted flag keeps the signal to one emission. setChoices may run again after the dialog
 * opens and rebuilds the chips in place.
 */
#include "features/library/edit_with_dialog.h"

#include "app/theme.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quilra {

namespace {

// Chips that wrap onto further lines, left-aligned, within the dialog's width.
QWidget* chipRows(const QStringList& names, QWidget* parent, const std::function<void(const QString&)>& onChip)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("editWithChips"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QHBoxLayout* row = nullptr;
    int used = 0;
    int i = 0;
    for (const QString& name : names) {
        auto* chip = new QPushButton(name, holder);
        chip->setObjectName(QStringLiteral("editWithChip_%1").arg(i++));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setAutoDefault(false);
        QuilraTheme::setStyleClass(chip, QStringLiteral("chip"));
        chip->ensurePolished();
        // The chip's width is capped at contentWidth, so a very long name takes a row of its own
        // instead of widening the dialog.
        const int width = std::min(EditWithDialog::contentWidth, chip->sizeHint().width());
        chip->setMaximumWidth(EditWithDialog::contentWidth);
        // Greedy wrapping: a chip starts a new row when the row's width so far, plus 8 for
        // spacing, plus the chip would pass contentWidth. With 360 and chips 150, 150 and 100
        // wide: 150 fits, 150 + 8 + 150 = 308 fits, and 308 + 8 + 100 = 416 starts a second row.
        if (!row || used + 8 + width > EditWithDialog::contentWidth) {
            row = new QHBoxLayout;
            row->setSpacing(8);
            row->setContentsMargins(0, 0, 0, 0);
            column->addLayout(row);
            used = 0;
        } else {
            used += 8;
        }
        used += width;
        row->addWidget(chip);
        // `name` is captured by value, so each chip reports its own name when clicked.
        QObject::connect(chip, &QPushButton::clicked, holder, [onChip, name] { onChip(name); });
    }
    // Every row layout gets a trailing stretch, which keeps its chips packed to the left instead
    // of spread across the width.
    for (int r = 0; r < column->count(); ++r) {
        if (auto* l = qobject_cast<QHBoxLayout*>(column->itemAt(r)->layout()))
            l->addStretch(1);
    }
    return holder;
}

} // namespace

QStringList editWithChoices(const QList<InstalledApplication>& applications)
{
    QStringList names;
    for (const InstalledApplication& app : applications) {
        const QString name = app.name.trimmed();
        // Blank names are dropped, and a name that matches an earlier one regardless of case is
        // skipped, so the first spelling seen is kept.
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sorting comes before truncation, so the names kept are the first maxChoices in collation
    // order, not the first ones in the input.
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    if (names.size() > EditWithDialog::maxChoices)
        names = names.mid(0, EditWithDialog::maxChoices);
    return names;
}

EditWithTexts editWithTexts(const QStringList& choices)
{
    if (choices.isEmpty())
        return {QStringLiteral("Type the name of an installed app."), QStringLiteral("App name")};
    // One choice is named alone; with more, the first is named and followed by an ellipsis. For
    // {"Alpha", "Beta"} the hint reads "Choose an external app (Alpha, …), or type a name." and
    // the placeholder is "Alpha".
    const QString examples = choices.size() == 1 ? choices.first() : choices.first() + QStringLiteral(", \u2026");
    return {QStringLiteral("Choose an external app (") + examples + QStringLiteral("), or type a name."),
            choices.first()};
}

EditWithDialog* EditWithDialog::show(QWidget* window, const QStringList& choices, const QString& prefill)
{
    auto* dialog = new EditWithDialog(window, choices, prefill);
    dialog->open();
    // Focus is set after open(), so the Application field holds the keyboard when the dialog
    // appears.
    dialog->_field->setFocus(Qt::OtherFocusReason);
    return dialog;
}

EditWithDialog::EditWithDialog(QWidget* window, const QStringList& choices, const QString& prefill)
    : DialogFrame(window, QStringLiteral("Edit with"), contentWidth), _field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("editWithDialog"));
    _hint = addText(QString(), 13, ThemeRole::Muted);
    _hint->setObjectName(QStringLiteral("editWithHint"));
    // An empty layout reserved between the hint and the field label, so setChoices can fill it
    // later without reordering the content.
    _chips = new QVBoxLayout;
    _chips->setContentsMargins(0, 0, 0, 0);
    content()->addLayout(_chips);

    auto* label = new QLabel(QStringLiteral("Application"), this);
    label->setObjectName(QStringLiteral("editWithFieldLabel"));
    label->setFont(QuilraTheme::font(12));
    label->setStyleSheet(QStringLiteral("color: %1").arg(QuilraTheme::muted().name()));
    content()->addWidget(label);
    _field->setObjectName(QStringLiteral("editWithField"));
    _field->setText(prefill);
    _field->setAccessibleName(QStringLiteral("Application"));
    label->setBuddy(_field);
    content()->addWidget(_field);
    // Return submits the trimmed text just as Open does.
    connect(_field, &QLineEdit::returnPressed, this, [this] { _finish(_field->text().trimmed()); });

    QPushButton* cancel = addAction(QStringLiteral("Cancel"), "editWithCancel");
    QPushButton* open = addAction(QStringLiteral("Open"), "editWithOpen");
    connect(cancel, &QPushButton::clicked, this, [this] { _finish(std::nullopt); });
    connect(open, &QPushButton::clicked, this, [this] { _finish(_field->text().trimmed()); });
    setChoices(choices);
}

void EditWithDialog::setChoices(const QStringList& choices)
{
    const EditWithTexts texts = editWithTexts(choices);
    _hint->setText(texts.hint);
    _field->setPlaceholderText(texts.placeholder);
    // The old chip holder is removed and deleted before a new one is added; takeAt(0) returns null
    // once the layout is empty, which ends the loop.
    while (QLayoutItem* item = _chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!choices.isEmpty())
        _chips->addWidget(chipRows(choices, this, [this](const QString& name) { _finish(name); }));
    // The dialog is resized to fit the new number of chip rows, including none.
    adjustSize();
}

void EditWithDialog::_finish(std::optional<QString> application)
{
    // A second call does nothing, for example a chip clicked after Return, and the flag also stops
    // done() from emitting again when close() ends the dialog.
    if (_emitted)
        return;
    _emitted = true;
    Q_EMIT chosen(std::move(application));
    close();
}

void EditWithDialog::done(int result)
{
    // Escape and the window's close button end the dialog without a choice.
    if (!_emitted) {
        // Setting the flag here also turns any later _finish call into a no-op.
        _emitted = true;
        Q_EMIT chosen(std::nullopt);
    }
    DialogFrame::done(result);
}

} // namespace quilra
