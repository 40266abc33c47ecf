#include "library_test_fixture.h"

using namespace quilra;
using quilra::test::await;

namespace {

class LibrarySelection : public quilra::test::LibraryControllerTest {
protected:
    void SetUp() override
    {
        LibraryControllerTest::SetUp();
        folder = root.mkdir("sel");
        for (const char* name : {"a.jpg", "b.jpg", "c.png", "d.NEF"})
            photo(QString("sel/") + name);
        root.mkdir("sel/sub");
        make();
        open(folder);
    }

    GalleryEntry image(const QString& name) const
    {
        return GalleryEntry{folder + "/" + name, name, GalleryEntryKind::image, {}, {}, {}};
    }
    QString path(const QString& name) const { return folder + "/" + name; }

    QString folder;
};

} // namespace

TEST_F(LibrarySelection, PlainAndAdditiveTapsFollowTheRules)
{
    LibraryController& c = *controller;
    const int before = notifications;
    c.toggleSelect(c.folders().first(), false);
    c.toggleSelect(c.folders().first(), true);
    c.selectOnly(c.folders().first());
    EXPECT_TRUE(c.selection().isEmpty());
    EXPECT_EQ(notifications, before);

    c.toggleSelect(image("b.jpg"), false);
    EXPECT_EQ(c.selection(), QStringList{path("b.jpg")});
    c.toggleSelect(image("a.jpg"), false);
    EXPECT_EQ(c.selection(), QStringList{path("a.jpg")});
    c.toggleSelect(image("a.jpg"), false);
    EXPECT_TRUE(c.selection().isEmpty());

    c.toggleSelect(image("c.png"), true);
    c.toggleSelect(image("a.jpg"), true);
    c.toggleSelect(image("d.NEF"), true);
    EXPECT_EQ(c.selection(), (QStringList{path("c.png"), path("a.jpg"), path("d.NEF")}));
    c.toggleSelect(image("a.jpg"), true);
    EXPECT_EQ(c.selection(), (QStringList{path("c.png"), path("d.NEF")}));
    // A plain tap on one of several selected images keeps only that one.
    c.toggleSelect(image("d.NEF"), false);
    EXPECT_EQ(c.selection(), QStringList{path("d.NEF")});
    c.selectOnly(image("b.jpg"));
    EXPECT_EQ(c.selection(), QStringList{path("b.jpg")});
    EXPECT_EQ(notifications, before + 9);
}

TEST_F(LibrarySelection, AFilterDropsHiddenPathsForGood)
{
    LibraryController& c = *controller;
    c.toggleSelect(image("a.jpg"), true);
    c.toggleSelect(image("c.png"), true);
    c.toggleSelect(image("b.jpg"), true);
    c.setFileFilter(GalleryFileFilter::png);
    EXPECT_EQ(c.selection(), QStringList{path("c.png")});
    c.setFileFilter(GalleryFileFilter::all);
    EXPECT_EQ(c.selection(), QStringList{path("c.png")});
}

TEST_F(LibrarySelection, PathsForTheEditor)
{
    LibraryController& c = *controller;
    const QStringList all{path("a.jpg"), path("b.jpg"), path("c.png"), path("d.NEF")};
    struct Case {
        QStringList selectInOrder;
        std::optional<QString> preferred;
        QStringList paths;
    };
    const Case cases[] = {
        {{"b.jpg", "a.jpg"}, path("a.jpg"), {path("a.jpg"), path("b.jpg")}},
        {{"b.jpg", "a.jpg"}, path("b.jpg"), {path("b.jpg"), path("a.jpg")}},
        {{"b.jpg", "a.jpg"}, path("c.png"), {path("b.jpg"), path("a.jpg")}},
        {{"b.jpg", "a.jpg"}, std::nullopt, {path("b.jpg"), path("a.jpg")}},
        {{}, path("c.png"), {path("c.png"), path("a.jpg"), path("b.jpg"), path("d.NEF")}},
        {{}, std::nullopt, all},
        {{}, path("elsewhere.jpg"), all},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.preferred.value_or("<none>").toStdString());
        c.selectOnly(image("a.jpg"));
        c.toggleSelect(image("a.jpg"), true);
        for (const QString& name : k.selectInOrder)
            c.toggleSelect(image(name), true);
        const QStringList paths = c.pathsForEditor(k.preferred);
        EXPECT_EQ(paths, k.paths);
        EXPECT_EQ(LibraryController::startIndexForPaths(paths, k.preferred), 0);
    }
    EXPECT_EQ(LibraryController::startIndexForPaths(all, path("c.png")), 2);
    EXPECT_EQ(LibraryController::startIndexForPaths(all, path("x.png")), 0);
    EXPECT_EQ(LibraryController::startIndexForPaths({}, std::nullopt), 0);
}

TEST_F(LibrarySelection, RemembersTheLastEditWithApp)
{
    LibraryController& c = *controller;
    await(c.setLastOpenWithApp("GIMP"));
    EXPECT_EQ(c.lastOpenWithApp(), "GIMP");
    await(c.setLastOpenWithApp(""));
    EXPECT_EQ(c.lastOpenWithApp(), std::nullopt);
}
