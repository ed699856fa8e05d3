/*
 * Checks what the menus really draw, not what their actions say. A recording style is put on a
 * menu, the menu is opened and rendered, and the options its items were drawn with are collected
 * by item text. The tests read shortcut text, mark kind, checked state and icon from them. The
 * states come from a real CMainFrame with a fresh view.
 */
#include "app/MainFrame.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

// Records how a menu asks the style to draw each of its items.
class CMenuItemProbe : public QProxyStyle {
public:
    // Qt joins an item's text and shortcut with a tab, so "&Rescan\tF5" is stored under "&Rescan".
    // The option is copied because it lives just for the draw call. A repaint overwrites the
    // entry.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuItem)
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
                m_mapItems[item->text.section('\t', 0, 0)] = *item;
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    mutable std::map<QString, QStyleOptionMenuItem> m_mapItems; // by the item's text
};

// The items of `menu` as drawn when it opens.
std::map<QString, QStyleOptionMenuItem> DrawnItems(QMenu* menu) {
    CMenuItemProbe probe;
    menu->setStyle(&probe);
    menu->popup(QPoint(0, 0)); // the frame brings the marks up to date
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Renders the menu at once, so the items are recorded without waiting for a paint event.
    menu->grab();
    menu->close();
    // setStyle() does not take ownership, so the menu must let go of the probe before it leaves
    // scope.
    menu->setStyle(nullptr);
    return probe.m_mapItems;
}

QMenu* MenuOf(QMenuBar* bar, const QString& title) {
    for (QAction* action : bar->actions())
        if (action->text() == title)
            return action->menu();
    return nullptr;
}

class MenuMarksTest : public ::testing::Test {
protected:
    MenuMarksTest() {
        m_frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_frame));
    }
    CMainFrame m_frame;
};

TEST_F(MenuMarksTest, TheMenusShowTheShortcutKeys) {
    const auto items = DrawnItems(MenuOf(m_frame.menuBar(), "&File"));
    const struct {
        const char* m_szItem;
        const char* m_szKey;
    } keys[] = {{"Open Drive...", "Ctrl+O"}, {"&Rescan", "F5"}, {"E&xit", "Ctrl+Q"}};
    for (const auto& key : keys) {
        ASSERT_EQ(items.count(key.m_szItem), 1u) << key.m_szItem;
        // The part after the tab is the shortcut. The expected key goes through NativeText as
        // well, so both sides use the platform's notation.
        EXPECT_EQ(items.at(key.m_szItem).text.section('\t', 1),
                  QKeySequence(QString(key.m_szKey)).toString(QKeySequence::NativeText))
            << key.m_szItem;
    }
}

TEST_F(MenuMarksTest, MarkedItemsShowRadioAndCheckMarksNotTheirButtonImage) {
    QMenu* view = MenuOf(m_frame.menuBar(), "&View");
    ASSERT_NE(view, nullptr);
    QMenu* sortBy = view->actions().last()->menu();
    ASSERT_NE(sortBy, nullptr);
    auto items = DrawnItems(view);
    // The submenu is a popup of its own and has to be drawn separately. merge() keeps an existing
    // entry when texts collide.
    items.merge(DrawnItems(sortBy));

    const struct {
        const char* m_szItem;
        QStyleOptionMenuItem::CheckType m_nType;
        bool m_bChecked;
    } marks[] = {
        {"As a &tree", QStyleOptionMenuItem::Exclusive, false},
        {"As a sorted tree", QStyleOptionMenuItem::Exclusive, true}, // a fresh view's mode
        {"As a sorted list", QStyleOptionMenuItem::Exclusive, false},
        {"By subfolders", QStyleOptionMenuItem::Exclusive, false},
        {"By size", QStyleOptionMenuItem::Exclusive, true}, // and its key
        {"By files used size", QStyleOptionMenuItem::Exclusive, false},
        {"Lower folders first", QStyleOptionMenuItem::NonExclusive, false},
        {"&Toolbar", QStyleOptionMenuItem::NonExclusive, true},
    };
    for (const auto& mark : marks) {
        ASSERT_EQ(items.count(mark.m_szItem), 1u) << mark.m_szItem;
        const QStyleOptionMenuItem& item = items.at(mark.m_szItem);
        EXPECT_TRUE(item.icon.isNull()) << mark.m_szItem; // no image in place of the mark
        // The mark kind is compared for checked rows alone, such as "&Toolbar".
        if (mark.m_bChecked) {
            EXPECT_EQ(item.checkType, mark.m_nType) << mark.m_szItem;
            EXPECT_TRUE(item.checked) << mark.m_szItem;
        } else {
            // Unmarked items are not checkable: no mark at all, or an empty one of the kind.
            EXPECT_FALSE(item.checked) << mark.m_szItem;
        }
    }
}

} // namespace
