/*
 * Base fixture for the library tests. Each test gets a temporary prefs file that backs its own
 * SettingsStore, and a temporary root for folders and empty photo files. make() builds the
 * controller over that store, with EXIF reads that the test answers, and counts its changed
 * signals. open() awaits an open of a path.
 */
#pragma once

#include "features/library/library_controller.h"
#include "data/qt_printers.h"
#include "library_fakes.h"
#include "support/await.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace quilra::test {

// A controller on a settings store of its own file, reading EXIF data through promises.
class LibraryControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store file is set before loading, so the store reads and writes only this test's
        // file. TearDown clears the setting again.
        SettingsStore::setStoreFile(prefsFile());
        store.emplace(await(SettingsStore::load()));
    }
    void TearDown() override
    {
        controller.reset();
        SettingsStore::setStoreFile(QString());
    }

    QString prefsFile() const { return prefs.file(QStringLiteral("prefs.ini")); }

    LibraryController& make()
    {
        controller = std::make_unique<LibraryController>(*store);
        controller->setExifSource(exif.source());
        // The controller is the connection's context, so the counter goes away with the
        // controller.
        QObject::connect(controller.get(), &LibraryController::changed, controller.get(), [this] { ++notifications; });
        return *controller;
    }

    // An empty file; the listing looks only at names.
    QString photo(const QString& relative) const { return root.write(relative, QByteArray()); }

    // Awaiting means the listing is done before the test goes on. Once the gated lister is
    // installed, tests call openPath themselves so that they can open the gate.
    void open(const QString& path, bool remember = false) { await(controller->openPath(path, remember)); }

    static QStringList namesOf(const QList<GalleryEntry>& entries)
    {
        QStringList out;
        for (const GalleryEntry& e : entries)
            out << e.name;
        return out;
    }

    TempDir prefs;
    TempDir root;
    std::optional<SettingsStore> store;
    PromisedExif exif;
    GatedLister gated;
    std::unique_ptr<LibraryController> controller;
    int notifications = 0;
};

} // namespace quilra::test
