#pragma once

// Things other than regular files where a file is expected.

#include <QString>

namespace quilra::test {

// A Unix-domain socket bound at `path` (the socket file stays; nothing listens). False when
// it could not be made.
bool makeSocketFile(const QString& path);

} // namespace quilra::test
