/*
 * Tests the watermark store, which keeps up to twelve logo entries in a JSON index beside the logo
 * files in a library folder under the overridden support directory. Each test works in a fresh
 * temporary directory, with helpers that write or read the index and list the logo files, so
 * results of the store's asynchronous list, add, rename, delete and resolve calls can be checked
 * on disk through await. The tests cover the rules for reading the index, the limit, whole
 * replacement of the index, choice of extension and name, confinement of resolved paths, one-time
 * migration of legacy logos from the folder above, and serial execution of overlapping calls.
 */
#include "data/watermark_store.h"
#include "platform/desktop/standard_dirs.h"
#include "platform/fs/file_read.h"
#include "platform/fs/file_write.h"

#include "data/qt_printers.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "support/override_scope.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace quilra;
using Entry = WatermarkLibraryEntry;

namespace {

class WatermarkStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // All three folders sit in the temp dir; the store's paths used below are all under support.
    FixedStandardDirs dirs{dir.file(QStringLiteral("support")), dir.file(QStringLiteral("documents")),
                           dir.file(QStringLiteral("downloads"))};
    // Declared before store, so the override is in place when the store is built and still in
    // place when it is destroyed.
    test::OverrideScope<const StandardDirs*> installed{&StandardDirs::setOverride, &dirs};
    WatermarkStore store;

    QString root() const { return dir.file(QStringLiteral("support/watermarks")); }
    QString library() const { return root() + QStringLiteral("/library"); }
    QString indexPath() const { return library() + QStringLiteral("/library.json"); }
    QString inRoot(const QString& name) const { return root() + QStringLiteral("/") + name; }
    QString inLibrary(const QString& name) const { return library() + QStringLiteral("/") + name; }

    void writeIndex(const QByteArray& text) const
    {
        dir.write(QStringLiteral("support/watermarks/library/library.json"), text);
    }
    QByteArray index() const { return QFile::exists(indexPath()) ? readWholeFile(indexPath()) : QByteArray("<none>"); }
    // Every file of the library folder but the index, sorted.
    QStringList logoFiles() const
    {
        // Hidden and system files are listed too, so a leftover temporary file beside the index
        // would show up.
        QStringList names = QDir(library()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        names.removeAll(QStringLiteral("library.json"));
        return names;
    }
    // An index of `count` entries e0, e1, ... with their logo files.
    void seed(int count) const
    {
        // Entries e0 to e(count-1) get name "Logo eN", createdAtMs 1000 + N and a logo file
        // holding "logo eN"; for count 2 that is e0 at 1000 and e1 at 1001.
        QByteArray text = "{\"entries\":[";
        for (int i = 0; i < count; ++i) {
            const QByteArray id = "e" + QByteArray::number(i);
            text += QByteArray(i ? "," : "") + "{\"id\":\"" + id + "\",\"name\":\"Logo " + id + "\",\"fileName\":\"" + id +
                    ".png\",\"createdAtMs\":" + QByteArray::number(1000 + i) + "}";
            dir.write(QStringLiteral("support/watermarks/library/") + QString::fromUtf8(id) + QStringLiteral(".png"),
                      "logo " + id);
        }
        writeIndex(text + "]}");
    }
};

Entry entry(const char* id, const char* name, const char* fileName, std::int64_t createdAtMs)
{
    // Builds an entry in field order id, name, fileName, createdAtMs for comparison with list
    // results.
    return Entry{QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(fileName), createdAtMs};
}

} // namespace

