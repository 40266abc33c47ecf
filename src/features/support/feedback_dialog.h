#pragma once

#include "widgets/dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quilra {

class NoticeHost;
class Spinner;

enum class FeedbackKind { report, feature };

// The texts a send is made of.
QString feedbackSubject(FeedbackKind kind, const QString& trimmedTitle);
// The details (or "(No details provided.)"), an empty line, "---" and the diagnostics text,
// each line ended by a line feed.
QString feedbackMessage(const QString& trimmedDetails, const QString& diagnostics);
// What goes on the clipboard when neither the form service nor a mail application took it.
QString feedbackDraft(const QString& supportAddress, const QString& subject, const QString& message);

// The form that reports a problem or requests a feature.
class FeedbackDialog : public DialogFrame {
    Q_OBJECT

public:
    static constexpr int contentWidth = 420;
    // The details field grows with its text from two lines (its hint's) up to five, then
    // scrolls.
    static constexpr int detailsMinLines = 2;
    static constexpr int detailsMaxLines = 5;

    // Opens the dialog over `window` (window-modal, `open()`), focus in the title field; it
    // deletes itself when closed.
    static FeedbackDialog* show(QWidget* window, FeedbackKind kind);

    bool sending() const { return _sending; }
    // The lines the details field shows now (detailsMinLines..detailsMaxLines).
    int detailsLines() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitDetails();
    FeedbackDialog(QWidget* window, FeedbackKind kind);
    void submit();
    QCoro::Task<> _submit();
    void setSending(bool sending);

    FeedbackKind _kind;
    QPointer<NoticeHost> _notices;
    QLineEdit* _title;
    QPlainTextEdit* _details;
    QLineEdit* _email;
    QPushButton* _cancel;
    QPushButton* _send;
    Spinner* _spinner;
    QString _sendLabel;
    bool _sending = false;
};

} // namespace quilra
