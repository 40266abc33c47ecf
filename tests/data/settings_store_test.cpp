/*
 * Checks how SettingsStore loads, keeps, writes and guards its settings file across many
 * situations. Every test uses a file in its own temporary folder, set in SetUp, and reads or
 * writes that file directly through QSettings to compare against the store. Between loads,
 * resetHandle drops the process's shared loaded copy so the next load reads the file again. Writer
 * and reader hooks let tests hold a write on another thread, fail it, or fail a read. Two checks
 * run in child processes so that the user's settings path and an application quit can be seen in a
 * fresh process.
 */
#include "data/settings_store.h"

#include "support/await.h"
#include "support/child_program.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>


#include <sys/stat.h>
#include <unistd.h>

using namespace quilra;
using quilra::test::await;

namespace {

// The file's bytes; empty for anything that is not a readable file.
QByteArray contentOf(const QString& path)
{
    // isFile is checked before open, and && stops at the first false, so a folder or FIFO is never
    // opened. Opening a FIFO for reading can block until a writer appears.
    QFile file(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a fresh temporary folder. The store file lies below it, so every test starts with
// no settings file.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests that need another file call setStoreFile again. This path stays what writeRaw and
        // readRaw use.
        iniFile = dir.file(QStringLiteral("prefs/settings.ini"));
        SettingsStore::setStoreFile(iniFile);
    }
    // An empty path is passed so that no test's file stays set for the next test.
    void TearDown() override { SettingsStore::setStoreFile(QString()); }

    // Writes raw values under the store's group, as another run or a hand edit would.
    void writeRaw(const QString& key, const QVariant& value)
    {
        // The key is the store's prefix, a slash, then the key, which places it inside the store's
        // group. sync puts the value on disk before the store next reads. The store only reads
        // again after resetHandle, as LoadedCopyIsSharedAndReadOncePerProcess shows.
        QSettings raw(iniFile, QSettings::IniFormat);
        raw.setValue(QLatin1String(SettingsStore::keyPrefix) + QLatin1Char('/') + key, value);
        raw.sync();
    }
    // A new QSettings is built for every read, so each call looks at the file by its path rather
    // than through the store.
    QVariant readRaw(const QString& key)
    {
        return QSettings(iniFile, QSettings::IniFormat)
            .value(QLatin1String(SettingsStore::keyPrefix) + QLatin1Char('/') + key);
    }

    test::TempDir dir;
    QString iniFile;
};

} // namespace

// A load alone never creates the file. Configs come back default-constructed, the optional texts
// as nullopt and the places empty.
TEST_F(SettingsStoreTest, FirstRunGivesDefaultsAndWritesNothing)
{
    const SettingsStore store = await(SettingsStore::load());
    EXPECT_EQ(store.adjust(), AdjustConfig{});
    EXPECT_EQ(store.crop(), CropConfig{});
    EXPECT_EQ(store.overlay(), OverlayConfig{});
    EXPECT_EQ(store.watermark(), WatermarkConfig{});
    EXPECT_EQ(store.destinationDir(), std::nullopt);
    EXPECT_EQ(store.libraryLastPath(), std::nullopt);
    EXPECT_EQ(store.lastOpenWithApp(), std::nullopt);
    EXPECT_TRUE(store.libraryPlaces().isEmpty());
    EXPECT_FALSE(QFile::exists(iniFile));
}

// An unreadable record falls back to the default config for the whole load. The raw value stays
// exactly as written, so loading neither rewrites nor removes it.
TEST_F(SettingsStoreTest, UnreadableRecordTextGivesTheDefaultAndStaysStored)
{
    struct Bad {
        const char* key;
        QVariant value;
    };
    // The cases cover a wrong top-level JSON type, cut-off JSON, a field of the wrong type, text
    // after a complete object, an empty text, JSON null, and a list stored where a text is
    // expected.
    const Bad cases[] = {
        {"adjust_config", QStringLiteral("[1,2]")},
        {"adjust_config", QStringLiteral("{\"exposure\":")},
        {"adjust_config", QStringLiteral("{\"exposure\":\"high\"}")},
        {"crop_config", QStringLiteral("\"crop\"")},
        {"crop_config", QStringLiteral("not json")},
        {"crop_config", QStringLiteral("{\"zoom\":[2]}")},
        {"overlay_config", QStringLiteral("[]")},
        {"overlay_config", QStringLiteral("{\"layout\":\"barTop\"} trailing")},
        {"overlay_config", QStringLiteral("{\"showLabels\":\"yes\"}")},
        {"watermark_config", QStringLiteral("null")},
        {"watermark_config", QStringLiteral("")},
        {"watermark_config", QStringLiteral("{\"opacity\":true}")},
        // a list where a text belongs counts as absent
        {"overlay_config", QStringList{QStringLiteral("{\"layout\":\"barTop\"}"), QStringLiteral("x")}},
    };
    for (const Bad& bad : cases) {
        // The value is shown as a joined list, so a list case and a text case appear alike in the
        // trace.
        SCOPED_TRACE(std::string(bad.key) + " " + bad.value.toStringList().join(QLatin1Char('|')).toStdString());
        writeRaw(QString::fromUtf8(bad.key), bad.value);
        // Without this reset, load would return the copy already loaded and never see the bad
        // record.
        SettingsStore::resetHandle();
        const SettingsStore store = await(SettingsStore::load());
        EXPECT_EQ(store.adjust(), AdjustConfig{});
        EXPECT_EQ(store.crop(), CropConfig{});
        EXPECT_EQ(store.overlay(), OverlayConfig{});
        EXPECT_EQ(store.watermark(), WatermarkConfig{});
        // The record the store could not read is still in the file afterwards.
        EXPECT_EQ(readRaw(QString::fromUtf8(bad.key)), bad.value);
        // Clearing leaves one bad key per case, so a failure points to that case's record alone.
        QSettings(iniFile, QSettings::IniFormat).clear();
    }

    // a readable record under the same keys is used
    writeRaw(QStringLiteral("overlay_config"), QStringLiteral(R"({"layout":"barTop","enabled":[]})"));
    // An integer JSON number is accepted for a double field: zoom 2 reads back as 2.0.
    writeRaw(QStringLiteral("crop_config"), QStringLiteral(R"({"zoom":2})"));
    SettingsStore::resetHandle();
    const SettingsStore store = await(SettingsStore::load());
    EXPECT_EQ(store.overlay().layout, LayoutMode::barTop);
    EXPECT_TRUE(store.overlay().enabled.empty());
    EXPECT_EQ(store.crop().zoom, 2.0);
}