TEST_F(WatermarkStoreTest, ReadsTheIndexByItsRulesAndNeverChangesIt)
{
    // Raw index text and the entries a fresh store should list from it.
    struct Case {
        const char* index;
        QList<Entry> expected;
    };
    // Defaults seen in the rows: name "Watermark" and createdAtMs 0; 12.9 becomes 12 and -3.7
    // becomes -3, so fractions truncate toward zero. Library.json is kept while library.json is
    // dropped, so the index-name check is case-sensitive.
    const Case cases[] = {
        {R"({"entries":[{"id":"a","name":"Logo","fileName":"a.png","createdAtMs":5},{"id":"b","name":"Two","fileName":"b.jpg","createdAtMs":6}]})",
         {entry("a", "Logo", "a.png", 5), entry("b", "Two", "b.jpg", 6)}},
        // Missing and null keys take their defaults; fractions are cut; entries without id or
        // file name and elements that are no objects are dropped.
        {R"({"entries":[{"id":"a","fileName":"a.png"},{"id":"b","name":null,"fileName":"b.png","createdAtMs":12.9},)"
         R"({"id":"c","fileName":"c.png","createdAtMs":-3.7},{"id":"d","name":"No file"},{"name":"No id","fileName":"x.png"},)"
         R"({"id":"","fileName":"e.png"},3,"text",null,[]]})",
         {entry("a", "Watermark", "a.png", 0), entry("b", "Watermark", "b.png", 12), entry("c", "Watermark", "c.png", -3)}},
        // File names that would leave the library folder, or hide in it, are dropped.
        {R"({"entries":[{"id":"p","fileName":"../x.png"},{"id":"q","fileName":"/home/user/.bashrc"},{"id":"r","fileName":"a/b.png"},)"
         R"({"id":"s","fileName":".."},{"id":"t","fileName":"."},{"id":"u","fileName":".hidden.png"},{"id":"ok","fileName":"ok.png"}]})",
         {entry("ok", "Watermark", "ok.png", 0)}},
        // The index is never a logo, and a logo file belongs to its first entry only.
        {R"({"entries":[{"id":"i","fileName":"library.json"},{"id":"a","fileName":"a.png"},{"id":"b","fileName":"a.png"},)"
         R"({"id":"c","fileName":"Library.json"}]})",
         {entry("a", "Watermark", "a.png", 0), entry("c", "Watermark", "Library.json", 0)}},
        // A value of the wrong type anywhere empties the library.
        {R"({"entries":[{"id":"a","fileName":"a.png"},{"id":"b","name":7,"fileName":"b.png"}]})", {}},
        {R"({"entries":[{"id":"a","fileName":"a.png","createdAtMs":"5"}]})", {}},
        {R"({"entries":[{"id":true,"fileName":"a.png"}]})", {}},
        // Not an index at all.
        {R"({"entries":[{"id":"a","fileName":"a.png"})", {}},
        {"\xff\xfe garbage", {}},
        {R"([{"id":"a","fileName":"a.png"}])", {}},
        {R"({"entries":{"id":"a","fileName":"a.png"}})", {}},
        {R"({})", {}},
        {"", {}},
    };
    // A new store per case, since a store loads only once; comparing index() afterwards shows
    // reading left the file byte for byte as written, rejected input included.
    for (const Case& c : cases) {
        writeIndex(c.index);
        WatermarkStore fresh;
        EXPECT_EQ(test::await(fresh.list()), c.expected) << c.index;
        EXPECT_EQ(index(), QByteArray(c.index)) << c.index;
    }
}

TEST_F(WatermarkStoreTest, AnIndexOfMoreThanTwelveEntriesLoadsTheFirstTwelve)
{
    // Twenty entries on disk; only e0 to e11 load, which already fills the library, so adding a
    // thirteenth throws.
    seed(20);
    const QList<Entry> entries = test::await(store.list());
    ASSERT_EQ(entries.size(), 12);
    EXPECT_EQ(entries.first().id, QStringLiteral("e0"));
    EXPECT_EQ(entries.last().id, QStringLiteral("e11"));
    EXPECT_THROW(test::await(store.addFromBytes("PNG", QStringLiteral(".png"), QStringLiteral("Thirteenth"))),
                 WatermarkLibraryFullError);
}

TEST_F(WatermarkStoreTest, DeletingAnEntryNeverTakesTheIndexOrAnotherEntrysLogo)
{
    dir.write(QStringLiteral("support/watermarks/library/a.png"), "logo a");
    // Loading drops twin, which repeats a.png, and self, which names the index, so deleting those
    // ids can remove neither a's logo nor the index.
    writeIndex(R"({"entries":[{"id":"a","fileName":"a.png"},{"id":"twin","fileName":"a.png"},)"
               R"({"id":"self","fileName":"library.json"}]})");
    for (const char* id : {"twin", "self"})
        test::await(store.delete_(QString::fromUtf8(id)));
    EXPECT_EQ(test::await(store.list()), QList<Entry>{entry("a", "Watermark", "a.png", 0)});
    EXPECT_EQ(readWholeFile(inLibrary(QStringLiteral("a.png"))), "logo a");
    EXPECT_TRUE(QFileInfo::exists(indexPath()));
}

