/*
 * Tests the "Edit with" flow of the library. The pure functions editWithChoices and editWithTexts
 * turn installed applications into the dialog's chips, hint and placeholder. EditWithTest drives
 * the dialog through LibraryImageActions on a gallery fixture whose command fake lists installed
 * applications, can hold that list back, and records each launch's arguments. The tests then check
 * the recorded call, the name remembered in the controller's lastOpenWithApp, and whether a
 * freshly built popup menu offers "Edit with <name>".
 */
#include "features/library/edit_with_dialog.h"
#include "features/library/library_image_actions.h"
#include "gallery_fixture.h"

#include <QLabel>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace quilra;
using namespace quilra::test;

namespace {

InstalledApplication app(const char* name)
{
    // The desktop file name is the lowercased name, so "Darktable" and "darktable" end up with the
    // same desktop file.
    return {QString::fromUtf8(name), QString::fromUtf8(name).toLower() + QStringLiteral(".desktop")};
}

TEST(EditWithTexts, ChoicesAreAtMostEightByName)
{
    // Eleven entries include a case-only duplicate and a blank name. The expected result has the
    // blank dropped and the duplicate collapsed, is sorted case-insensitively ("GIMP" before
    // "gThumb"), and is cut at eight, so Shotwell, the ninth, falls off.
    const QList<InstalledApplication> installed = {app("gThumb"), app("GIMP"), app("Darktable"), app("Eye of GNOME"),
                                                   app("Krita"), app("darktable"), app("Shotwell"), app("Inkscape"),
                                                   app("RawTherapee"), app("Firefox"), app(" ")};
    EXPECT_EQ(editWithChoices(installed),
              (QStringList{QStringLiteral("Darktable"), QStringLiteral("Eye of GNOME"), QStringLiteral("Firefox"),
                           QStringLiteral("GIMP"), QStringLiteral("gThumb"), QStringLiteral("Inkscape"),
                           QStringLiteral("Krita"), QStringLiteral("RawTherapee")}));
}

TEST(EditWithTexts, HintAndPlaceholderNameWhatIsInstalled)
{
    struct Case {
        QStringList choices;
        QString hint;
        QString placeholder;
    };
    // The hint names only the first choice and adds an ellipsis when more follow. The placeholder
    // is the first choice, or "App name" when there are no choices.
    const Case cases[] = {
        {{QStringLiteral("GIMP"), QStringLiteral("Krita")},
         QStringLiteral("Choose an external app (GIMP, \u2026), or type a name."), QStringLiteral("GIMP")},
        {{QStringLiteral("Krita")}, QStringLiteral("Choose an external app (Krita), or type a name."), QStringLiteral("Krita")},
        {{}, QStringLiteral("Type the name of an installed app."), QStringLiteral("App name")},
    };
    for (const Case& c : cases) {
        const EditWithTexts texts = editWithTexts(c.choices);
        EXPECT_EQ(texts.hint, c.hint);
        EXPECT_EQ(texts.placeholder, c.placeholder);
    }
}

class EditWithTest : public GalleryTest {
protected:
    // Every test starts with a single photo in an opened "shoot" folder. Krita is listed before
    // GIMP, so the chip order (GIMP first) shows that the choices are sorted.
    void SetUp() override
    {
        GalleryTest::SetUp();
        root.write(QStringLiteral("shoot/a.jpg"), QByteArray("jpeg"));
        start();
        open(root.file(QStringLiteral("shoot")));
        page = std::make_unique<QWidget>();
        page->resize(1000, 700);
        actions = new LibraryImageActions(*controller, [](std::optional<QString>) {}, page.get());
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        command.applications = {app("Krita"), app("GIMP")};
    }
    void TearDown() override
    {
        // The page goes first, taking the actions parented to it, and only then does the base
        // fixture tear down.
        page.reset();
        GalleryTest::TearDown();
    }
    const GalleryEntry& photo() { return controller->visible().at(0); }
    EditWithDialog* openDialog()
    {
        // The dialog is looked up as a child of the page and polled for up to three seconds until
        // it is visible. If it never appears, this returns nullptr.
        actions->carryOut(ImageMenuAction::openWith, photo(), false, controller->lastOpenWithApp());
        EditWithDialog* dialog = nullptr;
        runUntil(
            [&] {
                dialog = page->findChild<EditWithDialog*>();
                return dialog != nullptr && dialog->isVisible();
            },
            std::chrono::milliseconds(3000));
        return dialog;
    }
    bool menuOffers(const QString& text)
    {
        // The menu is rebuilt on each call with the current remembered name, so it reflects the
        // latest choice; the unique_ptr deletes it afterwards.
        std::unique_ptr<QMenu> menu(ImageMenu::buildPopup(page.get(), {photo().name, false, controller->lastOpenWithApp()}));
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return true;
        }
        return false;
    }

    std::unique_ptr<QWidget> page;
    LibraryImageActions* actions = nullptr;
};

