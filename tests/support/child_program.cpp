/*
 * Runs named child programs from this same test binary. Programs are registered in a process-wide
 * table by static initialisers. runChildProgram starts this binary again with an environment
 * variable naming one program. In the child, runChildProgramIfAsked reads that variable, looks the
 * name up and runs the program in place of the tests.
 */
#include "support/child_program.h"

#include <QCoreApplication>
#include <QHash>

namespace quilra::test {

namespace {

constexpr const char* childVariable = "QUILRA_TEST_CHILD";

QHash<QString, ChildProgram>& programs()
{
    // A function-local static, so registrations from other files' static initialisers find the
    // table built, whatever order those initialisers run in.
    static QHash<QString, ChildProgram> all;
    return all;
}

} // namespace

bool registerChildProgram(const char* name, ChildProgram program)
{
    programs().insert(QString::fromLatin1(name), program);
    return true;
}

std::optional<int> runChildProgramIfAsked()
{
    const QString name = qEnvironmentVariable(childVariable);
    if (name.isEmpty())
        return std::nullopt;
    const ChildProgram program = programs().value(name);
    // An unregistered name gives status 127 instead of running anything.
    return program ? program() : 127;
}

ChildOutcome runChildProgram(const char* name, const QProcessEnvironment& env, int timeoutMs)
{
    QProcess child;
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        all.insert(key, env.value(key));
    // Set after the caller's variables, so `env` cannot change which program the child runs.
    all.insert(QString::fromLatin1(childVariable), QString::fromLatin1(name));
    child.setProcessEnvironment(all);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    ChildOutcome outcome;
    // A child that does not start within ten seconds leaves the outcome at its defaults: not
    // finished, CrashExit, code -1.
    if (!child.waitForStarted(10000))
        return outcome;
    outcome.finished = child.waitForFinished(timeoutMs);
    if (!outcome.finished) {
        child.kill();
        // Waits for the killed child to end before the QProcess goes out of scope.
        child.waitForFinished(5000);
        return outcome;
    }
    outcome.status = child.exitStatus();
    outcome.code = child.exitCode();
    return outcome;
}

} // namespace quilra::test