TEST_F(WatermarkStoreTest, MissingIndexIsAnEmptyLibraryAndNothingIsWrittenByLoading)
{
    // No index and no root folder: the list is empty and loading creates nothing.
    EXPECT_TRUE(test::await(store.list()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root()));
}

TEST_F(WatermarkStoreTest, SavesTheIndexCompactInAddingOrder)
{
    // Time bounds around both adds; each id must be the creation millisecond, an underscore and
    // one to eight hex digits.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const Entry first = test::await(store.addFromBytes("PNG1", QStringLiteral(".png"), QStringLiteral("Café ☕")));
    // No name given, so the source's base name Mark is used and its .webp extension kept.
    const Entry second = test::await(store.addFromFile(dir.write(QStringLiteral("in/Mark.webp"), "WEBP"), std::nullopt));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const QRegularExpression idForm(QStringLiteral("^(\\d+)_[0-9a-f]{1,8}$"));
    for (const Entry& e : {first, second}) {
        const auto match = idForm.match(e.id);
        ASSERT_TRUE(match.hasMatch()) << e.id.toStdString();
        EXPECT_GE(match.captured(1).toLongLong(), before);
        EXPECT_LE(match.captured(1).toLongLong(), after);
        EXPECT_GE(e.createdAtMs, before);
        EXPECT_LE(e.createdAtMs, after);
    }
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.fileName, first.id + QStringLiteral(".png"));
    EXPECT_EQ(second.fileName, second.id + QStringLiteral(".webp"));
    EXPECT_EQ(second.name, QStringLiteral("Mark"));

    // Compact JSON, keys ordered id, name, fileName, createdAtMs, entries in adding order, with
    // the non-ASCII name written as raw UTF-8 bytes rather than escape sequences.
    const QByteArray expected = "{\"entries\":[{\"id\":\"" + first.id.toUtf8() + "\",\"name\":\"Caf\xc3\xa9 \xe2\x98\x95\",\"fileName\":\"" +
                                first.fileName.toUtf8() + "\",\"createdAtMs\":" + QByteArray::number(first.createdAtMs) +
                                "},{\"id\":\"" + second.id.toUtf8() + "\",\"name\":\"Mark\",\"fileName\":\"" + second.fileName.toUtf8() +
                                "\",\"createdAtMs\":" + QByteArray::number(second.createdAtMs) + "}]}";
    EXPECT_EQ(index(), expected);
    EXPECT_EQ(readWholeFile(inLibrary(first.fileName)), "PNG1");
    EXPECT_EQ(readWholeFile(inLibrary(second.fileName)), "WEBP");
    // No temporary file is left beside the index.
    EXPECT_EQ(logoFiles(), (QStringList{first.fileName, second.fileName}));

    // A new store reads back equal entries, so the saved form round-trips.
    WatermarkStore reloaded;
    EXPECT_EQ(test::await(reloaded.list()), (QList<Entry>{first, second}));
}

TEST_F(WatermarkStoreTest, ReplacesTheIndexWholeInsteadOfRewritingItInPlace)
{
    const Entry logo = test::await(store.addFromBytes("PNG", QStringLiteral(".png"), QStringLiteral("Old")));
    const QByteArray old = index();
    // A second name for the same file: an in-place rewrite would change what it reads.
    const QString link = dir.file(QStringLiteral("index-before-rename.json"));
    // A hard link to the index: an in-place rewrite would change what the link reads, while
    // replacing the index with a new file leaves the link on the old bytes.
    ASSERT_EQ(::link(QFile::encodeName(indexPath()).constData(), QFile::encodeName(link).constData()), 0);

    test::await(store.rename(logo.id, QStringLiteral("New")));

    EXPECT_EQ(readWholeFile(link), old);
    EXPECT_TRUE(index().contains("\"name\":\"New\""));
}

