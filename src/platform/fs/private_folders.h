#pragma once

// Folders of a cache that other programs share (the desktop's thumbnails) decide what the
// user is shown for a file. Such a folder is read or written only when it is the user's own
// and no one else may write into it, and so is each folder above it up to the cache's home:
// whoever may write into one of them could otherwise put their own entries there, or swap
// the folder itself.

#include <QString>

namespace quilra {

// True when `folder` is a folder (links followed: a cache moved to another disk behind a
// link still serves) of the effective user's own that neither its group nor others may
// write into.
bool isPrivateFolder(const QString& folder);

// True when every folder from `top` down to `folder`, both included, is private.
bool arePrivateFolders(const QString& top, const QString& folder);

// Makes the missing folders from `top` down to `folder` (mode 0700) and checks each as
// isPrivateFolder does; those below `top` are also set to 0700, as the desktop's cache asks.
// Throws FileWriteError naming the first folder that fails.
void preparePrivateFolders(const QString& top, const QString& folder);

} // namespace quilra