// Saving an empty text removes the key from the file rather than storing an empty value. The
// getter then gives nullopt, and a fresh load agrees.
TEST_F(SettingsStoreTest, EmptyTextRemovesItsKey)
{
    using Getter = std::optional<QString> (SettingsStore::*)() const;
    using Setter = QCoro::Task<> (SettingsStore::*)(QString);
    // Member-function pointers let one loop run the same save, read and remove steps for each of
    // the three text keys.
    const std::tuple<const char*, Getter, Setter> keys[] = {
        {"destination_dir", &SettingsStore::destinationDir, &SettingsStore::saveDestinationDir},
        {"library_last_path", &SettingsStore::libraryLastPath, &SettingsStore::saveLibraryLastPath},
        {"open_with_last_app", &SettingsStore::lastOpenWithApp, &SettingsStore::saveLastOpenWithApp},
    };
    // One store serves every key, so removing one key is checked while the others may still be
    // set.
    SettingsStore store = await(SettingsStore::load());
    for (const auto& [key, get, save] : keys) {
        SCOPED_TRACE(key);
        await((store.*save)(QStringLiteral("/Volumes/Card/DCIM")));
        EXPECT_EQ((store.*get)(), QStringLiteral("/Volumes/Card/DCIM"));
        EXPECT_EQ(readRaw(QString::fromUtf8(key)), QStringLiteral("/Volumes/Card/DCIM"));
        await((store.*save)(QString()));
        EXPECT_EQ((store.*get)(), std::nullopt);
        // contains is used rather than value, so a key stored with an empty value would still fail
        // here.
        EXPECT_FALSE(QSettings(iniFile, QSettings::IniFormat)
                         .contains(QLatin1String(SettingsStore::keyPrefix) + QLatin1Char('/') + QString::fromUtf8(key)));
    }
    SettingsStore::resetHandle();
    const SettingsStore fresh = await(SettingsStore::load());
    EXPECT_EQ(fresh.destinationDir(), std::nullopt);
}

// libraryPlaces returns a list the caller may change without touching the store. The second half
// reads a file written by hand, following QSettings' INI rule: an unquoted comma value is a list,
// and a quoted one is a single text.
TEST_F(SettingsStoreTest, PlacesAreCopiesAndAcceptTheOneElementTextForm)
{
    SettingsStore store = await(SettingsStore::load());
    await(store.saveLibraryPlaces({QStringLiteral("/photos/a"), QStringLiteral("/photos/b")}));
    // Appending and overwriting this list must not reach the store, as the next check shows.
    QStringList places = store.libraryPlaces();
    places.append(QStringLiteral("/photos/c"));
    places[0] = QStringLiteral("/changed");
    EXPECT_EQ(store.libraryPlaces(), (QStringList{QStringLiteral("/photos/a"), QStringLiteral("/photos/b")}));

    // As read back from the file by a new process: a one-element list is a text, and a
    // text or a list where the table says otherwise counts as absent.
    const QString file = dir.write(QStringLiteral("handwritten.ini"),
                                   "[quilra_zq]\n"
                                   "library_places=\"/only, one\"\n"
                                   "destination_dir=/a, /b\n"
                                   "library_last_path=/photos/a\n");
    // A path never read before in this process, so nothing is reused from earlier loads.
    SettingsStore::setStoreFile(file);
    const SettingsStore read = await(SettingsStore::load());
    // The quoted value is one text, and it is taken as a one-element list of places.
    EXPECT_EQ(read.libraryPlaces(), QStringList{QStringLiteral("/only, one")});
    // The unquoted comma value is a list where a text belongs, so it counts as absent.
    EXPECT_EQ(read.destinationDir(), std::nullopt);
    EXPECT_EQ(read.libraryLastPath(), QStringLiteral("/photos/a"));

    SettingsStore::setStoreFile(iniFile);
    SettingsStore again = await(SettingsStore::load());
    // An empty list is saved in a form that reads back as empty after a reload.
    await(again.saveLibraryPlaces({}));
    EXPECT_TRUE(again.libraryPlaces().isEmpty());
    SettingsStore::resetHandle();
    EXPECT_TRUE(await(SettingsStore::load()).libraryPlaces().isEmpty());
}

// Values full of characters that QSettings' INI format treats specially must survive a save and a
// reload unchanged. These include a leading @, quotes, commas, semicolons, a newline, #, =, a
// backslash, a trailing space and non-ASCII letters.
TEST_F(SettingsStoreTest, SavedValuesAreReadBackByAFreshStore)
{
    const QString tricky = QString::fromUtf8("@Variant(1) \"Reise\", Köln;\n#2 = 東京\\ Ωmega ");
    AdjustConfig adjust;
    adjust.exposure = 0.4;
    adjust.vignette = -0.3;
    LocalMask mask = LocalMask::linear();
    mask.name = QString::fromUtf8("Sky, \"left\"\n東");
    adjust.masks = {mask};
    CropConfig crop;
    crop.preset = CropAspectPreset::custom;
    crop.customWidth = 16;
    crop.zoom = 2.5;
    OverlayConfig overlay;
    overlay.layout = LayoutMode::cornerTopLeft;
    overlay.enabled = {ExifField::gps, ExifField::camera};
    overlay.notes = tricky;
    overlay.font = CaptionFont::merriweather;
    WatermarkConfig watermark;
    watermark.source = WatermarkSource::file;
    watermark.filePath = QStringLiteral("/home/ana/logo, \"v2\".png");
    watermark.opacity = 0.5;
    // The last place has the form QSettings uses for its own variant markers, so a stored text
    // must not be taken as one.
    const QStringList places{QStringLiteral("/photos/Łódź"), QStringLiteral("/a,b"), tricky,
                             QStringLiteral("@Invalid()")};

    {
        SettingsStore store = await(SettingsStore::load());
        await(store.saveAdjust(adjust));
        await(store.saveCrop(crop));
        await(store.saveOverlay(overlay));
        await(store.saveWatermark(watermark));
        await(store.saveDestinationDir(tricky));
        await(store.saveLibraryLastPath(QStringLiteral("/photos/2024, summer")));
        await(store.saveLastOpenWithApp(QString::fromUtf8("Ánimo \"Pro\"")));
        await(store.saveLibraryPlaces(places));
        // The value is readable from memory right after the save.
        EXPECT_EQ(store.overlay(), overlay);
    }
    // The watermark record on disk is exactly the text of watermark.toJson().dump().
    EXPECT_EQ(readRaw(QStringLiteral("watermark_config")).toString().toStdString(), watermark.toJson().dump());

    auto expectAll = [&](const SettingsStore& s) {
        // The adjust values read back equal adjust.clamped(), not the values as set.
        EXPECT_EQ(s.adjust(), adjust.clamped());
        EXPECT_EQ(s.crop(), crop);
        EXPECT_EQ(s.overlay(), overlay);
        EXPECT_EQ(s.watermark(), watermark);
        EXPECT_EQ(s.destinationDir(), tricky);
        EXPECT_EQ(s.libraryLastPath(), QStringLiteral("/photos/2024, summer"));
        EXPECT_EQ(s.lastOpenWithApp(), QString::fromUtf8("Ánimo \"Pro\""));
        EXPECT_EQ(s.libraryPlaces(), places);
    };
    // After the reset, the load parses the file written by the saves above.
    SettingsStore::resetHandle();
    expectAll(await(SettingsStore::load()));

    // The file's bytes at a path this process never read: parsed as a new process would.
    QFile original(iniFile);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The same expectAll checks run against the copied bytes, so both reads must give identical
    // values.
    SettingsStore::setStoreFile(dir.write(QStringLiteral("copy/settings.ini"), original.readAll()));
    expectAll(await(SettingsStore::load()));
}

