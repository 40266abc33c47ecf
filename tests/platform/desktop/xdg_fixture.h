#pragma once

#include "support/temp_dir.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quilra::test {

// Desktop entries and default applications of a fixture XDG tree, installed once per
// process before GLib first reads the XDG folders. Each fixture application is a script
// that records the arguments it was started with.
//
//   quilra-test-viewer  "Quilra Test Viewer"  default for image/jpeg
//   quilra-test-editor  "Quilra Test Editor"  image/jpeg
//   quilra-test-hidden  (NoDisplay)           image/jpeg
//   quilra-test-files   "Quilra Test Files"   default for inode/directory
//   quilra-test-mail    "Quilra Test Mail"    default for mailto: and https:
class XdgFixture {
public:
    // The process's fixture, or none when GLib had read other XDG folders already.
    static XdgFixture* instance();

    // Forgets what the applications recorded so far.
    void clearRecords() const;
    // The arguments that `app` (e.g. "viewer") was last started with, waiting for it.
    std::optional<QStringList> waitForLaunch(const QString& app,
                                             std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;

    const TempDir& dir() const { return _dir; }

private:
    XdgFixture();
    TempDir _dir;
};

} // namespace quilra::test
