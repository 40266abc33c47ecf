/*
 * Exercises the controller's selection rules on a folder holding four images and one subfolder.
 * The tests cover plain and additive taps, selectOnly, how a file filter prunes the selection,
 * which paths and start index go to the editor, and the remembered edit-with app. Each test opens
 * the folder in SetUp and drives the controller directly, without a screen.
 */
#include "library_test_fixture.h"

using namespace quilra;
using quilra::test::await;

namespace {

class LibrarySelection : public quilra::test::LibraryControllerTest {
protected:
    void SetUp() override
    {
        LibraryControllerTest::SetUp();
        folder = root.mkdir(QStringLiteral("sel"));
        for (const char* name : {"a.jpg", "b.jpg", "c.png", "d.NEF"})
            photo(QStringLiteral("sel/") + QString::fromUtf8(name));
        root.mkdir(QStringLiteral("sel/sub"));
        make();
        open(folder);
    }

    GalleryEntry image(const QString& name) const
    {
        // The entry is built by hand with the same path that the listing gives the image, so
        // selecting it matches the listed file.
        return GalleryEntry{folder + QStringLiteral("/") + name, name, GalleryEntryKind::image, {}, {}, {}};
    }
    QString path(const QString& name) const { return folder + QStringLiteral("/") + name; }

    QString folder;
};

} // namespace

TEST_F(LibrarySelection, PlainAndAdditiveTapsFollowTheRules)
{
    LibraryController& c = *controller;
    const int before = notifications;
    // Folders are ignored by every selection call. The selection stays empty and no change
    // notification is sent.
    c.toggleSelect(c.folders().first(), false);
    c.toggleSelect(c.folders().first(), true);
    c.selectOnly(c.folders().first());
    EXPECT_TRUE(c.selection().isEmpty());
    EXPECT_EQ(notifications, before);

    // A plain tap replaces the selection, and a plain tap on the only selected image clears it.
    c.toggleSelect(image(QStringLiteral("b.jpg")), false);
    EXPECT_EQ(c.selection(), QStringList{path(QStringLiteral("b.jpg"))});
    c.toggleSelect(image(QStringLiteral("a.jpg")), false);
    EXPECT_EQ(c.selection(), QStringList{path(QStringLiteral("a.jpg"))});
    c.toggleSelect(image(QStringLiteral("a.jpg")), false);
    EXPECT_TRUE(c.selection().isEmpty());

    c.toggleSelect(image(QStringLiteral("c.png")), true);
    c.toggleSelect(image(QStringLiteral("a.jpg")), true);
    c.toggleSelect(image(QStringLiteral("d.NEF")), true);
    // Additive taps keep the order in which the images were tapped, not name order.
    EXPECT_EQ(c.selection(),
              (QStringList{path(QStringLiteral("c.png")), path(QStringLiteral("a.jpg")), path(QStringLiteral("d.NEF"))}));
    c.toggleSelect(image(QStringLiteral("a.jpg")), true);
    EXPECT_EQ(c.selection(), (QStringList{path(QStringLiteral("c.png")), path(QStringLiteral("d.NEF"))}));
    // A plain tap on one of several selected images keeps only that one.
    c.toggleSelect(image(QStringLiteral("d.NEF")), false);
    EXPECT_EQ(c.selection(), QStringList{path(QStringLiteral("d.NEF"))});
    c.selectOnly(image(QStringLiteral("b.jpg")));
    EXPECT_EQ(c.selection(), QStringList{path(QStringLiteral("b.jpg"))});
    // Each of the nine calls after the folder taps notifies once: three plain taps, four additive
    // taps, one plain tap and one selectOnly.
    EXPECT_EQ(notifications, before + 9);
}