// Every load in a process returns views of one shared copy. A save through one store is seen by
// every other store, even a const one. Changes made to the file from outside stay unseen until
// resetHandle.
TEST_F(SettingsStoreTest, LoadedCopyIsSharedAndReadOncePerProcess)
{
    SettingsStore first = await(SettingsStore::load());
    const SettingsStore second = await(SettingsStore::load());
    await(first.saveLastOpenWithApp(QStringLiteral("GIMP")));
    EXPECT_EQ(second.lastOpenWithApp(), QStringLiteral("GIMP"));

    writeRaw(QStringLiteral("library_last_path"), QStringLiteral("/elsewhere"));
    // The raw write reached the file, but the loaded copy is still in use, so the old absent value
    // comes back.
    EXPECT_EQ(await(SettingsStore::load()).libraryLastPath(), std::nullopt);
    SettingsStore::resetHandle();
    EXPECT_EQ(await(SettingsStore::load()).libraryLastPath(), QStringLiteral("/elsewhere"));
}

// When a write fails, save throws SettingsError. The new value still stays in memory, for a JSON
// config and for a plain text alike.
TEST_F(SettingsStoreTest, FailedWriteReportsAndKeepsTheNewValueInMemory)
{
    // A regular file where the settings folder should be: nothing can be created below it.
    const QString blocker = dir.write(QStringLiteral("blocked"), "x");
    // The parent of the store file is a regular file, so the folder for the settings can't be
    // made.
    SettingsStore::setStoreFile(blocker + QStringLiteral("/settings.ini"));
    SettingsStore store = await(SettingsStore::load());
    OverlayConfig overlay;
    overlay.notes = QStringLiteral("kept");
    EXPECT_THROW(await(store.saveOverlay(overlay)), SettingsError);
    EXPECT_EQ(store.overlay().notes, QStringLiteral("kept"));
    EXPECT_THROW(await(store.saveDestinationDir(QStringLiteral("/out"))), SettingsError);
    EXPECT_EQ(store.destinationDir(), QStringLiteral("/out"));
}

// A store file that is a folder, or whose read fails, gives a store that is not persistent. It
// reports a read problem and uses defaults. Saves change only memory, and the file on disk stays
// as it was.
TEST_F(SettingsStoreTest, AFileThatCannotBeReadGivesDefaultsInMemoryAndIsLeftAlone)
{
    struct Case {
        const char* what;
        // Makes the file unreadable; returns what undoes it.
        std::function<std::function<void()>(const QString&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder",
         [](const QString& f) -> std::function<void()> {
             EXPECT_TRUE(QDir().mkpath(f));
             // The folder is removed so that a regular file can be written at the same path
             // afterwards.
             return [f] { QDir(f).removeRecursively(); };
         },
         " is a folder"},
        {"a file that cannot be read",
         [](const QString& f) -> std::function<void()> {
             QFile file(f);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[quilra_zq]\nopen_with_last_app=Hidden\n");
             // Root reads any file: the read is failed the way the system fails it.
             SettingsStore::setReaderHook([](const QString&) { throw SettingsError("Permission denied"); });
             // Undoing the case removes the hook, so the next load reads normally.
             return [] { SettingsStore::setReaderHook(nullptr); };
         },
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.file(QStringLiteral("unreadable/%1/settings.ini").arg(QString::fromUtf8(c.what)));
        QDir().mkpath(QFileInfo(file).path());
        const std::function<void()> undo = c.make(file);
        SettingsStore::setStoreFile(file);
        // For the folder case, contentOf gives empty bytes, and it must still give empty bytes
        // afterwards.
        const QByteArray before = contentOf(file);
        {
            SettingsStore store = await(SettingsStore::load());
            EXPECT_FALSE(store.persistent());
            ASSERT_TRUE(store.problem());
            EXPECT_EQ(store.problem()->kind, SettingsProblem::Kind::read);
            EXPECT_TRUE(store.problem()->reason.contains(QLatin1String(c.reason))) << store.problem()->reason.toStdString();
            EXPECT_EQ(store.lastOpenWithApp(), std::nullopt);
            std::vector<SettingsProblem> told;
            // The listener is called at once with the problem the store already has. That is why
            // the size is already 1 on the next line.
            store.setProblemListener([&](const SettingsProblem& p) { told.push_back(p); });
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(settingsProblemNotice(told[0]),
                      QStringLiteral("Settings can't be read: %1. Using defaults.").arg(told[0].reason));

            // Edits work for the run and never reach the file.
            await(store.saveLastOpenWithApp(QStringLiteral("GIMP")));
            // flush writes nothing to disk for a store that is not persistent.
            store.flush();
            EXPECT_EQ(store.lastOpenWithApp(), QStringLiteral("GIMP"));
            EXPECT_EQ(told.size(), 1u) << "told once";
            // The folder case must still be a folder, and the file case must still be a file.
            EXPECT_EQ(QFileInfo(file).isDir(), QString::fromUtf8(c.what) == QLatin1String("a folder"));
            EXPECT_EQ(contentOf(file), before);
        }
        // Once the file can be read, the next load reads it.
        undo();
        // The file is written in place, and the next load reads it without resetHandle, rather
        // than reusing the in-memory copy.
        dir.write(QStringLiteral("unreadable/%1/settings.ini").arg(QString::fromUtf8(c.what)),
                  "[quilra_zq]\nopen_with_last_app=Darktable\n");
        const SettingsStore fresh = await(SettingsStore::load());
        EXPECT_TRUE(fresh.persistent());
        EXPECT_EQ(fresh.problem(), std::nullopt);
        EXPECT_EQ(fresh.lastOpenWithApp(), QStringLiteral("Darktable"));
    }
}

namespace {

// What the program below found wrong, by its status.
const std::map<int, const char*> usersFileFaults = {
    {10, "the store does not use the user's file"},
    {11, "the user's file is not the one Qt's per-user INI settings use"},
    {12, "the user's file is outside the home"},
    {13, "no FIFO could be made"},
    {14, "the load blocked on the FIFO"},
    {15, "the load did not tell that the file was set aside"},
    {16, "the next save made no fresh file"},
};

// In a process of its own with the home the test gives: Qt keeps the folder of the user's
// settings from its first use in a process.
int usersFileProgram()
{
    // These run in a child process started by runChildProgram. Their own QCoreApplication means Qt
    // chooses the user settings path with the HOME that the test provides.
    int argc = 1;
    char name[] = "settings-users-file";
    char* argv[] = {name, nullptr};
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    // No setStoreFile call is made here, so storeFile must default to userStoreFile.
    const QString file = SettingsStore::userStoreFile();
    if (SettingsStore::storeFile() != file)
        return 10;
    // The store's file must be the same path QSettings gives for user-scope INI settings of this
    // organization and application.
    if (file != QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quilra"),
                          QStringLiteral("Quilra ZQ Studio"))
                    .fileName())
        return 11;
    if (!file.startsWith(qEnvironmentVariable("HOME") + QLatin1Char('/')))
        return 12;
    // A FIFO there would block any open for ever: it is set aside without being opened.
    if (!QDir().mkpath(QFileInfo(file).path()) || ::mkfifo(QFile::encodeName(file).constData(), 0600) != 0)
        return 13;
    QElapsedTimer clock;
    clock.start();
    // waitFor runs an event loop until the wrapped load finishes. Its result is dereferenced here.
    auto loading = []() -> QCoro::Task<std::optional<SettingsStore>> { co_return co_await SettingsStore::load(); };
    SettingsStore store = *QCoro::waitFor(loading());
    // One second or more counts as blocked. A load that opened the FIFO would wait for a writer
    // that never comes.
    if (clock.elapsed() >= 1000)
        return 14;
    if (!store.loadNote() || !store.loadNote()->contains(QStringLiteral("is not a regular file")))
        return 15;
    QCoro::waitFor(store.saveLastOpenWithApp(QStringLiteral("Fresh")));
    // Status 0 is returned only when the save has left a regular file at the user's path.
    return QFileInfo(file).isFile() ? 0 : 16;
}

// The program is registered during static initialization, so the test can start it by name. The
// test asserts that registration succeeded.
const bool usersFileProgramRegistered = test::registerChildProgram("settings-users-file", &usersFileProgram);

} // namespace

