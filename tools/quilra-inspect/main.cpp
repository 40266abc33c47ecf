// quilra-inspect: developer tool that prints what the application reads from files.

#include "command.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace quilra::inspect {

namespace {

// The list is a function-local static because the registration constants in the command files run
// during static initialisation, and a namespace-scope vector might not yet be constructed when
// they call in.
std::vector<InspectCommand>& commands()
{
    static std::vector<InspectCommand> list;
    return list;
}

} // namespace

bool registerInspectCommand(const InspectCommand& command)
{
    // Each call appends, in the order the files' constants initialise; that order is also the
    // usage listing's order, and a name registered twice appears twice with main running the
    // first.
    commands().push_back(command);
    return true;
}

const std::vector<InspectCommand>& inspectCommands()
{
    return commands();
}

} // namespace quilra::inspect

int main(int argc, char** argv)
{
    using namespace quilra::inspect;
    // The application type must be chosen before Qt parses the arguments, so the raw argv[1] is
    // matched here; the GUI application is used only when that command sets needsGui.
    bool gui = false;
    for (const InspectCommand& c : inspectCommands())
        gui = gui || (argc > 1 && std::strcmp(argv[1], c.name) == 0 && c.needsGui);
    std::unique_ptr<QCoreApplication> app;
    if (gui) {
        // A platform already set in the environment is kept; offscreen lets fonts and painting
        // work without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // After dropping the program name, the first argument names the command and the rest go to its
    // run function.
    QStringList args = app->arguments().mid(1);
    if (!args.isEmpty()) {
        const QString name = args.takeFirst();
        for (const InspectCommand& c : inspectCommands()) {
            if (name == QLatin1String(c.name))
                return c.run(args);
        }
        std::fprintf(stderr, "quilra-inspect: unknown command '%s'\n", qPrintable(name));
    }
    // Reached with no arguments or an unknown name, and exits with 2.
    std::fprintf(stderr, "usage:\n");
    for (const InspectCommand& c : inspectCommands())
        std::fprintf(stderr, "  quilra-inspect %s %s\n", c.name, c.usage);
    return 2;
}
