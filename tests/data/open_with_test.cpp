#include "data/open_with.h"
#include "platform/desktop/open_command.h"

#include "support/await.h"
#include "support/temp_dir.h"
#include "support/override_scope.h"

#include <QDir>
#include <QFile>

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
    // The photos the tests open exist, in the working folder, which is a temporary one.
    void SetUp() override
    {
        previousDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override
    {
        QDir::setCurrent(previousDir);
    }

    RecordingOpenCommand command;
    test::OverrideScope<OpenCommand*> installedCommand{&OpenCommand::setOverride, &command};
    test::TempDir dir;
    QString previousDir;
};

class FailedToStart : public std::runtime_error {
public:
    FailedToStart() : std::runtime_error("No such file or directory") {}
};

} // namespace

TEST_F(OpenWithTest, PassesPathAndNameAsSeparateArguments)
{
    const QString path = dir.write(QStringLiteral("it's a \"test\".jpg"), "jpeg");
    dir.write(QStringLiteral("-R"), "jpeg");
    dir.write(QStringLiteral("-a"), "jpeg");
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
        const QString photo = dir.write(QStringLiteral("a.jpg"), "jpeg");
        try {
            test::await(OpenWith::openWithApp(photo, QStringLiteral(" Nope ")));
            ADD_FAILURE() << "no error for " << qPrintable(c.errorOutput);
        } catch (const ProcessError& e) {
            EXPECT_EQ(e.executable(), QStringLiteral("open"));
            EXPECT_EQ(e.arguments(), (QStringList{QStringLiteral("-a"), QStringLiteral("Nope"), photo}));
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(QString::fromStdString(e.what()), c.message);
        }
    }
}

TEST_F(OpenWithTest, ErrorOfStartingTheCommandPassesUnchanged)
{
    command.failure = [] { throw FailedToStart(); };
    EXPECT_THROW(test::await(OpenWith::revealInFileManager(dir.write(QStringLiteral("a.jpg"), "jpeg"))), FailedToStart);
}

TEST_F(OpenWithTest, VanishedFileIsRefusedWithoutStartingAnything)
{
    const QString gone = dir.file(QStringLiteral("gone.jpg"));
    const QString dangling = dir.file(QStringLiteral("dangling.jpg"));
    ASSERT_TRUE(QFile::link(gone, dangling));
    const struct {
        std::function<QCoro::Task<>()> call;
        QStringList arguments;
    } cases[] = {
        {[&] { return OpenWith::openDefault(gone); }, {gone}},
        {[&] { return OpenWith::openWithApp(gone, QStringLiteral("Viewer")); }, {QStringLiteral("-a"), QStringLiteral("Viewer"), gone}},
        {[&] { return OpenWith::revealInFileManager(gone); }, {QStringLiteral("-R"), gone}},
        {[&] { return OpenWith::openDefault(dangling); }, {dangling}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        try {
            test::await(c.call());
            ADD_FAILURE() << "no error";
        } catch (const ProcessError& e) {
            EXPECT_EQ(e.arguments(), c.arguments);
            EXPECT_EQ(e.message(), QStringLiteral("The file %1 does not exist.").arg(c.arguments.last()));
        }
    }
    EXPECT_TRUE(command.calls.isEmpty());
}
