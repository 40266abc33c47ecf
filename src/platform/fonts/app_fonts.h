#pragma once

#include <QStringList>

namespace quilra {

// Registers every font file embedded under ":/fonts/" with the application's font
// database, once per process (later calls return the first result). Needs the
// QGuiApplication; call it on the UI thread before the first text is laid out.
// Returns the family names that the loaded files registered, without repeats.
const QStringList& registerAppFonts();

} // namespace quilra