TEST_F(WatermarkStoreTest, AFailedSaveReachesTheCallerAndKeepsTheEntryInMemory)
{
    // A folder in the index's place makes the index write fail; the logo has already been copied,
    // and the entry stays in memory, so list shows it and its file exists.
    dir.mkdir(QStringLiteral("support/watermarks/library/library.json"));
    EXPECT_THROW(test::await(store.addFromBytes("PNG", QStringLiteral(".png"), QStringLiteral("Logo"))), FileWriteError);
    const QList<Entry> entries = test::await(store.list());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(logoFiles(), QStringList{entries[0].fileName});
}

TEST_F(WatermarkStoreTest, TheThirteenthLogoIsRefusedBeforeAnythingIsCopied)
{
    // Twelve entries fill the library; every add below must throw before copying or writing
    // anything.
    seed(12);
    const QByteArray before = index();
    const QStringList filesBefore = logoFiles();
    const QString source = dir.write(QStringLiteral("in/extra.png"), "PNG");

    try {
        test::await(store.addFromFile(source, QStringLiteral("Extra")));
        ADD_FAILURE() << "a thirteenth logo was accepted";
    } catch (const WatermarkLibraryFullError& e) {
        // The message carries the "Bad state: " prefix and the limit of 12.
        EXPECT_STREQ(e.what(), "Bad state: Watermark library is full (12 max)");
    }
    EXPECT_THROW(test::await(store.addFromBytes("PNG", QStringLiteral(".png"), QStringLiteral("Extra"))),
                 WatermarkLibraryFullError);
    // Shown like any other refusal of the present state.
    EXPECT_THROW(test::await(store.addFromBytes("PNG", QStringLiteral(".png"), QStringLiteral("Extra"))), StateError);

    // The count, the index bytes and the logo files are all unchanged.
    EXPECT_EQ(test::await(store.list()).size(), 12);
    EXPECT_EQ(index(), before);
    EXPECT_EQ(logoFiles(), filesBefore);
}

TEST_F(WatermarkStoreTest, ExtensionsOfCopiedFilesAndOfBytes)
{
    struct FromFile {
        const char* source;
        const char* extension;
        const char* name;
    };
    // From files: the source extension is lowercased, kept for png, jpeg, jpg and webp, and
    // otherwise or when absent becomes .png; the name is the base name without its last extension,
    // so a.b.Jpg gives a.b.
    const FromFile files[] = {
        {"Logo.PNG", ".png", "Logo"}, {"shot.JPEG", ".jpeg", "shot"}, {"a.b.Jpg", ".jpg", "a.b"},
        {"art.webp", ".webp", "art"}, {"scan.tiff", ".png", "scan"},  {"plain", ".png", "plain"},
    };
    for (const FromFile& f : files) {
        const QByteArray content = QByteArray("content of ") + f.source;
        const Entry e = test::await(
            store.addFromFile(dir.write(QStringLiteral("in/") + QString::fromUtf8(f.source), content)));
        EXPECT_EQ(e.fileName, e.id + QString::fromUtf8(f.extension)) << f.source;
        EXPECT_EQ(e.name, QString::fromUtf8(f.name)) << f.source;
        EXPECT_EQ(readWholeFile(inLibrary(e.fileName)), content) << f.source;
    }

    // From bytes the given extension is not lowercased: .JPG falls back to .png like .gif or an
    // empty one, while .webp and .jpeg are kept, and "png" without a dot also gives .png.
    const std::pair<const char*, const char*> bytes[] = {
        {".JPG", ".png"}, {".webp", ".webp"}, {".jpeg", ".jpeg"}, {"png", ".png"}, {"", ".png"}, {".gif", ".png"},
    };
    for (const auto& [given, kept] : bytes) {
        const Entry e = test::await(store.addFromBytes("BYTES", QString::fromUtf8(given), QStringLiteral("Logo")));
        EXPECT_EQ(e.fileName, e.id + QString::fromUtf8(kept)) << given;
        EXPECT_EQ(readWholeFile(inLibrary(e.fileName)), "BYTES") << given;
    }
}