// The child program's status shows which check failed. An empty home afterwards would mean nothing
// was written under HOME.
TEST_F(SettingsStoreTest, TheUsersFileIsQtsOwnAndIsCheckedBeforeAnythingOpensIt)
{
    ASSERT_TRUE(usersFileProgramRegistered);
    // A home of its own, so that the user's file is a file of the test.
    const QString home = dir.mkdir(QStringLiteral("home"));
    // HOME is set to a folder made for this test, so the user's file is created below it.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    const test::ChildOutcome outcome = test::runChildProgram("settings-users-file", env);
    ASSERT_TRUE(outcome.finished) << "the program hung";
    EXPECT_EQ(outcome.status, QProcess::NormalExit);
    // Each nonzero code is looked up in usersFileFaults. An unknown code prints nothing extra.
    EXPECT_EQ(outcome.code, 0) << (usersFileFaults.count(outcome.code) ? usersFileFaults.at(outcome.code) : "");
    EXPECT_FALSE(QDir(home).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) << "the file is in the home";
}

namespace {

// Holds the writer at its next writes until released, and counts the writes.
struct WriterGate {
    // The hook counts every write. While closed, it waits for a semaphore permit, then throws if
    // failing. Tests release a held write and wait for writes while the hook is blocked in
    // acquire, so the hook runs on a thread other than the test's. The test sets the flags and the
    // hook reads them, which is why they are atomics.
    WriterGate()
    {
        SettingsStore::setWriterHook([this](const QString&) {
            ++writes;
            if (closed)
                open.acquire();
            if (failing)
                throw SettingsError("disk full");
        });
    }
    // The large release lets any write still held go on before the hook is removed.
    ~WriterGate()
    {
        open.release(1000);
        SettingsStore::setWriterHook(nullptr);
    }
    std::atomic<int> writes{0};
    std::atomic<bool> closed{false};
    std::atomic<bool> failing{false};
    // Starts with no permits, so while closed each write waits until the test releases one.
    QSemaphore open;
};

// Starts a task without waiting for it and returns its state, whose done and error fields the test
// can poll. This lets several saves be in flight at the same time.
template<typename T>
std::shared_ptr<test::detail::AwaitState<T>> started(QCoro::Task<T>&& task)
{
    auto state = std::make_shared<test::detail::AwaitState<T>>();
    test::detail::drive<T>(std::move(task), state);
    return state;
}

// A crop config with only zoom set differs from the default, so its value shows which save reached
// the file.
CropConfig cropAt(double zoom)
{
    CropConfig crop;
    crop.zoom = zoom;
    return crop;
}

} // namespace

// While one write is held, any number of saves only change memory and are gathered. The next
// single write carries them all together.
TEST_F(SettingsStoreTest, ValuesSetDuringAWriteGoTogetherInTheNextOne)
{
    WriterGate gate;
    gate.closed = true;
    SettingsStore store = await(SettingsStore::load());
    auto first = started(store.saveCrop(cropAt(1.5)));
    // The first write is now blocked inside the hook.
    ASSERT_TRUE(test::runUntil([&] { return gate.writes == 1; }));

    std::vector<std::shared_ptr<test::detail::AwaitState<void>>> burst;
    for (int i = 1; i <= 200; ++i)
        burst.push_back(started(store.saveCrop(cropAt(1.0 + i / 100.0))));
    burst.push_back(started(store.saveLastOpenWithApp(QStringLiteral("GIMP"))));
    // Reads see every value at once, before any of it is written.
    EXPECT_EQ(store.crop().zoom, 3.0);
    EXPECT_EQ(store.lastOpenWithApp(), QStringLiteral("GIMP"));
    // The first save is still held, so none of the later values can be on disk yet.
    EXPECT_FALSE(first->done);

    gate.closed = false;
    // One permit frees the held write. Setting closed to false lets the next write pass without
    // waiting.
    gate.open.release(2);
    ASSERT_TRUE(test::runUntil([&] {
        return std::all_of(burst.begin(), burst.end(), [](const auto& s) { return s->done; });
    }));
    EXPECT_TRUE(first->done);
    // Two writes in total: the held one, then one that carries all 201 later saves.
    EXPECT_EQ(gate.writes, 2) << "the burst is carried by one write";
    for (const auto& s : burst)
        EXPECT_FALSE(s->error);
    // The stored crop record is the last value, 3.0, not any earlier one.
    EXPECT_EQ(CropConfig::fromJson(Json::parse(readRaw(QStringLiteral("crop_config")).toString().toStdString())).zoom,
              3.0);
    EXPECT_EQ(readRaw(QStringLiteral("open_with_last_app")), QStringLiteral("GIMP"));
}

