#pragma once

namespace quilra {

// The worker side: answers requests read from the socket `fd` until the host closes it.
// Returns the process's exit status.
int runRawWorker(int fd);

} // namespace quilra
