/*
 * Builds the support settings from this build's constants, lets a test install a replacement, and
 * turns them into links and texts. Each link is opened through UrlOpener, which is asked first
 * whether it can handle the address, and any failure on that path becomes a false result instead
 * of an exception. The mail link carries a percent-encoded subject and body, and the body defaults
 * to the same diagnostics text that copyDiagnostics puts on the clipboard.
 */
#include "data/support_links.h"

#include "build_settings.h"
#include "platform/desktop/url_opener.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSysInfo>

#include <atomic>

namespace quilra {

namespace {

// Not owned. It is read atomically by current(), and the settings it points to must outlive their
// installation, because current() hands out a reference to them.
std::atomic<const SupportSettings*> g_override{nullptr};

// encodeURIComponent: every UTF-8 byte percent-encoded in upper-case hex except ASCII
// letters, digits and - _ . ! ~ * ' ( )
QString encodeComponent(const QString& text)
{
    // toPercentEncoding already leaves ASCII letters, digits and - . _ ~ alone, and the include
    // list adds ! * ' ( ). So "a b&c" becomes "a%20b%26c".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

} // namespace

SupportSettings SupportSettings::ofThisBuild()
{
    namespace b = build_settings;
    return {QString::fromUtf8(b::supportAddress),   QString::fromUtf8(b::feedbackFormId),
            QString::fromUtf8(b::formServiceBase),  QString::fromUtf8(b::donationHandle),
            QString::fromUtf8(b::donationSiteBase), QString::fromUtf8(b::websiteUrl),
            QString::fromUtf8(b::privacyPolicyUrl), QString::fromUtf8(b::socialProfileUrl),
            QString::fromUtf8(b::appName),          QString::fromUtf8(b::versionLabel),
            QString::fromUtf8(b::buildNumber),      QString::fromUtf8(b::platformName)};
}

const SupportSettings& SupportSettings::current()
{
    // Built once, on the first call, and reused after that. C++ makes this initialisation happen
    // exactly once even when calls come from several threads.
    static const SupportSettings build = ofThisBuild();
    const SupportSettings* o = g_override.load();
    return o ? *o : build;
}

void SupportSettings::setOverride(const SupportSettings* settings)
{
    g_override.store(settings);
}

bool SupportLinks::canSendInApp()
{
    // An id made only of whitespace counts as no id.
    return !SupportSettings::current().feedbackFormId.trimmed().isEmpty();
}

bool SupportLinks::hasBuyMeACoffee()
{
    return !SupportSettings::current().donationHandle.trimmed().isEmpty();
}

QString SupportLinks::buyMeACoffeeUrl()
{
    const SupportSettings& s = SupportSettings::current();
    // Only the handle is trimmed, and the base is joined to it exactly as it is.
    return s.donationSiteBase + s.donationHandle.trimmed();
}

QCoro::Task<bool> SupportLinks::openUri(QUrl uri)
{
    // An exception thrown from UrlOpener::current(), canOpen or open is caught, and the result is
    // false.
    try {
        UrlOpener& opener = UrlOpener::current();
        auto check = opener.canOpen(uri);
        if (!co_await std::move(check))
            co_return false;
        auto open = opener.open(uri);
        co_return co_await std::move(open);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> SupportLinks::openUrl(QString address)
{
    // StrictMode rejects a malformed address instead of repairing it, so such an address never
    // reaches the opener.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        co_return false;
    auto task = openUri(url);
    co_return co_await std::move(task);
}

QCoro::Task<bool> SupportLinks::openContactMail(QString body, QString subject)
{
    if (body.isEmpty())
        body = diagnosticsBlurb();
    // Only the subject and the body are encoded, and the support address goes in as it stands.
    const QString address = QStringLiteral("mailto:") + SupportSettings::current().supportAddress
                            + QStringLiteral("?subject=") + encodeComponent(subject) + QStringLiteral("&body=")
                            + encodeComponent(body);
    auto task = openUrl(address);
    co_return co_await std::move(task);
}

QCoro::Task<bool> SupportLinks::openWebsite()
{
    auto task = openUrl(SupportSettings::current().websiteUrl);
    co_return co_await std::move(task);
}

QCoro::Task<bool> SupportLinks::openPrivacyPolicy()
{
    auto task = openUrl(SupportSettings::current().privacyPolicyUrl);
    co_return co_await std::move(task);
}

QCoro::Task<bool> SupportLinks::openInstagram()
{
    auto task = openUrl(SupportSettings::current().socialProfileUrl);
    co_return co_await std::move(task);
}

QCoro::Task<bool> SupportLinks::openBuyMeACoffee()
{
    // Without a handle there is no page, so the method returns false without opening anything.
    if (!hasBuyMeACoffee())
        co_return false;
    auto task = openUrl(buyMeACoffeeUrl());
    co_return co_await std::move(task);
}

QString SupportLinks::diagnosticsBlurb()
{
    const SupportSettings& s = SupportSettings::current();
    // Gives two lines, "App: <name> <version> (<build>)" and "Platform: <platform> · <OS name>".
    return QStringLiteral("App: ") + s.appName + QLatin1Char(' ') + s.versionLabel + QStringLiteral(" (") + s.buildNumber
           + QStringLiteral(")\nPlatform: ") + s.platformName + QStringLiteral(" · ") + QSysInfo::prettyProductName();
}

QCoro::Task<> SupportLinks::copyDiagnostics()
{
    // Runs at once, so the task is already finished when it first returns.
    QGuiApplication::clipboard()->setText(diagnosticsBlurb());
    co_return;
}

} // namespace quilra