// When a write fails, every save it carried gets the failure, including saves made while it was
// held. The values stay in memory, and the next successful write stores them all.
TEST_F(SettingsStoreTest, AFailedWriteReachesEveryCallerItCarriedAndItsValuesGoWithTheNextWrite)
{
    WriterGate gate;
    gate.closed = true;
    SettingsStore store = await(SettingsStore::load());
    // This save's write is the one that will fail.
    auto running = started(store.saveDestinationDir(QStringLiteral("/before")));
    ASSERT_TRUE(test::runUntil([&] { return gate.writes == 1; }));
    auto crop = started(store.saveCrop(cropAt(2)));
    auto places = started(store.saveLibraryPlaces({QStringLiteral("/photos")}));
    // From here on every write throws, so both the held write and any later one fail.
    gate.failing = true;
    gate.closed = false;
    gate.open.release(2);
    ASSERT_TRUE(test::runUntil([&] { return running->done && crop->done && places->done; }));
    for (const auto& s : {running, crop, places}) {
        ASSERT_TRUE(s->error);
        EXPECT_THROW(std::rethrow_exception(s->error), SettingsError);
    }
    // The failure text is the fixed prefix followed by the reason thrown by the writer.
    EXPECT_EQ(settingsSaveFailureText(crop->error), QStringLiteral("Could not save settings: disk full"));
    EXPECT_EQ(store.crop().zoom, 2.0) << "the copy keeps what failed to be written";
    // No write got through, so the file was never created.
    EXPECT_FALSE(QFile::exists(iniFile));

    // The next write carries every value a failed write could not store.
    gate.failing = false;
    // The last write also stores the destination, places and crop from the saves that failed
    // earlier.
    await(store.saveLastOpenWithApp(QStringLiteral("Darktable")));
    EXPECT_EQ(readRaw(QStringLiteral("destination_dir")), QStringLiteral("/before"));
    EXPECT_EQ(readRaw(QStringLiteral("library_places")).toString(), QStringLiteral("/photos"));
    EXPECT_EQ(readRaw(QStringLiteral("open_with_last_app")), QStringLiteral("Darktable"));
    EXPECT_EQ(CropConfig::fromJson(Json::parse(readRaw(QStringLiteral("crop_config")).toString().toStdString())).zoom,
              2.0);
}

// Values waiting to be written are not lost. flush writes them at once. When the last store of the
// copy goes, they are written. When aboutToQuit is emitted, they are written before it returns.
TEST_F(SettingsStoreTest, PendingValuesAreWrittenWhenTheLoadedCopyGoesAway)
{
    WriterGate gate;
    gate.closed = true;
    {
        SettingsStore store = await(SettingsStore::load());
        auto running = started(store.saveLastOpenWithApp(QStringLiteral("first")));
        ASSERT_TRUE(test::runUntil([&] { return gate.writes == 1; }));
        // This save is queued behind the held write.
        auto pending = started(store.saveLibraryLastPath(QStringLiteral("/photos/last")));
        (void)store.saveDestinationDir(QStringLiteral("/out")); // its task is dropped unawaited
        gate.closed = false;
        gate.open.release(1);
        // The awaiting callers keep the copy alive; flushing answers them at once.
        store.flush();
        // flush has finished the held write and the queued one before returning, so both callers
        // are done.
        EXPECT_TRUE(running->done && pending->done);
        EXPECT_FALSE(pending->error);
        EXPECT_EQ(readRaw(QStringLiteral("library_last_path")), QStringLiteral("/photos/last"));
    }
    {
        SettingsStore store = await(SettingsStore::load());
        (void)store.saveLastOpenWithApp(QStringLiteral("last words"));
    }
    // This write includes the dropped save of the first block, so /out reaches the file too.
    SettingsStore::resetHandle(); // the last store of the copy goes: nothing may be lost
    EXPECT_EQ(readRaw(QStringLiteral("open_with_last_app")), QStringLiteral("last words"));
    EXPECT_EQ(readRaw(QStringLiteral("destination_dir")), QStringLiteral("/out"));

    // Quitting the application writes what is pending before the event loop ends.
    SettingsStore store = await(SettingsStore::load());
    gate.closed = true;
    const int before = gate.writes;
    (void)store.saveLastOpenWithApp(QStringLiteral("at quit"));
    // The first save of this part is now held in the writer.
    ASSERT_TRUE(test::runUntil([&] { return gate.writes > before; }));
    (void)store.saveLibraryLastPath(QStringLiteral("/photos/at quit"));
    gate.closed = false;
    gate.open.release(1);
    // invokeMethod with a direct connection emits the signal in this thread without ending the
    // event loop. The reads that follow show both values on disk when it returns.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(readRaw(QStringLiteral("open_with_last_app")), QStringLiteral("at quit"));
    EXPECT_EQ(readRaw(QStringLiteral("library_last_path")), QStringLiteral("/photos/at quit"));
}

// When only a running save's coroutine still holds a copy, a quit still finishes that write. The
// save ends without error, and no further write happens.
TEST_F(SettingsStoreTest, AQuitWhileASaveHoldsTheOnlyCopyWritesItAndEndsCleanly)
{
    WriterGate gate;
    gate.closed = true;
    std::shared_ptr<test::detail::AwaitState<void>> saving;
    {
        SettingsStore store = await(SettingsStore::load());
        // Later loads read another file: nothing else knows of this copy.
        SettingsStore::setStoreFile(dir.file(QStringLiteral("elsewhere.ini")));
        saving = started(store.saveLastOpenWithApp(QStringLiteral("at quit")));
        ASSERT_TRUE(test::runUntil([&] { return gate.writes == 1; }));
    }
    // Only the save's coroutine holds the copy now: finishing the write lets it go.
    gate.closed = false;
    gate.open.release(1);
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_TRUE(saving->done);
    EXPECT_FALSE(saving->error);
    EXPECT_EQ(readRaw(QStringLiteral("open_with_last_app")), QStringLiteral("at quit"));
    // Exactly one write: the held one, with nothing written again at quit.
    EXPECT_EQ(gate.writes, 1);
}

