#pragma once

// A test with a folder of photos, a support folder standing for the user's own and a
// settings store on a file of its own, as the editor and the library are started on.
#include "data/settings_store.h"
#include "platform/async/worker_pool.h"
#include "platform/desktop/standard_dirs.h"
#include "support/await.h"
#include "support/override_scope.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>

namespace quilra::test {

class PhotoPathsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStoreFile(support.file(QStringLiteral("prefs.ini")));
        store.emplace(await(SettingsStore::load()));
    }
    void TearDown() override
    {
        workerPool().waitForDone();
        SettingsStore::setStoreFile(QString());
    }

    TempDir photos;
    TempDir support;
    FixedStandardDirs dirs{support.path(), {}, {}};
    OverrideScope<const StandardDirs*> installedDirs{&StandardDirs::setOverride, &dirs};
    std::optional<SettingsStore> store;
};

} // namespace quilra::test
