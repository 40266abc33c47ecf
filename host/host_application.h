#pragma once

class QApplication;

namespace quilra {

// Process-wide settings that must be in place before anything reads settings or images.
void configureApplication(QApplication& app);

// Ends the event loop cleanly on SIGTERM, SIGINT and SIGHUP.
void quitOnTerminationSignals();

} // namespace quilra
