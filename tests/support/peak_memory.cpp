/*
 * Measures peak memory growth from Linux's /proc/self: the constructor resets the peak by writing
 * 5 to clear_refs and records the current resident size, and growth reads the peak since then,
 * both in kilobytes converted to bytes.
 */
#include "support/peak_memory.h"

#include <QFile>

#include <cstring>

namespace quilra::test {

namespace {

long long kilobytesOf(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

PeakMemory::PeakMemory()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    _measurable = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
    reset.close();
    _startKilobytes = kilobytesOf("VmRSS:");
}

long long PeakMemory::growth() const
{
    return (kilobytesOf("VmHWM:") - _startKilobytes) * 1024;
}

} // namespace quilra::test