TEST_F(WatermarkStoreTest, DefaultNamesAreNumberedByTheEntryCount)
{
    // A missing or blank name falls back to the source's base name or to "Watermark", and a given
    // name is trimmed; where a number is appended it equals the entry count after the add, as in
    // "Logo 2" for the second entry and "Watermark 6" for the sixth.
    EXPECT_EQ(test::await(store.addFromFile(dir.write(QStringLiteral("a/Logo.png"), "1"))).name, QStringLiteral("Logo"));
    EXPECT_EQ(test::await(store.addFromFile(dir.write(QStringLiteral("b/Logo.jpg"), "2"), QStringLiteral("  "))).name,
              QStringLiteral("Logo 2"));
    EXPECT_EQ(test::await(store.addFromBytes("3", QStringLiteral(".png"), QStringLiteral(""))).name,
              QStringLiteral("Watermark"));
    EXPECT_EQ(test::await(store.addFromBytes("4", QStringLiteral(".png"), QStringLiteral(" \t "))).name,
              QStringLiteral("Watermark 4"));
    EXPECT_EQ(test::await(store.addFromBytes("5", QStringLiteral(".png"), QStringLiteral("  Brand  "))).name,
              QStringLiteral("Brand"));
    // A file named only .png has no base name, so the fallback is "Watermark".
    EXPECT_EQ(test::await(store.addFromFile(dir.write(QStringLiteral("c/.png"), "6"))).name,
              QStringLiteral("Watermark 6"));
}

TEST_F(WatermarkStoreTest, RenameAndDeleteWriteOnlyWhenTheyChangeSomething)
{
    const Entry a = test::await(store.addFromBytes("A", QStringLiteral(".png"), QStringLiteral("A")));
    const Entry b = test::await(store.addFromBytes("B", QStringLiteral(".png"), QStringLiteral("B")));
    // From here on a written index shows up as a file again.
    ASSERT_TRUE(QFile::remove(indexPath()));

    // Renaming to a blank name and deleting an unknown id change nothing, so no index is written.
    test::await(store.rename(a.id, QStringLiteral("   ")));
    test::await(store.delete_(QStringLiteral("unknown")));
    EXPECT_FALSE(QFileInfo::exists(indexPath()));

    // Renaming an unknown id still writes the index.
    test::await(store.rename(QStringLiteral("unknown"), QStringLiteral("Name")));
    EXPECT_TRUE(QFileInfo::exists(indexPath()));

    // The new name is trimmed before it is stored.
    test::await(store.rename(a.id, QStringLiteral("  Renamed  ")));
    Entry renamed = a;
    renamed.name = QStringLiteral("Renamed");
    EXPECT_EQ(test::await(store.list()), (QList<Entry>{renamed, b}));

    test::await(store.delete_(a.id));
    EXPECT_EQ(test::await(store.list()), QList<Entry>{b});
    // Deleting an entry also removes its logo file.
    EXPECT_EQ(logoFiles(), QStringList{b.fileName});
    WatermarkStore reloaded;
    EXPECT_EQ(test::await(reloaded.list()), QList<Entry>{b});
}

