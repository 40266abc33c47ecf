// The developer tools end with an error and a non-zero status on input they cannot use.

#include "tool_run.h"

#include <gtest/gtest.h>

namespace quilra::test {
namespace {

// Empty bytes, 4096 bytes of 'x' and a bare PNG signature with nothing after it. Both render modes
// must exit with 1 and say "render: ".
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
        // Every photo goes through both modes, and each run writes to the same out.jpg path.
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

// A folder named settings.ini in place of a settings file must give a non-zero status and output
// that starts with "error\t".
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
