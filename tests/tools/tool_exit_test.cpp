// The developer tools end with an error and a non-zero status on input they cannot use.

#include "support/temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace quilra::test {
namespace {

struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

ToolRun runTool(const char* tool, const QStringList& arguments, const TempDir& home)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral(".local/share")));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QUILRA_BINARY_DIR "/tools/") + QLatin1String(tool), arguments);
    ToolRun run;
    if (!process.waitForStarted(10000))
        return run;
    run.finished = process.waitForFinished(30000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAll();
    return run;
}

TEST(ToolExits, RenderExportOfAPhotoThatCannotBeDecodedFails)
{
    TempDir dir;
    const struct {
        const char* name;
        QByteArray content;
    } photos[] = {{"empty.jpg", {}}, {"garbage.jpg", QByteArray(4096, 'x')}, {"cut.png", QByteArray("\x89PNG\r\n\x1a\n", 8)}};
    for (const auto& photo : photos) {
        SCOPED_TRACE(photo.name);
        const QString in = dir.write(QString::fromLatin1(photo.name), photo.content);
        for (const char* mode : {"export", "floor"}) {
            SCOPED_TRACE(mode);
            const ToolRun run = runTool("quilra-inspect", {QStringLiteral("render"), QString::fromLatin1(mode), in,
                                                       dir.file(QStringLiteral("out.jpg"))},
                                    dir);
            ASSERT_TRUE(run.finished) << "the tool did not end";
            EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains("render: ")) << run.output.toStdString();
        }
    }
}

TEST(ToolExits, SettingsProbeOfAFolderFails)
{
    TempDir dir;
    const ToolRun run = runTool("quilra-decode-probe", {QStringLiteral("settings"), dir.mkdir(QStringLiteral("settings.ini"))}, dir);
    ASSERT_TRUE(run.finished) << "the tool did not end";
    EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.startsWith("error\t")) << run.output.toStdString();
}

} // namespace
} // namespace quilra::test
