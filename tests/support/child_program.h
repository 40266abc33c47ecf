#pragma once

// Programs that a test runs as a process of their own, from its own test binary: the child's
// `main` runs the named program in place of the tests and ends with its status, so that the
// program owns its application object and the process ends as a real one would (the
// application gone first, then the process's teardown).

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace quilra::test {

using ChildProgram = int (*)();

// Registers `program` under `name`; meant for a namespace-scope initialiser. True.
bool registerChildProgram(const char* name, ChildProgram program);

// In the child: runs the program the environment names and gives its status; none in a
// normal run of the tests. Called by the tests' `main` before anything else.
std::optional<int> runChildProgramIfAsked();

// Starts the program `name` in a child of this binary with `env` added to this process's
// environment, and waits up to `timeoutMs` for it to end (it is killed when it does not).
struct ChildOutcome {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
};
ChildOutcome runChildProgram(const char* name, const QProcessEnvironment& env, int timeoutMs = 30000);

} // namespace quilra::test
