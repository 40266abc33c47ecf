#include "data/open_with.h"
#include "platform/desktop/open_command.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace quilra;

namespace {

// Records every argument list and answers with a fixed outcome.
class RecordingOpenCommand final : public OpenCommand {
public:
    QCoro::Task<OpenCommandResult> run(QStringList arguments) override
    {
        calls.append(arguments);
        if (failure)
            failure();
        co_return answer;
    }
    QCoro::Task<QList<InstalledApplication>> applicationsForFile(QString path) override
    {
        listedFor.append(path);
        co_return applications;
    }

    QList<QStringList> calls;
    QStringList listedFor;
    OpenCommandResult answer;
    std::function<void()> failure;
    QList<InstalledApplication> applications;
};

class OpenWithTest : public ::testing::Test {
protected:
    void SetUp() override { OpenCommand::setOverride(&command); }
    void TearDown() override { OpenCommand::setOverride(nullptr); }

    RecordingOpenCommand command;
};

class FailedToStart : public std::runtime_error {
public:
    FailedToStart() : std::runtime_error("No such file or directory") {}
};

} // namespace

TEST_F(OpenWithTest, PassesPathAndNameAsSeparateArguments)
{
    const QString path = QStringLiteral("/photos/it's a \"test\".jpg");
    struct Case {
        std::function<QCoro::Task<>()> call;
        QStringList expected;
    };
    const Case cases[] = {
        {[&] { return OpenWith::openDefault(path); }, {path}},
        {[&] { return OpenWith::openWithApp(path, QStringLiteral("  GNU Image Editor \n")); },
         {QStringLiteral("-a"), QStringLiteral("GNU Image Editor"), path}},
        {[&] { return OpenWith::openWithApp(path, QStringLiteral(" \t ")); }, {path}},
        {[&] { return OpenWith::openWithApp(path, QString()); }, {path}},
        {[&] { return OpenWith::revealInFileManager(path); }, {QStringLiteral("-R"), path}},
        // A path that looks like an option stays the one path argument.
        {[&] { return OpenWith::openDefault(QStringLiteral("-R")); }, {QStringLiteral("-R")}},
        {[&] { return OpenWith::openWithApp(QStringLiteral("-a"), QStringLiteral("Viewer")); },
         {QStringLiteral("-a"), QStringLiteral("Viewer"), QStringLiteral("-a")}},
    };
    for (const Case& c : cases) {
        command.calls.clear();
        test::await(c.call());
        ASSERT_EQ(command.calls.size(), 1);
        EXPECT_EQ(command.calls[0], c.expected);
    }
}

TEST_F(OpenWithTest, FailureBecomesProcessErrorWithTrimmedMessage)
{
    const struct {
        QString errorOutput;
        QString message;
    } cases[] = {
        {QStringLiteral("  Unable to find application named 'Nope'\n"), QStringLiteral("Unable to find application named 'Nope'")},
        {QString(), QStringLiteral("Failed to open file")},
        {QStringLiteral(" \n\t"), QStringLiteral("Failed to open file")},
    };
    for (const auto& c : cases) {
        command.answer = {1, c.errorOutput};
        try {
            test::await(OpenWith::openWithApp(QStringLiteral("/a.jpg"), QStringLiteral(" Nope ")));
            ADD_FAILURE() << "no error for " << qPrintable(c.errorOutput);
        } catch (const ProcessError& e) {
            EXPECT_EQ(e.executable(), QStringLiteral("open"));
            EXPECT_EQ(e.arguments(), (QStringList{QStringLiteral("-a"), QStringLiteral("Nope"), QStringLiteral("/a.jpg")}));
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(QString::fromStdString(e.what()), c.message);
        }
    }
}

TEST_F(OpenWithTest, ErrorOfStartingTheCommandPassesUnchanged)
{
    command.failure = [] { throw FailedToStart(); };
    EXPECT_THROW(test::await(OpenWith::revealInFileManager(QStringLiteral("/a.jpg"))), FailedToStart);
}