// close finishes the held write and resumes the waiting caller. That caller's next save happens
// after close, so it only changes memory and writes nothing.
TEST_F(SettingsStoreTest, ACallerThatCloseResumesAndThatSavesAgainWritesNothing)
{
    WriterGate gate;
    gate.closed = true;
    SettingsStore store = await(SettingsStore::load());
    // The store is taken by value, so the coroutine holds its own view of the shared copy.
    auto savingTwice = [](SettingsStore s) -> QCoro::Task<> {
        co_await s.saveLastOpenWithApp(QStringLiteral("before close"));
        co_await s.saveLastOpenWithApp(QStringLiteral("after close"));
    };
    auto saving = started(savingTwice(store));
    ASSERT_TRUE(test::runUntil([&] { return gate.writes == 1; }));
    gate.closed = false;
    gate.open.release(1);
    store.close();
    // The second save completed inside close without waiting on any write.
    EXPECT_TRUE(saving->done) << "the second save only changed the copy";
    EXPECT_FALSE(saving->error);
    // Gives any stray write time to happen before the count is checked.
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(gate.writes, 1);
    EXPECT_EQ(store.lastOpenWithApp(), QStringLiteral("after close"));
    EXPECT_EQ(readRaw(QStringLiteral("open_with_last_app")), QStringLiteral("before close"));
}

// A FIFO, a socket, a link to a device, or a file over maxFileBytes is never parsed. It is moved
// aside under the next free .bad name, a note tells where, and the next save starts a new file.
TEST_F(SettingsStoreTest, OnlyASmallRegularFileIsReadAndAnythingElseIsSetAside)
{
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
        const char* note;
    };
    const Case cases[] = {
        {"fifo", [](const QString& f) { ASSERT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0600), 0); },
         "is not a regular file"},
        {"socket", [](const QString& f) { ASSERT_TRUE(test::makeSocketFile(f)); }, "is not a regular file"},
        {"link to a device", [](const QString& f) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), f)); },
         "is not a regular file"},
        {"over 1 MiB", [](const QString& f) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[quilra_zq]\nopen_with_last_app=Huge\nfiller=");
             // The header plus maxFileBytes bytes of filler goes over maxFileBytes by the header's
             // length.
             file.write(QByteArray(SettingsStore::maxFileBytes, 'x'));
         }, "is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.file(QStringLiteral("aside/%1/settings.ini").arg(QString::fromUtf8(c.what)));
        QDir().mkpath(QFileInfo(file).path());
        // A .bad already exists, so the file set aside here must take .bad.2, and the older one
        // must stay untouched.
        dir.write(QStringLiteral("aside/%1/settings.ini.bad").arg(QString::fromUtf8(c.what)), "an older one");
        c.make(file);
        SettingsStore::setStoreFile(file);
        QElapsedTimer clock;
        clock.start();
        SettingsStore store = await(SettingsStore::load());
        // Under one second: the FIFO was moved without being opened.
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_EQ(store.lastOpenWithApp(), std::nullopt);
        ASSERT_TRUE(store.loadNote());
        EXPECT_TRUE(store.loadNote()->contains(QLatin1String(c.note))) << store.loadNote()->toStdString();
        // The note names the new path followed by a space.
        EXPECT_TRUE(store.loadNote()->contains(file + QStringLiteral(".bad.2 "))) << store.loadNote()->toStdString();
        EXPECT_FALSE(QFileInfo::exists(file));
        // The link itself was moved, not the file at its end, so nothing is left at the path.
        EXPECT_FALSE(QFileInfo(file).isSymLink());
        EXPECT_EQ(contentOf(file + QStringLiteral(".bad")), "an older one") << "kept";
        // exists follows links. isSymLink also accepts a moved link whose end cannot be found.
        EXPECT_TRUE(QFileInfo(file + QStringLiteral(".bad.2")).exists() || QFileInfo(file + QStringLiteral(".bad.2")).isSymLink());

        // The next save starts a fresh file.
        await(store.saveLastOpenWithApp(QStringLiteral("Fresh")));
        SettingsStore::resetHandle();
        const SettingsStore fresh = await(SettingsStore::load());
        EXPECT_EQ(fresh.lastOpenWithApp(), QStringLiteral("Fresh"));
        EXPECT_EQ(fresh.loadNote(), std::nullopt);
    }
}

// Every file set aside is kept under its own name: .bad first, then .bad.2, .bad.3 and .bad.4,
// with no .bad.1. None is overwritten.
TEST_F(SettingsStoreTest, FilesSetAsideAgainAndAgainAreAllKept)
{
    const QString file = dir.file(QStringLiteral("again/settings.ini"));
    QDir().mkpath(QFileInfo(file).path());
    const QStringList names{file + QStringLiteral(".bad"), file + QStringLiteral(".bad.2"), file + QStringLiteral(".bad.3"),
                            file + QStringLiteral(".bad.4")};
    SettingsStore::setStoreFile(file);
    for (int run = 0; run < names.size(); ++run) {
        SCOPED_TRACE(run);
        QFile huge(file);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // The run number at the start shows which run each file set aside came from.
        huge.write(QByteArray::number(run) + "\n" + QByteArray(SettingsStore::maxFileBytes, 'x'));
        huge.close();
        // Each run needs a fresh load, since only a load sets a file aside.
        SettingsStore::resetHandle();
        const SettingsStore store = await(SettingsStore::load());
        ASSERT_TRUE(store.loadNote());
        // The note names the path just used, followed by " and".
        EXPECT_TRUE(store.loadNote()->contains(names[run] + QStringLiteral(" and"))) << store.loadNote()->toStdString();
    }
    for (int run = 0; run < names.size(); ++run)
        EXPECT_TRUE(contentOf(names[run]).startsWith(QByteArray::number(run) + "\n")) << names[run].toStdString();
}

