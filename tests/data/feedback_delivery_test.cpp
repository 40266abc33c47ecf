#include "data/feedback_delivery.h"

#include "support/recording_url_opener.h"
#include "data/support_links.h"
#include "support/test_http_server.h"
#include "support/await.h"
#include "support/manual_clock.h"
#include "support/override_scope.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace quilra;
using namespace std::chrono_literals;

namespace {

class SupportFeedbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.formServiceBase = server.baseUrl();
        settings.feedbackFormId = QStringLiteral("abc123");
    }

    FeedbackDelivery send(const QString& message = QStringLiteral("Hello"),
                          const std::optional<QString>& replyTo = std::nullopt,
                          const QString& subject = QStringLiteral("Feedback"))
    {
        return test::await(SupportFeedback::send(message, replyTo, subject));
    }

    test::TestHttpServer server;
    SupportSettings settings = SupportSettings::ofThisBuild();
    test::RecordingUrlOpener opener;
    test::OverrideScope<UrlOpener*> installedOpener{&UrlOpener::setOverride, &opener};
    test::OverrideScope<const SupportSettings*> installedSettings{&SupportSettings::setOverride, &settings};
};

struct Outcome {
    bool done = false;
    FeedbackDelivery value{};
};

QCoro::Task<> collect(QCoro::Task<FeedbackDelivery> task, std::shared_ptr<Outcome> out)
{
    out->value = co_await std::move(task);
    out->done = true;
}

} // namespace

TEST_F(SupportFeedbackTest, PostsTheMessageAsJsonToTheForm)
{
    EXPECT_EQ(send(QStringLiteral("Line 1\nLine \"2\" é\t/"), QStringLiteral("  me@mail.example "), QStringLiteral("Idea")),
              FeedbackDelivery::sentInApp);
    ASSERT_EQ(server.requests.size(), 1);
    const test::TestHttpServer::Request& r = server.requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/f/abc123");
    EXPECT_EQ(r.headers.value("accept"), "application/json");
    EXPECT_EQ(r.headers.value("content-type"), "application/json");
    EXPECT_EQ(r.body, QByteArray("{\"_subject\":\"Idea\",\"message\":\"Line 1\\nLine \\\"2\\\" \xC3\xA9\\t/\","
                                 "\"to\":\"support@quilra.example\",\"app\":\"Quilra ZQ Studio\","
                                 "\"_replyto\":\"me@mail.example\",\"email\":\"me@mail.example\"}"));
    EXPECT_TRUE(opener.asked.isEmpty());
}

TEST_F(SupportFeedbackTest, BlankReplyAddressSendsNoReplyFields)
{
    settings.feedbackFormId = QStringLiteral("  abc123 ");
    for (const std::optional<QString>& reply : {std::optional<QString>(), std::optional<QString>(QStringLiteral(" \t"))}) {
        server.requests.clear();
        EXPECT_EQ(send(QStringLiteral("m"), reply, QStringLiteral("s")), FeedbackDelivery::sentInApp);
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(server.requests[0].path, "/f/abc123");
        EXPECT_EQ(server.requests[0].body,
                  "{\"_subject\":\"s\",\"message\":\"m\",\"to\":\"support@quilra.example\",\"app\":\"Quilra ZQ Studio\"}");
    }
}

TEST_F(SupportFeedbackTest, OnlyA2xxAnswerCountsAsSent)
{
    const struct {
        int status;
        FeedbackDelivery expected;
    } cases[] = {
        {200, FeedbackDelivery::sentInApp},
        {299, FeedbackDelivery::sentInApp},
        {302, FeedbackDelivery::openedMailApp},
        {400, FeedbackDelivery::openedMailApp},
        {500, FeedbackDelivery::openedMailApp},
    };
    for (const auto& c : cases) {
        server.status = c.status;
        server.requests.clear();
        opener.opened.clear();
        EXPECT_EQ(send(), c.expected) << c.status;
        EXPECT_EQ(server.requests.size(), 1) << "a redirect is never followed";
        EXPECT_EQ(opener.opened.size(), c.expected == FeedbackDelivery::sentInApp ? 0 : 1) << c.status;
    }
}

TEST_F(SupportFeedbackTest, FailedPostFallsThroughToMailWithTheMessage)
{
    server.status = 400;
    EXPECT_EQ(send(QStringLiteral("It crashed"), std::nullopt, QStringLiteral("Bug report")), FeedbackDelivery::openedMailApp);
    EXPECT_EQ(opener.openedTexts(),
              QStringList{QStringLiteral("mailto:support@quilra.example?subject=Bug%20report&body=It%20crashed")});
}

TEST_F(SupportFeedbackTest, BlankFormIdMakesNoConnection)
{
    for (const QString& id : {QString(), QStringLiteral("  \n")}) {
        settings.feedbackFormId = id;
        opener.opened.clear();
        EXPECT_EQ(send(), FeedbackDelivery::openedMailApp);
        EXPECT_EQ(opener.opened.size(), 1);
    }
    test::spinFor(50ms);
    EXPECT_EQ(server.connections, 0);
}