TEST_F(LibrarySelection, AFilterDropsHiddenPathsForGood)
{
    LibraryController& c = *controller;
    c.toggleSelect(image(QStringLiteral("a.jpg")), true);
    c.toggleSelect(image(QStringLiteral("c.png")), true);
    c.toggleSelect(image(QStringLiteral("b.jpg")), true);
    // Filtering to PNG drops a.jpg and b.jpg from the selection, and returning to all types does
    // not bring them back.
    c.setFileFilter(GalleryFileFilter::png);
    EXPECT_EQ(c.selection(), QStringList{path(QStringLiteral("c.png"))});
    c.setFileFilter(GalleryFileFilter::all);
    EXPECT_EQ(c.selection(), QStringList{path(QStringLiteral("c.png"))});
}

TEST_F(LibrarySelection, PathsForTheEditor)
{
    LibraryController& c = *controller;
    const QStringList all{path(QStringLiteral("a.jpg")), path(QStringLiteral("b.jpg")), path(QStringLiteral("c.png")),
                          path(QStringLiteral("d.NEF"))};
    struct Case {
        QStringList selectInOrder;
        std::optional<QString> preferred;
        QStringList paths;
    };
    const Case cases[] = {
        {{QStringLiteral("b.jpg"), QStringLiteral("a.jpg")},
         path(QStringLiteral("a.jpg")),
         {path(QStringLiteral("a.jpg")), path(QStringLiteral("b.jpg"))}},
        {{QStringLiteral("b.jpg"), QStringLiteral("a.jpg")},
         path(QStringLiteral("b.jpg")),
         {path(QStringLiteral("b.jpg")), path(QStringLiteral("a.jpg"))}},
        {{QStringLiteral("b.jpg"), QStringLiteral("a.jpg")},
         path(QStringLiteral("c.png")),
         {path(QStringLiteral("b.jpg")), path(QStringLiteral("a.jpg"))}},
        {{QStringLiteral("b.jpg"), QStringLiteral("a.jpg")},
         std::nullopt,
         {path(QStringLiteral("b.jpg")), path(QStringLiteral("a.jpg"))}},
        {{},
         path(QStringLiteral("c.png")),
         {path(QStringLiteral("c.png")), path(QStringLiteral("a.jpg")), path(QStringLiteral("b.jpg")),
          path(QStringLiteral("d.NEF"))}},
        {{}, std::nullopt, all},
        {{}, path(QStringLiteral("elsewhere.jpg")), all},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.preferred.value_or(QStringLiteral("<none>")).toStdString());
        // selectOnly followed by an additive toggle of the same image empties the selection that
        // the previous case left.
        c.selectOnly(image(QStringLiteral("a.jpg")));
        c.toggleSelect(image(QStringLiteral("a.jpg")), true);
        for (const QString& name : k.selectInOrder)
            c.toggleSelect(image(name), true);
        // A preferred path that is selected moves to the front, ahead of the tap order. One that
        // is not selected, or no path at all, leaves the selection order unchanged. With nothing
        // selected, all visible images are returned with the preferred one first, unless it is not
        // in the folder.
        const QStringList paths = c.pathsForEditor(k.preferred);
        EXPECT_EQ(paths, k.paths);
        // The preferred path is either first or absent, so the start index is 0 in every case.
        EXPECT_EQ(LibraryController::startIndexForPaths(paths, k.preferred), 0);
    }
    // c.png is third in name order, so it gives index 2. An unknown path, or an empty list, falls
    // back to 0.
    EXPECT_EQ(LibraryController::startIndexForPaths(all, path(QStringLiteral("c.png"))), 2);
    EXPECT_EQ(LibraryController::startIndexForPaths(all, path(QStringLiteral("x.png"))), 0);
    EXPECT_EQ(LibraryController::startIndexForPaths({}, std::nullopt), 0);
}

TEST_F(LibrarySelection, RemembersTheLastEditWithApp)
{
    LibraryController& c = *controller;
    await(c.setLastOpenWithApp(QStringLiteral("GIMP")));
    EXPECT_EQ(c.lastOpenWithApp(), QStringLiteral("GIMP"));
    // Setting an empty string clears the remembered app.
    await(c.setLastOpenWithApp(QStringLiteral("")));
    EXPECT_EQ(c.lastOpenWithApp(), std::nullopt);
}