// A link whose end is, or can become, a regular file is kept as it is. The store reads the end
// file and writes to it. The link stays in place and nothing is set aside.
TEST_F(SettingsStoreTest, ALinkIsReadAndWrittenThroughWhenAFileCanBeAtItsEnd)
{
    struct Case {
        const char* what;
        // Makes `link` and returns the path at its end.
        std::function<QString(const QString& folder, const QString& link)> make;
        const char* before; // the file at the end before the load; none: no file there
    };
    const auto symlink = [](const QString& target, const QString& link) {
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    };
    const Case cases[] = {
        {"a link to a regular file",
         [&](const QString& folder, const QString& link) {
             const QString target = folder + QStringLiteral("/dotfiles/settings.ini");
             QDir().mkpath(QFileInfo(target).path());
             QFile file(target);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[quilra_zq]\nopen_with_last_app=Before\n");
             symlink(target, link);
             return target;
         },
         "Before"},
        {"a dangling link into a folder that can be written",
         [&](const QString& folder, const QString& link) {
             const QString target = folder + QStringLiteral("/dotfiles/settings.ini");
             QDir().mkpath(QFileInfo(target).path());
             symlink(target, link);
             return target;
         },
         nullptr},
        {"relative links, one to the next, ending at no file",
         [&](const QString& folder, const QString& link) {
             QDir().mkpath(folder + QStringLiteral("/dotfiles"));
             symlink(QStringLiteral("dotfiles/next.ini"), link);
             // Relative targets resolve from each link's own folder: folder/settings.ini leads to
             // folder/dotfiles/next.ini, and that leads to folder/dotfiles/settings.ini, which
             // does not exist yet.
             symlink(QStringLiteral("settings.ini"), folder + QStringLiteral("/dotfiles/next.ini"));
             return folder + QStringLiteral("/dotfiles/settings.ini");
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.mkdir(QStringLiteral("links/%1").arg(QString::fromUtf8(c.what)));
        const QString link = folder + QStringLiteral("/settings.ini");
        const QString end = c.make(folder, link);
        // The target is recorded before the load, so a change made to the link can be seen
        // afterwards.
        const QString linkTarget = QFileInfo(link).symLinkTarget();
        SettingsStore::setStoreFile(link);
        {
            SettingsStore store = await(SettingsStore::load());
            EXPECT_EQ(store.loadNote(), std::nullopt);
            EXPECT_EQ(store.problem(), std::nullopt);
            EXPECT_TRUE(store.persistent());
            EXPECT_EQ(store.lastOpenWithApp(), c.before ? std::optional<QString>(QString::fromUtf8(c.before)) : std::nullopt);
            // For the two cases without a file, this save creates the file at the end of the
            // links.
            await(store.saveLastOpenWithApp(QStringLiteral("Through")));
        }
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the user's link stays";
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), linkTarget);
        // The value reached the end file as a regular file, not as a link swapped in its place.
        EXPECT_TRUE(QFileInfo(end).isFile() && !QFileInfo(end).isSymLink());
        EXPECT_EQ(QSettings(end, QSettings::IniFormat).value(QStringLiteral("quilra_zq/open_with_last_app")),
                  QStringLiteral("Through"));
        EXPECT_FALSE(QFileInfo::exists(link + QStringLiteral(".bad")) || QFileInfo(link + QStringLiteral(".bad")).isSymLink());
        SettingsStore::resetHandle();
        EXPECT_EQ(await(SettingsStore::load()).lastOpenWithApp(), QStringLiteral("Through"));
    }
}

// A link that cannot lead to a file is handled in one of two ways. Either the link is moved aside
// to .bad, and the store writes a fresh file, or it is left alone, and the store runs in memory
// with a problem set.
TEST_F(SettingsStoreTest, ALinkThatCannotLeadToAFileIsLeftAloneOrSetAside)
{
    struct Case {
        const char* what;
        std::function<void(const QString& folder, const QString& link)> make;
        // True: the link moves to .bad and the store stays persistent. False: nothing moves, and
        // the store reports a problem.
        bool setAside; // else left alone, and the store runs in memory
        const char* reason;
    };
    const auto symlink = [](const QString& target, const QString& link) {
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    };
    const Case cases[] = {
        {"a link into a missing folder",
         [&](const QString& folder, const QString& link) { symlink(folder + QStringLiteral("/gone/settings.ini"), link); },
         false, "which is missing and cannot be made"},
        {"a link through a regular file",
         [&](const QString& folder, const QString& link) {
             QFile file(folder + QStringLiteral("/plain"));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             // plain is a regular file, so plain/settings.ini can never be made.
             symlink(folder + QStringLiteral("/plain/settings.ini"), link);
         },
         false, "which is missing and cannot be made"},
        {"a link to a FIFO",
         [&](const QString& folder, const QString& link) {
             EXPECT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/fifo")).constData(), 0600), 0);
             symlink(folder + QStringLiteral("/fifo"), link);
         },
         true, "is not a regular file"},
        {"a link to a folder", [&](const QString& folder, const QString& link) { symlink(folder, link); }, false,
         "is a folder"},
        {"links in a loop",
         [&](const QString& folder, const QString& link) {
             symlink(folder + QStringLiteral("/other.ini"), link);
             symlink(link, folder + QStringLiteral("/other.ini"));
         },
         true, "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.mkdir(QStringLiteral("unlinked/%1").arg(QString::fromUtf8(c.what)));
        const QString link = folder + QStringLiteral("/settings.ini");
        c.make(folder, link);
        // The target is recorded before the load, to compare with the link, or the moved link,
        // afterwards.
        const QString target = QFileInfo(link).symLinkTarget();
        SettingsStore::setStoreFile(link);
        QElapsedTimer clock;
        clock.start();
        SettingsStore store = await(SettingsStore::load());
        EXPECT_LT(clock.elapsed(), 1000);
        const QString aside = link + QStringLiteral(".bad");
        if (c.setAside) {
            ASSERT_TRUE(store.loadNote());
            EXPECT_TRUE(store.loadNote()->contains(QLatin1String(c.reason))) << store.loadNote()->toStdString();
            EXPECT_TRUE(QFileInfo(aside).isSymLink()) << "the link itself is set aside";
            // The moved link keeps its target unchanged.
            EXPECT_EQ(QFileInfo(aside).symLinkTarget(), target);
            EXPECT_FALSE(QFileInfo(link).isSymLink());
            EXPECT_TRUE(store.persistent());
        } else {
            EXPECT_EQ(store.loadNote(), std::nullopt);
            EXPECT_FALSE(store.persistent());
            ASSERT_TRUE(store.problem());
            EXPECT_TRUE(store.problem()->reason.contains(QLatin1String(c.reason))) << store.problem()->reason.toStdString();
            // In the left-alone cases, the save succeeds but only changes memory.
            await(store.saveLastOpenWithApp(QStringLiteral("In memory")));
            EXPECT_EQ(store.lastOpenWithApp(), QStringLiteral("In memory"));
            EXPECT_TRUE(QFileInfo(link).isSymLink()) << "left alone";
            EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
            EXPECT_FALSE(QFileInfo(aside).isSymLink());
        }
        // Each case needs its own fresh load, since the store file changes.
        SettingsStore::resetHandle();
    }
}

// Every failed save throws and keeps its value in memory. The listener hears of the write problem
// once. Unlike a read problem, the store stays persistent.
TEST_F(SettingsStoreTest, AFailedWriteIsToldOnceAndTheValuesStayInMemory)
{
    WriterGate gate;
    gate.failing = true;
    SettingsStore store = await(SettingsStore::load());
    std::vector<SettingsProblem> told;
    store.setProblemListener([&](const SettingsProblem& p) { told.push_back(p); });
    // Unlike a read problem, no write problem exists before the first save fails, so nothing is
    // replayed to a new listener.
    EXPECT_TRUE(told.empty()) << "nothing to tell before a write fails";
    for (int i = 1; i <= 3; ++i) {
        EXPECT_THROW(await(store.saveCrop(cropAt(1.0 + i))), SettingsError);
        // The loop goes 2.0, 3.0, 4.0. Each failure leaves the value just saved in memory.
        EXPECT_EQ(store.crop().zoom, 1.0 + i);
    }
    store.flush();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], (SettingsProblem{SettingsProblem::Kind::write, QStringLiteral("disk full")}));
    EXPECT_EQ(settingsProblemNotice(told[0]), QStringLiteral("Settings can't be saved: disk full"));
    EXPECT_EQ(store.problem(), told[0]);
    EXPECT_TRUE(store.persistent());
    EXPECT_FALSE(QFile::exists(iniFile));
}

