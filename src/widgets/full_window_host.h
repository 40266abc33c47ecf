#pragma once

#include "widgets/focus_keeper.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace quilra {

// Holds the whole content of a window and takes full-window pages over it, like routes
// pushed on a navigator: a page covers the host and follows its size, and while one is up
// the content beneath it (what the host's layout holds) is disabled, so neither the pointer
// nor the keyboard (Tab included) reaches it. A page leaves when it is hidden or destroyed;
// the focus then goes back to where it was beneath.
class FullWindowHost : public QWidget {
    Q_OBJECT
public:
    explicit FullWindowHost(QWidget* parent = nullptr);
    ~FullWindowHost() override;

    // The host `widget` lies in, or none.
    static FullWindowHost* of(QWidget* widget);

    // Puts `page` over the whole host, shown, raised and focused.
    void push(QWidget* page);
    // The page on top, or none.
    QWidget* topPage() const;
    bool covered() const { return topPage() != nullptr; }

Q_SIGNALS:
    void coveredChanged(bool covered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Called when the first page arrives and when the last one leaves.
    virtual void onCoveredChanged(bool covered);

private:
    void _pop(QObject* page);
    void _disableBeneath();
    void _enableBeneath();

    QList<QPointer<QWidget>> _pages;
    QList<QPointer<QWidget>> _disabled;
    // The control beneath that had the focus when the first page came.
    FocusReturn _focusBeneath;
};

} // namespace quilra
