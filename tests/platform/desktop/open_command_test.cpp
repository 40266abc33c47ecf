/*
 * Tests DesktopOpenCommand, which takes open-style arguments ("-a" plus an application, "-R" to
 * reveal, then paths) and launches files through the desktop's application database. XdgFixture
 * installs desktop entries whose Exec runs a script that records its arguments. Each test runs the
 * command, waits for its asynchronous result with test::await, then reads the record left by the
 * named entry. The command gets a factory for its D-Bus connection: noBus yields one that is not
 * connected, while the reveal tests connect to a private bus and, where needed, register
 * FakeFileManager to receive ShowItems calls.
 */
#include "platform/desktop/open_command.h"

#include "platform/desktop/private_session_bus.h"
#include "platform/desktop/xdg_fixture.h"
#include "support/await.h"
#include "support/environment.h"
#include "support/temp_dir.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDir>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quilra;

namespace {

// Stands in for the desktop's file manager on a private bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Each ShowItems call appends its URI list, so a test can count the calls and compare the
    // exact strings sent.
    QList<QStringList> shown;

public Q_SLOTS:
    // ExportAllSlots exports slots under their C++ names, so this name and signature must match
    // the bus method exactly.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};

// sizeof counts the null the literal adds at its end, hence the minus one; passing the length
// keeps the embedded zero bytes that a C-string constructor would stop at.
constexpr char jpegLiteral[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9";
const QByteArray jpegBytes(jpegLiteral, sizeof jpegLiteral - 1);

class DesktopOpenCommandTest : public ::testing::Test {
protected:
    // Skips, or fails under CI, when the fixture is unavailable. It clears old records so that a
    // launch from an earlier test is not read as this one.
    void SetUp() override
    {
        xdg = test::XdgFixture::instance();
        if (!xdg)
            QUILRA_SKIP_OR_FAIL_IN_CI("GLib read the XDG folders before the fixture was installed");
        xdg->clearRecords();
    }

    OpenCommandResult run(OpenCommand& command, const QStringList& arguments)
    {
        return test::await(command.run(arguments));
    }

    test::XdgFixture* xdg = nullptr;
    test::TempDir photos;
};

// No connection was ever made under this name, so the QDBusConnection returned is not connected
// and the command sees no session bus.
QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("quilra-test-no-bus"));
}

} // namespace

TEST_F(DesktopOpenCommandTest, OpensInTheDefaultApplicationOfTheType)
{
    const QString photo = photos.write(QStringLiteral("a photo.jpg"), jpegBytes);
    DesktopOpenCommand command(noBus);
    // A default OpenCommandResult is the success value; the failure cases below carry exit code 1
    // and a message.
    EXPECT_EQ(run(command, {photo}), OpenCommandResult{});
    // The viewer is the default for image/jpeg in the fixture's mimeapps.list, so a plain open
    // lands there.
    EXPECT_EQ(xdg->waitForLaunch(QStringLiteral("viewer")), QStringList{photo});
}

TEST_F(DesktopOpenCommandTest, ResolvesApplicationByDesktopIdOrName)
{
    // Quotes, blanks and a leading "-" reach the application as one absolute path.
    const QString photo = photos.write(QStringLiteral("-R it's \"one\" photo.jpg"), jpegBytes);
    DesktopOpenCommand command(noBus);
    // The same entry is named three ways: the full desktop id, the id without ".desktop", and its
    // Name value in a different letter case.
    for (const QString& name : {QStringLiteral("quilra-test-editor.desktop"), QStringLiteral("quilra-test-editor"),
                               QStringLiteral("QUILRA test Editor")}) {
        xdg->clearRecords();
        EXPECT_EQ(run(command, {QStringLiteral("-a"), name, photo}), OpenCommandResult{}) << qPrintable(name);
        EXPECT_EQ(xdg->waitForLaunch(QStringLiteral("editor")), QStringList{photo}) << qPrintable(name);
    }
}

TEST_F(DesktopOpenCommandTest, RelativePathStartingWithDashBecomesAbsolute)
{
    const QString photo = photos.write(QStringLiteral("-a.jpg"), jpegBytes);
    const QString before = QDir::currentPath();
    // The lambda ends the command's life before the working folder is restored below.
    QDir::setCurrent(photos.path());
    const OpenCommandResult result = [&] {
        DesktopOpenCommand command(noBus);
        return run(command, {QStringLiteral("-a"), QStringLiteral("quilra-test-editor"), QStringLiteral("-a.jpg")});
    }();
    QDir::setCurrent(before);
    EXPECT_EQ(result, OpenCommandResult{});
    // The record holds the absolute path, so the relative "-a.jpg" was resolved against the
    // working folder and taken as a file, not as the "-a" option.
    EXPECT_EQ(xdg->waitForLaunch(QStringLiteral("editor")), QStringList{photo});
}

