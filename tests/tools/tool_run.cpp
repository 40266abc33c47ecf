/*
 * Starts a tool from the build's tools folder as a child process, with the environment made for
 * the test's home. It waits for the tool and returns whether it ended, its status and its merged
 * output.
 */
#include "tool_run.h"

#include "support/program_environment.h"

#include <QProcess>

namespace quilra::test {

ToolRun runTool(const char* tool, const QStringList& arguments, const TempDir& home)
{
    QProcess process;
    process.setProcessEnvironment(programEnvironment(home));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QUILRA_BINARY_DIR "/tools/") + QLatin1String(tool), arguments);
    ToolRun run;
    // A program that never starts returns the default ToolRun: unfinished, status -1 and no
    // output.
    if (!process.waitForStarted(10000))
        return run;
    run.finished = process.waitForFinished(30000);
    // A run longer than 30 seconds is killed and reported as unfinished, with no output.
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    // A crash counts as status -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAll();
    return run;
}

} // namespace quilra::test