// close writes what is pending, then stops all writing for that copy. Later saves change memory
// and finish without writing, even when the last store of the copy goes. The next load then reads
// the file again.
TEST_F(SettingsStoreTest, CloseWritesWhatIsPendingAndNothingAfter)
{
    WriterGate gate;
    gate.closed = true;
    std::optional<SettingsStore> kept;
    {
        SettingsStore store = await(SettingsStore::load());
        (void)store.saveLastOpenWithApp(QStringLiteral("first"));
        ASSERT_TRUE(test::runUntil([&] { return gate.writes == 1; }));
        (void)store.saveLibraryLastPath(QStringLiteral("/photos/last"));
        gate.closed = false;
        gate.open.release(1);
        store.close();
        // close waited for the held write and the queued one, so both are on disk when it returns.
        EXPECT_EQ(readRaw(QStringLiteral("open_with_last_app")), QStringLiteral("first"));
        EXPECT_EQ(readRaw(QStringLiteral("library_last_path")), QStringLiteral("/photos/last"));

        const int written = gate.writes;
        await(store.saveDestinationDir(QStringLiteral("/after")));
        EXPECT_EQ(store.destinationDir(), QStringLiteral("/after")) << "the copy still takes changes";
        // kept becomes the last holder of the closed copy once this block ends.
        kept.emplace(store);
        EXPECT_EQ(gate.writes, written);
    }
    const int written = gate.writes;
    kept.reset(); // the last store of the closed copy
    EXPECT_EQ(gate.writes, written) << "nothing is written after close";
    // The value saved after close never reached the file.
    EXPECT_EQ(readRaw(QStringLiteral("destination_dir")), QVariant());
    // The load reads the file anew rather than returning the closed copy.
    EXPECT_EQ(await(SettingsStore::load()).libraryLastPath(), QStringLiteral("/photos/last")) << "read anew";
}

namespace {

// A store copy that outlives the application of the program below, as one held by a
// coroutine that never ended would.
std::optional<SettingsStore> outlivingStore;

// A program that edits its settings fast against a writer that takes 30 ms, or fails, then
// quits through its event loop as the application does on Ctrl+Q. Its status: 0 when all
// went well, 3 when anything tried to write after the application was gone, 4 when a failure
// was not told exactly once.
int quittingProgram()
{
    // The file path and the write mode come from the environment the test sets.
    const QString file = qEnvironmentVariable("QUILRA_QUIT_SETTINGS");
    const bool failing = qEnvironmentVariable("QUILRA_QUIT_WRITES") == QLatin1String("failing");
    int told = 0;
    {
        int argc = 1;
        char name[] = "settings-quit";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        SettingsStore::setStoreFile(file);
        SettingsStore::setWriterHook([failing](const QString&) {
            // A write after the application is destroyed ends the process at once with status 3.
            if (!QCoreApplication::instance())
                ::_exit(3);
            QThread::msleep(30);
            if (failing)
                throw SettingsError("disk full");
        });
        auto loading = []() -> QCoro::Task<std::optional<SettingsStore>> { co_return co_await SettingsStore::load(); };
        SettingsStore store = *QCoro::waitFor(loading());
        store.setProblemListener([&told](const SettingsProblem&) { ++told; });
        int step = 0;
        QTimer drag;
        // Saves come every 3 ms while each write takes 30 ms, so saves pile up behind a running
        // write. Step 50 saves zoom 1.0 + 50 / 50.0, which is 2.0, then asks the event loop to
        // quit.
        QObject::connect(&drag, &QTimer::timeout, &app, [&] {
            ++step;
            (void)store.saveCrop(cropAt(1.0 + step / 50.0));
            if (step == 50)
                QCoreApplication::quit();
        });
        drag.start(3);
        app.exec();
        // The copy outlives the application, whose destructor runs when this block ends.
        outlivingStore.emplace(store);
    }
    // Because && binds tighter than ?:, status 4 means failing writes with the listener called
    // some number of times other than one.
    return failing && told != 1 ? 4 : 0;
}

const bool quittingProgramRegistered = test::registerChildProgram("settings-quit", &quittingProgram);

} // namespace

// Both modes must exit normally with status 0. With slow writes, the file holds the drag's last
// zoom. With failing writes, no file exists.
TEST_F(SettingsStoreTest, AQuitEndsCleanlyAndLeavesTheLastValueOnDiskOrNothingWhenWritesFail)
{
    ASSERT_TRUE(quittingProgramRegistered);
    for (const char* writes : {"slow", "failing"}) {
        SCOPED_TRACE(writes);
        const QString file = dir.file(QStringLiteral("quit/%1/settings.ini").arg(QString::fromLatin1(writes)));
        QProcessEnvironment env;
        env.insert(QStringLiteral("QUILRA_QUIT_SETTINGS"), file);
        env.insert(QStringLiteral("QUILRA_QUIT_WRITES"), QString::fromLatin1(writes));
        const test::ChildOutcome outcome = test::runChildProgram("settings-quit", env);
        ASSERT_TRUE(outcome.finished) << "the program hung";
        EXPECT_EQ(outcome.status, QProcess::NormalExit);
        EXPECT_EQ(outcome.code, 0);
        if (QLatin1String(writes) == QLatin1String("slow")) {
            // This process reads the child's file through a fresh load, since the store file has
            // changed.
            SettingsStore::setStoreFile(file);
            EXPECT_EQ(await(SettingsStore::load()).crop().zoom, 2.0) << "the drag's last value";
        } else {
            EXPECT_FALSE(QFileInfo::exists(file));
        }
    }
}
