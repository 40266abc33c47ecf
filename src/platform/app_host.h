#pragma once

// The one interface between the host executable and the App library.

class QMainWindow;

namespace quilra {
class Messenger;
}

struct QuilraHost {
    static constexpr int currentVersion = 1;

    int version = currentVersion;
    // The host's channels; the App calls the RAW decoder through them.
    quilra::Messenger* messenger = nullptr;
    // The window the App fills; the host shows it after the entry point returns.
    QMainWindow* window = nullptr;
};

// Sets up the App inside the host's window. Returns 0 on success; the host then runs the
// event loop. Non-zero means the App could not start and the host exits with that value.
extern "C" __attribute__((visibility("default"))) int quilra_app_main(QuilraHost* host);
