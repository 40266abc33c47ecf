#pragma once

#include "widgets/dialog_frame.h"

#include <QPointer>

namespace quilra {

class NoticeHost;

// "About": the version, the diagnostics text and its copy action.
class AboutDialog : public DialogFrame {
    Q_OBJECT

public:
    // Opens the dialog over `window` (window-modal, `open()`); it deletes itself when closed.
    static AboutDialog* show(QWidget* window);

private:
    explicit AboutDialog(QWidget* window);
    void copyInfo();

    QPointer<NoticeHost> _notices;
};

} // namespace quilra
