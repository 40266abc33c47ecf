#include "widgets/focus_keeper.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quilra {
namespace {

// A window with a side column (Side) before a tool of two parts: Top, Middle and a row of
// the buttons One and Two; Tab runs Side, Top, Middle, One, Two, then back to Side.
class FocusKeeperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto* columns = new QHBoxLayout(window.get());
        add(QStringLiteral("Side"), window.get(), columns);
        tool = new QWidget(window.get());
        auto* toolColumn = new QVBoxLayout(tool);
        add(QStringLiteral("Top"), tool, toolColumn);
        add(QStringLiteral("Middle"), tool, toolColumn);
        auto* row = new QWidget(tool);
        auto* rowLayout = new QHBoxLayout(row);
        add(QStringLiteral("One"), row, rowLayout);
        add(QStringLiteral("Two"), row, rowLayout);
        toolColumn->addWidget(row);
        columns->addWidget(tool);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void add(const QString& name, QWidget* parent, QBoxLayout* layout)
    {
        auto* b = new QPushButton(name, parent);
        b->setObjectName(name);
        layout->addWidget(b);
        buttons[name.toStdString()] = b;
    }
    QPushButton* at(const char* name) { return buttons.at(name); }
    std::string focused() const
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName().toStdString() : std::string("(none)");
    }

    std::unique_ptr<QWidget> window;
    QWidget* tool = nullptr;
    std::map<std::string, QPushButton*> buttons;
};

TEST_F(FocusKeeperTest, ADisabledControlHandsTheFocusToItsNeighbourAndTakesItBack)
{
    const struct {
        const char* name;
        const char* focus;
        std::vector<const char*> disabled; // in this order
        const char* parked; // where the focus waits
    } cases[] = {
        {"the next button of its row", "One", {"One"}, "Two"},
        {"the last of a row: the row's first", "Two", {"Two"}, "One"},
        {"a row disabled one after the other: the tool's first control, not the side", "One", {"One", "Two"}, "Top"},
        {"a whole part at once", "Two", {"Top", "Middle", "One", "Two"}, "Side"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        at(c.focus)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused(), c.focus);
        for (const char* name : c.disabled)
            setEnabledKeepingFocus(at(name), false);
        EXPECT_EQ(focused(), c.parked);
        for (const char* name : c.disabled)
            EXPECT_FALSE(at(name)->isEnabled()) << name;

        // Enabled again (in the same order), the control that had the focus takes it back.
        for (const char* name : c.disabled)
            setEnabledKeepingFocus(at(name), true);
        EXPECT_EQ(focused(), c.focus);
    }
}

TEST_F(FocusKeeperTest, TheFocusStaysWhereTheUserTookItMeanwhile)
{
    at("One")->setFocus(Qt::TabFocusReason);
    setEnabledKeepingFocus(at("One"), false);
    ASSERT_EQ(focused(), "Two");
    at("Middle")->setFocus(Qt::TabFocusReason);
    setEnabledKeepingFocus(at("One"), true);
    EXPECT_EQ(focused(), "Middle");

    // A control disabled without the focus leaves it alone, and takes nothing back later.
    setEnabledKeepingFocus(at("Two"), false);
    EXPECT_EQ(focused(), "Middle");
    setEnabledKeepingFocus(at("Two"), true);
    EXPECT_EQ(focused(), "Middle");
}

} // namespace
} // namespace quilra
