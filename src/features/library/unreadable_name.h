#pragma once

#include <QString>

namespace quilra {

// What a photo whose file name is not valid UTF-8 says in its menu and in the viewer. Qt's
// paths are text: such a name is listed with a replacement character, and that text names
// no file, so the photo cannot be read, viewed, edited or exported.
QString unreadableNameMessage();

// True when `path` is a listed name the file system cannot find again: its last part holds
// the replacement character that stands for bytes that are not UTF-8, and no file has the
// path's own (UTF-8) name.
bool hasUnreadableName(const QString& path);

} // namespace quilra
