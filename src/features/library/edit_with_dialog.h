#pragma once

#include "platform/desktop/gio_launcher.h"
#include "widgets/dialog_frame.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quilra {

// The hint line and the field's placeholder, worded after the installed applications.
struct EditWithTexts {
    QString hint;
    QString placeholder;
};

// At most eight applications' names, sorted by name without regard to case.
QStringList editWithChoices(const QList<InstalledApplication>& applications);
EditWithTexts editWithTexts(const QStringList& choices);

// "Edit with": one chip per installed application that opens the photo's type, an
// "Application" field (focused, pre-filled with the last application) and Cancel / Open.
// `chosen` is emitted once, with the chip's name or the field's trimmed text, or none when
// the dialog closes otherwise; the dialog then deletes itself.
class EditWithDialog : public DialogFrame {
    Q_OBJECT
public:
    static constexpr int contentWidth = 360;
    static constexpr int maxChoices = 8;

    // Opens the dialog over `window` with `open()`.
    static EditWithDialog* show(QWidget* window, const QStringList& choices, const QString& prefill);

    QLineEdit* field() const { return _field; }
    // Puts in the chips of the installed applications (the list arrives after the dialog
    // opened), with the hint and placeholder worded after them.
    void setChoices(const QStringList& choices);

Q_SIGNALS:
    void chosen(std::optional<QString> application);

protected:
    void done(int result) override;

private:
    EditWithDialog(QWidget* window, const QStringList& choices, const QString& prefill);
    void _finish(std::optional<QString> application);

    QLineEdit* _field;
    QLabel* _hint;
    QVBoxLayout* _chips;
    bool _emitted = false;
};

} // namespace quilra
