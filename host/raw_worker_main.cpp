// quilra-raw-worker: decodes camera files for the host in a process of its own, so that a
// file that hangs or crashes a decoder costs only this process.

#include "raw_worker.h"

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    int fd = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--fd") == 0)
            fd = std::atoi(argv[i + 1]);
    }
    if (fd < 0)
        return 2;
    QCoreApplication app(argc, argv); // Qt's image plugins are found through it
    return quilra::runRawWorker(fd);
}