TEST_F(SupportFeedbackTest, WithoutMailTheDiagnosticsGoToTheClipboard)
{
    settings.feedbackFormId.clear();
    opener.canOpenAnswer = false;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    EXPECT_EQ(send(), FeedbackDelivery::copiedDraft);
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), SupportLinks::diagnosticsBlurb());
}

TEST_F(SupportFeedbackTest, SilentServerFailsAtTheDeadlineAndALateAnswerChangesNothing)
{
    test::ManualClock clock;
    test::OverrideScope timers{&SupportFeedback::setTimerFactory, &clock};
    server.status.reset();
    auto outcome = std::make_shared<Outcome>();
    collect(SupportFeedback::send(QStringLiteral("m"), std::nullopt, QStringLiteral("s")), outcome);
    ASSERT_TRUE(test::runUntil([&] { return server.requests.size() == 1; }));

    clock.advance(SupportFeedback::postDeadline - 1ms);
    test::spinFor(50ms);
    EXPECT_FALSE(outcome->done);
    clock.advance(1ms);
    ASSERT_TRUE(test::runUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->value, FeedbackDelivery::openedMailApp);

    server.answerHeld(200);
    test::spinFor(50ms);
    EXPECT_EQ(outcome->value, FeedbackDelivery::openedMailApp);
    EXPECT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(SupportFeedback::postDeadline, 20000ms);
}

TEST(SupportFeedbackEndpoint, HttpsOnlyExceptPlainHttpToLoopback)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://forms.quilra.example/f/abc", true},
        {"https://127.0.0.1:8443/f/abc", true},
        {"http://127.0.0.1:8080/f/abc", true},
        {"http://127.1.2.3/f/abc", true},
        {"http://[::1]:8080/f/abc", true},
        {"http://localhost/f/abc", false},
        {"http://forms.quilra.example/f/abc", false},
        {"http://10.0.0.1/f/abc", false},
        {"ftp://127.0.0.1/f/abc", false},
        {"/f/abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SupportFeedback::isAllowedEndpoint(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

TEST_F(SupportFeedbackTest, RefusedEndpointMakesNoRequest)
{
    // Plain HTTP to the loopback server through a name: refused before any connection.
    settings.formServiceBase = server.baseUrl().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    EXPECT_EQ(send(), FeedbackDelivery::openedMailApp);
    test::spinFor(50ms);
    EXPECT_EQ(server.connections, 0);
}

namespace {

// A self-signed certificate for 127.0.0.1, trusted by nobody.
const char* const selfSignedCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBjzCCATagAwIBAgIUUIOj7E/xBWuMSnE6NwMyiMNQaRIwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNjA5MzgzNFoYDzIxMjYxMTIy
MDkzODM0WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAARxrlXSKEi7InOD4OnHLhWTfGTD2TgPLofhFLgZu9+4oCMM+QDFyq3b
jPbBcD2pF4sy8LdWpm0h6WTC5APm570Do2QwYjAdBgNVHQ4EFgQUFrUDv8MRqf8H
g58qAr76Soaql/owHwYDVR0jBBgwFoAUFrUDv8MRqf8Hg58qAr76Soaql/owDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0cAMEQC
IHyQrLsrNP2RjjdBg7rqUwGJ3u3TuB3S6dihS+1m2LRUAiAoHoUVYSzYBSLdb+uE
symD+PmDrXiGXqHv2huJ0vT6IA==
-----END CERTIFICATE-----
)";
const char* const selfSignedKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgELtZ2wmcx5pheA9k
+fpa5ckdQbTpevCotGEDH3zebg2hRANCAARxrlXSKEi7InOD4OnHLhWTfGTD2TgP
LofhFLgZu9+4oCMM+QDFyq3bjPbBcD2pF4sy8LdWpm0h6WTC5APm570D
-----END PRIVATE KEY-----
)";

} // namespace

TEST_F(SupportFeedbackTest, UntrustedCertificateIsRefused)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    QSslServer tls;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(QByteArray(selfSignedCertificate)));
    config.setPrivateKey(QSslKey(QByteArray(selfSignedKey), QSsl::Ec));
    tls.setSslConfiguration(config);
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost, 0));
    int secured = 0;
    QObject::connect(&tls, &QSslServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket* s = tls.nextPendingConnection()) {
            ++secured;
            s->deleteLater();
        }
    });

    // The server itself works for a client that does not check certificates.
    QSslSocket probe;
    probe.setPeerVerifyMode(QSslSocket::VerifyNone);
    probe.connectToHostEncrypted(QStringLiteral("127.0.0.1"), tls.serverPort());
    ASSERT_TRUE(test::runUntil([&] { return secured == 1; }, 5000ms));
    probe.abort();

    settings.formServiceBase = QStringLiteral("https://127.0.0.1:%1").arg(tls.serverPort());
    EXPECT_EQ(send(), FeedbackDelivery::openedMailApp);
    test::spinFor(50ms);
    EXPECT_EQ(secured, 1);
}