TEST_F(DesktopOpenCommandTest, UnknownApplicationOrMissingFileFails)
{
    const QString photo = photos.write(QStringLiteral("a.jpg"), jpegBytes);
    DesktopOpenCommand command(noBus);
    EXPECT_EQ(run(command, {QStringLiteral("-a"), QStringLiteral("No Such App"), photo}),
              (OpenCommandResult{1, QStringLiteral("Unable to find application named 'No Such App'")}));

    // For a missing file only the exit code and a non-empty message are checked, not the wording.
    const OpenCommandResult missing = run(command, {photos.file(QStringLiteral("gone.jpg"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(missing.errorOutput.trimmed().isEmpty());
    const OpenCommandResult missingReveal = run(command, {QStringLiteral("-R"), photos.file(QStringLiteral("gone.jpg"))});
    EXPECT_EQ(missingReveal.exitCode, 1);
    EXPECT_FALSE(missingReveal.errorOutput.trimmed().isEmpty());
    // A short wait is enough because no launch is expected; waitForLaunch then returns nullopt,
    // which reads as false.
    EXPECT_FALSE(xdg->waitForLaunch(QStringLiteral("viewer"), std::chrono::milliseconds(200)));
}

TEST_F(DesktopOpenCommandTest, ListsShownApplicationsForTheFileType)
{
    const QString photo = photos.write(QStringLiteral("a.jpg"), jpegBytes);
    DesktopOpenCommand command(noBus);
    // The hidden entry has NoDisplay=true, and the files entry handles only inode/directory, so
    // neither may be listed.
    const QList<InstalledApplication> apps = test::await(command.applicationsForFile(photo));
    EXPECT_TRUE(apps.contains(InstalledApplication{QStringLiteral("Quilra Test Viewer"), QStringLiteral("quilra-test-viewer.desktop")}));
    EXPECT_TRUE(apps.contains(InstalledApplication{QStringLiteral("Quilra Test Editor"), QStringLiteral("quilra-test-editor.desktop")}));
    for (const InstalledApplication& app : apps) {
        EXPECT_NE(app.desktopId, QStringLiteral("quilra-test-hidden.desktop"));
        EXPECT_NE(app.desktopId, QStringLiteral("quilra-test-files.desktop"));
    }
    // A missing file gives an empty list rather than an error.
    EXPECT_TRUE(test::await(command.applicationsForFile(photos.file(QStringLiteral("gone.jpg")))).isEmpty());
}

TEST_F(DesktopOpenCommandTest, RevealAsksTheFileManagerOnTheBus)
{
    auto bus = test::PrivateSessionBus::start();
    if (!bus)
        QUILRA_SKIP_OR_FAIL_IN_CI("dbus-daemon is not available");
    QDBusConnection service = bus->connect(QStringLiteral("quilra-test-file-manager"));
    FakeFileManager manager;
    // The object path and service name are the ones the command must call for a reveal to reach
    // this object.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    QDBusConnection client = bus->connect(QStringLiteral("quilra-test-client"));

    const QString photo = photos.write(QStringLiteral("a b#1.jpg"), jpegBytes);
    DesktopOpenCommand command([client] { return client; });
    EXPECT_EQ(run(command, {QStringLiteral("-R"), photo}), OpenCommandResult{});
    ASSERT_EQ(manager.shown.size(), 1);
    // Fully encoded, the space and the "#" in the name are percent-escaped; the next line checks
    // that the URI still converts back to the same local path.
    EXPECT_EQ(manager.shown[0], QStringList{QUrl::fromLocalFile(photo).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(QUrl(manager.shown[0][0]).toLocalFile(), photo);
    // A reveal served over the bus must not also open the folder.
    EXPECT_FALSE(xdg->waitForLaunch(QStringLiteral("files"), std::chrono::milliseconds(200)));
}

TEST_F(DesktopOpenCommandTest, RevealWithoutFileManagerOpensTheFolder)
{
    // The photo sits in "sub", so opening its folder must pass "sub" and not the temporary
    // folder's root.
    const QString photo = photos.write(QStringLiteral("sub/a.jpg"), jpegBytes);
    auto bus = test::PrivateSessionBus::start();
    // noBus is always tried; a connected bus with no file manager registered is added only when
    // dbus-daemon starts. Both must fall back to the default application for inode/directory.
    std::vector<std::function<QDBusConnection()>> buses{noBus};
    if (bus) {
        QDBusConnection client = bus->connect(QStringLiteral("quilra-test-lonely-client"));
        buses.push_back([client] { return client; });
    }
    for (const auto& which : buses) {
        xdg->clearRecords();
        DesktopOpenCommand command(which);
        EXPECT_EQ(run(command, {QStringLiteral("-R"), photo}), OpenCommandResult{});
        EXPECT_EQ(xdg->waitForLaunch(QStringLiteral("files")), QStringList{photos.file(QStringLiteral("sub"))});
    }
}

#include "open_command_test.moc"
