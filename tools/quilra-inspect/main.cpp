// quilra-inspect: developer tool that prints what the application reads from files.

#include "command.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace quilra::inspect {

namespace {

std::vector<InspectCommand>& commands()
{
    static std::vector<InspectCommand> list;
    return list;
}

} // namespace

bool registerInspectCommand(const InspectCommand& command)
{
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
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    using namespace quilra::inspect;
    if (!args.isEmpty()) {
        const QString name = args.takeFirst();
        for (const InspectCommand& c : inspectCommands()) {
            if (name == QLatin1String(c.name))
                return c.run(args);
        }
        std::fprintf(stderr, "quilra-inspect: unknown command '%s'\n", qPrintable(name));
    }
    std::fprintf(stderr, "usage:\n");
    for (const InspectCommand& c : inspectCommands())
        std::fprintf(stderr, "  quilra-inspect %s %s\n", c.name, c.usage);
    return 2;
}
