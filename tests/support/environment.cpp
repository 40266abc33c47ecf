/*
 * Reports whether CI equals "true", ignoring letter case.
 */
#include "support/environment.h"

#include <QString>

namespace quilra::test {

bool runsInCi()
{
    return qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace quilra::test