TEST_F(EditWithTest, AChosenApplicationIsRememberedAndOfferedNextTime)
{
    // Nothing is remembered yet, so the menu has no "Edit with GIMP" entry.
    EXPECT_FALSE(menuOffers(QStringLiteral("Edit with GIMP")));
    EditWithDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit with"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("editWithHint"))->text(),
              QStringLiteral("Choose an external app (GIMP, \u2026), or type a name."));
    EXPECT_EQ(dialog->field()->placeholderText(), QStringLiteral("GIMP"));
    EXPECT_TRUE(dialog->field()->text().isEmpty());
    EXPECT_EQ(dialog->focusWidget(), dialog->field());
    auto* chip = dialog->findChild<QPushButton*>(QStringLiteral("editWithChip_0"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), QStringLiteral("GIMP"));
    QTest::mouseClick(chip, Qt::LeftButton);

    ASSERT_TRUE(runUntil([&] { return command.calls.size() == 1; }, std::chrono::milliseconds(3000)));
    // A launch is recorded as "-a", the application name and the photo's path.
    EXPECT_EQ(command.calls[0], (QStringList{QStringLiteral("-a"), QStringLiteral("GIMP"), photo().path}));
    EXPECT_EQ(controller->lastOpenWithApp(), QStringLiteral("GIMP"));
    EXPECT_TRUE(menuOffers(QStringLiteral("Edit with GIMP")));

    // The remembered name pre-fills the next dialog, and "Edit with GIMP" opens with it.
    EditWithDialog* next = openDialog();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->field()->text(), QStringLiteral("GIMP"));
    QTest::mouseClick(next->findChild<QPushButton*>(QStringLiteral("editWithCancel")), Qt::LeftButton);
    // openLast uses the remembered name, so its launch must match the first one exactly.
    actions->carryOut(ImageMenuAction::openLast, photo(), false, controller->lastOpenWithApp());
    ASSERT_TRUE(runUntil([&] { return command.calls.size() == 2; }, std::chrono::milliseconds(3000)));
    EXPECT_EQ(command.calls[1], command.calls[0]);
}

TEST_F(EditWithTest, TheDialogOpensAtOnceAndTheChipsFollowTheList)
{
    // Holding the list back makes the dialog open with no chips, which shows that it does not wait
    // for the list and that the field already takes input.
    command.applicationsHeld.start();
    EditWithDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("editWithChip_0")), nullptr);
    EXPECT_EQ(dialog->focusWidget(), dialog->field());
    QTest::keyClicks(dialog->field(), QStringLiteral("Dark"));

    command.applicationsHeld.finish();
    // After sorting, Krita is the second chip, so its appearance means the whole list has arrived.
    ASSERT_TRUE(runUntil([&] { return dialog->findChild<QPushButton*>(QStringLiteral("editWithChip_1")) != nullptr; }));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("editWithChip_1"))->text(), QStringLiteral("Krita"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("editWithHint"))->text(),
              QStringLiteral("Choose an external app (GIMP, \u2026), or type a name."));
    // What was typed meanwhile stays, and so does the focus.
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("Dark"));
    EXPECT_EQ(dialog->focusWidget(), dialog->field());
}

TEST_F(EditWithTest, ATypedNameIsTrimmedAndBlanksDoNothing)
{
    struct Case {
        QString typed;
        bool submitWithEnter;
        QStringList call; // empty: nothing runs, nothing is stored
    };
    // The two blank inputs go through different submits, the Open button and Enter, and neither
    // may launch or remember anything. The padded identifier must be trimmed.
    const Case cases[] = {
        {QStringLiteral("   "), false, {}},
        {QStringLiteral("  \t "), true, {}},
        {QStringLiteral("  org.gimp.GIMP  "), true, {QStringLiteral("-a"), QStringLiteral("org.gimp.GIMP")}},
    };
    for (const Case& c : cases) {
        // The calls are cleared for each case, because the fake keeps calls across dialogs.
        command.calls.clear();
        EditWithDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->field()->setText(c.typed);
        if (c.submitWithEnter)
            QTest::keyClick(dialog->field(), Qt::Key_Return);
        else
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("editWithOpen")), Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return page->findChild<EditWithDialog*>() == nullptr; }, std::chrono::milliseconds(3000)));
        // After the dialog closes, a short spin gives a late launch time to show up before the
        // test asserts that none happened.
        spinFor(std::chrono::milliseconds(50));
        if (c.call.isEmpty()) {
            EXPECT_TRUE(command.calls.isEmpty()) << c.typed.toStdString();
            EXPECT_FALSE(controller->lastOpenWithApp().has_value());
        } else {
            ASSERT_TRUE(runUntil([&] { return command.calls.size() == 1; }, std::chrono::milliseconds(3000)));
            EXPECT_EQ(command.calls[0], c.call + QStringList{photo().path});
            // The remembered name is the trimmed text, not what was typed.
            EXPECT_EQ(controller->lastOpenWithApp(), c.typed.trimmed());
        }
    }
}

} // namespace
