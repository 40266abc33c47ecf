#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

namespace quilra {

// Opens web and mail addresses in the user's external applications.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Whether an application handles the address's scheme.
    virtual QCoro::Task<bool> canOpen(QUrl url) = 0;
    // Hands the address to that application; true when it was started.
    virtual QCoro::Task<bool> open(QUrl url) = 0;

    // The opener in force: the installed override, else the desktop's.
    static UrlOpener& current();
    // Installs an override (not owned; nullptr restores the desktop's).
    static void setOverride(UrlOpener* opener);
};

// The default handler of the scheme, as GIO knows it.
class DesktopUrlOpener final : public UrlOpener {
public:
    QCoro::Task<bool> canOpen(QUrl url) override;
    QCoro::Task<bool> open(QUrl url) override;
};

} // namespace quilra