TEST_F(WatermarkStoreTest, ResolvesOnlyRegularFilesInsideTheLibrary)
{
    const Entry logo = test::await(store.addFromBytes("PNG", QStringLiteral(".png"), QStringLiteral("Logo")));
    // The resolved path is the entry's file in the library, absolute even from a fresh store that
    // loads the index on demand.
    EXPECT_EQ(test::await(store.resolvePath(logo.id)), inLibrary(logo.fileName));
    EXPECT_TRUE(QFileInfo(*test::await(WatermarkStore().resolvePath(logo.id))).isAbsolute());
    EXPECT_EQ(test::await(store.resolvePath(QStringLiteral("unknown"))), std::nullopt);

    // The hostile index names a file the store didn't write, a symlink to a file outside the
    // library, a folder, a missing file and a path climbing out of the library; each resolves to
    // nullopt.
    const QString sentinel = dir.write(QStringLiteral("outside/secret.png"), "secret");
    dir.write(QStringLiteral("support/watermarks/library/bundled.png"), "PNG");
    dir.mkdir(QStringLiteral("support/watermarks/library/folder.png"));
    ASSERT_EQ(::symlink(QFile::encodeName(sentinel).constData(),
                        QFile::encodeName(inLibrary(QStringLiteral("link.png"))).constData()),
              0);
    writeIndex(R"({"entries":[{"id":"bundled","fileName":"bundled.png"},{"id":"link","fileName":"link.png"},)"
               R"({"id":"folder","fileName":"folder.png"},{"id":"gone","fileName":"gone.png"},)"
               R"({"id":"up","fileName":"../../../outside/secret.png"}]})");
    WatermarkStore hostile;
    for (const char* id : {"bundled", "link", "folder", "gone", "up"})
        EXPECT_EQ(test::await(hostile.resolvePath(QString::fromUtf8(id))), std::nullopt) << id;

    // Deleting such entries removes them from the index and leaves every other file alone.
    for (const char* id : {"link", "folder", "up"})
        test::await(hostile.delete_(QString::fromUtf8(id)));
    // Only bundled and gone stay listed, while the symlink, its target and the folder are
    // untouched.
    EXPECT_EQ(test::await(hostile.list()), (QList<Entry>{entry("bundled", "Watermark", "bundled.png", 0), entry("gone", "Watermark", "gone.png", 0)}));
    EXPECT_EQ(readWholeFile(sentinel), "secret");
    EXPECT_TRUE(QFileInfo(inLibrary(QStringLiteral("link.png"))).isSymLink());
    EXPECT_TRUE(QFileInfo(inLibrary(QStringLiteral("folder.png"))).isDir());

    // Once the logo file is removed, resolving gives nullopt.
    QFile::remove(inLibrary(logo.fileName));
    EXPECT_EQ(test::await(store.resolvePath(logo.id)), std::nullopt);
}

