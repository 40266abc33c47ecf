#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

namespace quilra {

// The support side's addresses and texts, fixed when the application is built.
struct SupportSettings {
    QString supportAddress;
    QString feedbackFormId;
    QString formServiceBase; // the feedback endpoint is <base>/f/<form id>
    QString donationHandle;
    QString donationSiteBase; // the donation page is this base followed by the handle
    QString websiteUrl;
    QString privacyPolicyUrl;
    QString socialProfileUrl;
    QString appName;
    QString versionLabel;
    QString buildNumber;
    QString platformName;

    bool operator==(const SupportSettings&) const = default;

    static SupportSettings ofThisBuild();
    // The settings in force: the installed override, else this build's.
    static const SupportSettings& current();
    // Installs an override (not owned; nullptr restores this build's), for tests.
    static void setOverride(const SupportSettings* settings);
};

// Support addresses, links opened in external applications, and the diagnostics text.
class SupportLinks {
public:
    static bool canSendInApp();
    static bool hasBuyMeACoffee();
    static QString buyMeACoffeeUrl();

    // False when no application handles the address, or when anything on the way fails.
    static QCoro::Task<bool> openUri(QUrl uri);
    static QCoro::Task<bool> openUrl(QString address);
    // An empty body sends the diagnostics text.
    static QCoro::Task<bool> openContactMail(QString body = QString(),
                                             QString subject = QStringLiteral("Quilra ZQ Studio — Contact"));
    static QCoro::Task<bool> openWebsite();
    static QCoro::Task<bool> openPrivacyPolicy();
    static QCoro::Task<bool> openInstagram();
    static QCoro::Task<bool> openBuyMeACoffee();

    static QString diagnosticsBlurb();
    static QCoro::Task<> copyDiagnostics();
};

} // namespace quilra