TEST_F(WatermarkStoreTest, MigratesLegacyLogosOnceAndRemovesEachOnlyAfterItsOwnAdd)
{
    // Legacy logos sit in the folder above the library and start with user_watermark in either
    // case; a folder with that prefix and an unrelated file are left alone.
    dir.write(QStringLiteral("support/watermarks/user_watermark.png"), "first");
    dir.write(QStringLiteral("support/watermarks/USER_WATERMARK_old.JPG"), "second");
    dir.mkdir(QStringLiteral("support/watermarks/user_watermark_folder"));
    dir.write(QStringLiteral("support/watermarks/other.png"), "other");

    const QList<Entry> entries = test::await(store.list());
    ASSERT_EQ(entries.size(), 2);
    // Both are named "My watermark"; the upper-case JPG one comes first, with its extension
    // lowercased to .jpg.
    EXPECT_EQ(entries[0].name, QStringLiteral("My watermark"));
    EXPECT_EQ(entries[1].name, QStringLiteral("My watermark"));
    EXPECT_EQ(readWholeFile(inLibrary(entries[0].fileName)), "second");
    EXPECT_TRUE(entries[0].fileName.endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(readWholeFile(inLibrary(entries[1].fileName)), "first");
    EXPECT_FALSE(QFileInfo::exists(inRoot(QStringLiteral("user_watermark.png"))));
    EXPECT_FALSE(QFileInfo::exists(inRoot(QStringLiteral("USER_WATERMARK_old.JPG"))));
    EXPECT_TRUE(QFileInfo::exists(inRoot(QStringLiteral("other.png"))));
    EXPECT_TRUE(QFileInfo(inRoot(QStringLiteral("user_watermark_folder"))).isDir());

    // Once per store: a legacy file that appears later waits for the next start.
    dir.write(QStringLiteral("support/watermarks/user_watermark_late.png"), "late");
    // ensureLoaded on an already loaded store does not scan again, so the late file stays where it
    // is.
    test::await(store.ensureLoaded());
    EXPECT_EQ(test::await(store.list()).size(), 2);
    EXPECT_TRUE(QFileInfo::exists(inRoot(QStringLiteral("user_watermark_late.png"))));
}

TEST_F(WatermarkStoreTest, ALegacyLogoWhoseRemovalFailedIsNotAddedAgain)
{
    dir.write(QStringLiteral("support/watermarks/user_watermark.png"), "legacy");
    ASSERT_EQ(test::await(store.list()).size(), 1);
    // Each start finds the same legacy file with the same contents; the new store adds nothing for
    // it but still removes it.
    for (int start = 0; start < 3; ++start) {
        // As if removing it had failed: the same file is still there at the next start.
        dir.write(QStringLiteral("support/watermarks/user_watermark.png"), "legacy");
        WatermarkStore restarted;
        const QList<Entry> entries = test::await(restarted.list());
        ASSERT_EQ(entries.size(), 1) << "start " << start;
        EXPECT_EQ(readWholeFile(inLibrary(entries[0].fileName)), "legacy");
        EXPECT_FALSE(QFileInfo::exists(inRoot(QStringLiteral("user_watermark.png")))) << "start " << start;
    }

    // Another legacy logo is still added.
    dir.write(QStringLiteral("support/watermarks/user_watermark_new.png"), "legacy, edited");
    // A legacy file with a different name and contents is added as a second entry.
    EXPECT_EQ(test::await(WatermarkStore().list()).size(), 2);
}

TEST_F(WatermarkStoreTest, ALegacyLogoThatCannotBeAddedStaysInPlace)
{
    // Eleven entries leave room for one legacy logo: a is migrated and removed, and b stays in
    // place with its content.
    seed(11);
    dir.write(QStringLiteral("support/watermarks/user_watermark_a.png"), "a");
    dir.write(QStringLiteral("support/watermarks/user_watermark_b.png"), "b");

    const QList<Entry> entries = test::await(store.list());
    ASSERT_EQ(entries.size(), 12);
    EXPECT_EQ(entries.last().name, QStringLiteral("My watermark"));
    EXPECT_EQ(readWholeFile(inLibrary(entries.last().fileName)), "a");
    EXPECT_FALSE(QFileInfo::exists(inRoot(QStringLiteral("user_watermark_a.png"))));
    EXPECT_EQ(readWholeFile(inRoot(QStringLiteral("user_watermark_b.png"))), "b");

    // The next start still has no room for it, and still keeps it.
    WatermarkStore restarted;
    // The restarted store still lists twelve and leaves b where it is.
    EXPECT_EQ(test::await(restarted.list()).size(), 12);
    EXPECT_EQ(readWholeFile(inRoot(QStringLiteral("user_watermark_b.png"))), "b");
}

TEST_F(WatermarkStoreTest, OperationsStartedTogetherRunOneAfterAnother)
{
    // Three calls issued without awaiting in between run in call order, so the list sees both adds
    // and the saved index keeps that order.
    auto first = store.addFromBytes("1", QStringLiteral(".png"), QStringLiteral("One"));
    auto second = store.addFromFile(dir.write(QStringLiteral("in/Two.png"), "2"));
    auto listed = store.list();
    const Entry one = test::await(std::move(first));
    const Entry two = test::await(std::move(second));
    EXPECT_EQ(test::await(std::move(listed)), (QList<Entry>{one, two}));
    WatermarkStore reloaded;
    EXPECT_EQ(test::await(reloaded.list()), (QList<Entry>{one, two}));
}

TEST_F(WatermarkStoreTest, OverlappingAddsNeverPassTheLimitTogether)
{
    seed(10);
    // Loads the seeded ten entries before the adds are issued.
    test::await(store.ensureLoaded());
    auto a = store.addFromBytes("a", QStringLiteral(".png"), QStringLiteral("A"));
    auto b = store.addFromFile(dir.write(QStringLiteral("in/b.png"), "b"), QStringLiteral("B"));
    auto c = store.addFromBytes("c", QStringLiteral(".png"), QStringLiteral("C"));
    EXPECT_EQ(test::await(std::move(a)).name, QStringLiteral("A"));
    EXPECT_EQ(test::await(std::move(b)).name, QStringLiteral("B"));
    EXPECT_THROW(test::await(std::move(c)), WatermarkLibraryFullError);
    // The first two adds fill the library and the third throws, and exactly twelve logo files show
    // that the refused add copied nothing.
    EXPECT_EQ(logoFiles().size(), 12);
    WatermarkStore reloaded;
    EXPECT_EQ(test::await(reloaded.list()).size(), 12);
}
