/*
 * Drives a started main window the way a user does and compares the tree, list, status panel,
 * message boxes, registry and database afterwards. Customers appear under keys such as 1_Key, sub
 * codes under keys such as A00101_SubKey, and the fixed nodes under _Root, _DustBox and _UnUsed.
 * Tests that need customers call seed() before start(). Answers to message boxes are queued before
 * the step that asks, and stored values are read over a separate connection, so a change held only
 * in the program's memory does not pass.
 */
#include "MainFixture.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/dataview/viewDelivery.h"
#include "platform/registry/modRegistry.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/Twips.h"
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QToolBar>

using MainWindow = MainFixture;

namespace {

// Wrapping the braced list in a call keeps its commas from splitting the arguments of EXPECT_EQ.
QStringList keys(const QStringList &k) { return k; }

QVariant image(QTreeWidgetItem *item, int role) { return item->data(0, role); }

}  // namespace

TEST_F(MainWindow, treeHasTheFixedNodesThenCustomersByNameWithTheirSubCodes)
{
    seed();
    ASSERT_NE(start(), nullptr);
    CustomerTreeView *tree = window->tree();
    // An empty key asks for the top level of the tree.
    EXPECT_EQ(tree->childKeys(QString()), keys({"_Root", "_DustBox", "_UnUsed"}));
    EXPECT_EQ(tree->childKeys(QStringLiteral("_Root")), keys({"1_Key", "2_Key"}));   // 東亜 before 北辰
    EXPECT_EQ(tree->childKeys(QStringLiteral("1_Key")), keys({"A00101_SubKey", "A00102_SubKey"}));
    // Only customer 1 has rows in M_Company, so customer 2 stands without children.
    EXPECT_EQ(tree->childKeys(QStringLiteral("2_Key")), QStringList());
    EXPECT_EQ(tree->childKeys(QStringLiteral("_UnUsed")), keys({"3_Key"}));
    EXPECT_EQ(tree->childKeys(QStringLiteral("3_Key")), QStringList());   // unused customers show no sub codes

    struct Node {
        const char *key, *text;
        int image, selected, expanded;
    };
    // Nodes that can hold a branch use image 3, and 4 when selected or expanded. The dust box and
    // the sub codes have one image of their own and 0 in the other two roles.
    const Node nodes[] = {
        {"_Root", "得意先", 3, 4, 4},          {"_DustBox", "ごみ箱", 2, 0, 0},   {"_UnUsed", "未使用得意先", 3, 4, 4},
        {"1_Key", "東亜電機株式会社", 3, 4, 4}, {"A00102_SubKey", "第二工場", 1, 0, 0}, {"3_Key", "旧取引先工業", 3, 4, 4},
    };
    for (const Node &n : nodes) {
        QTreeWidgetItem *item = tree->node(QString::fromUtf8(n.key));
        ASSERT_NE(item, nullptr) << n.key;
        EXPECT_EQ(item->text(0), QString::fromUtf8(n.text));
        EXPECT_EQ(image(item, CustomerTreeView::ImageRole).toInt(), n.image) << n.key;
        EXPECT_EQ(image(item, CustomerTreeView::SelectedImageRole).toInt(), n.selected) << n.key;
        EXPECT_EQ(image(item, CustomerTreeView::ExpandedImageRole).toInt(), n.expanded) << n.key;
    }
    EXPECT_TRUE(tree->node(QStringLiteral("_Root"))->isExpanded());
    EXPECT_EQ(CustomerTreeView::keyOf(tree->currentItem()), QStringLiteral("_Root"));
    // The three are ORD-1, ORD-2 and ORD-3: ORD-4 lies in the dust box, and ORD-5 belongs to the
    // unused customer 3.
    EXPECT_EQ(countPanel(), QStringLiteral("全 3 件"));   // every row outside the dust box of customers in use
}

TEST_F(MainWindow, choosingANodeShowsItsRowsAndTheSameChoiceDoesNotReload)
{
    seed();
    ASSERT_NE(start(), nullptr);
    // The spy is attached after start(), so the first load is not among its signals.
    QSignalSpy loads(window->list(), &Jorv_DataView::viewDelivery::RecordCount);
    struct Case {
        const char *key;
        const char *panel;
        bool reload;
    };
    // The order of these rows matters, because whether a load happens depends on the choice made
    // by the row before. A repeated key has to show the same count without a new signal. The node
    // _UnUsed lists nothing itself, although customer 3 below it has a row.
    const Case cases[] = {
        {"1_Key", "全 2 件", true},         {"A00101_SubKey", "全 1 件", true}, {"A00101_SubKey", "全 1 件", false},
        {"2_Key", "全 1 件", true},         {"_DustBox", "全 1 件", true},      {"_DustBox", "全 1 件", false},
        {"_UnUsed", "全 0 件", true},       {"3_Key", "全 1 件", true},         {"_Root", "全 3 件", true},
    };
    for (const Case &c : cases) {
        const int before = int(loads.count());
        choose(QString::fromUtf8(c.key));
        EXPECT_EQ(countPanel(), QString::fromUtf8(c.panel)) << c.key;
        EXPECT_EQ(int(loads.count()) - before, c.reload ? 1 : 0) << c.key;
    }
    // The quotation marks are part of the value that the root leaves as its customer while it
    // lists all rows.
    EXPECT_EQ(window->lastChoice().customID.toString(), QStringLiteral("\"*\""));

    // Without "all rows under the root" the root shows nothing, at once when the root is chosen.
    window->action(QStringLiteral("mnuViewRootAll"))->trigger();
    EXPECT_EQ(countPanel(), QStringLiteral("全 0 件"));
    // The last row of the table left the root chosen, so this command changes the panel without
    // another click.
    window->action(QStringLiteral("mnuViewRootAll"))->trigger();
    EXPECT_EQ(countPanel(), QStringLiteral("全 3 件"));
}

TEST_F(MainWindow, collapsingTheBranchOfTheChosenNodeChoosesTheCollapsedNode)
{
    seed();
    ASSERT_NE(start(), nullptr);
    CustomerTreeView *tree = window->tree();
    struct Case {
        const char *chosen, *collapsed, *chosenAfter, *panel;
    };
    // The choice moves only when the chosen node lies inside the collapsed branch: 2_Key stays
    // chosen when 1_Key closes, but gives way to _Root when the root closes.
    const Case cases[] = {
        {"A00101_SubKey", "1_Key", "1_Key", "全 2 件"},    // the sub code's customer takes over
        {"A00101_SubKey", "_Root", "_Root", "全 3 件"},    // two levels up
        {"2_Key", "_Root", "_Root", "全 3 件"},
        {"2_Key", "1_Key", "2_Key", "全 1 件"},            // another branch: the choice stays
        {"1_Key", "1_Key", "1_Key", "全 2 件"},
    };
    for (const Case &c : cases) {
        // The case before left a branch collapsed. Collapsing it again would send no signal, so
        // the tree is opened first.
        tree->expandAll();
        choose(QString::fromUtf8(c.chosen));
        tree->collapseItem(tree->node(QString::fromUtf8(c.collapsed)));
        EXPECT_EQ(CustomerTreeView::keyOf(tree->currentItem()), QString::fromUtf8(c.chosenAfter)) << c.chosen;
        EXPECT_EQ(countPanel(), QString::fromUtf8(c.panel)) << c.chosen << " / " << c.collapsed;
    }
}

TEST_F(MainWindow, theUnusedBranchComesAndGoesWithItsViewCommand)
{
    seed();
    ASSERT_NE(start(), nullptr);
    QAction *unused = window->action(QStringLiteral("mnuViewUnUsed"));
    unused->trigger();
    EXPECT_EQ(window->tree()->childKeys(QString()), keys({"_Root", "_DustBox"}));
    // The customers below go with the branch, so the lookup of 3_Key finds nothing.
    EXPECT_EQ(window->tree()->node(QStringLiteral("3_Key")), nullptr);
    window->action(QStringLiteral("mnuViewRefresh"))->trigger();   // a rebuild keeps it away
    EXPECT_EQ(window->tree()->node(QStringLiteral("3_Key")), nullptr);
    unused->trigger();
    EXPECT_EQ(window->tree()->childKeys(QString()), keys({"_Root", "_DustBox", "_UnUsed"}));
    // The branch comes back with its customers at once, without a refresh.
    EXPECT_EQ(window->tree()->childKeys(QStringLiteral("_UnUsed")), keys({"3_Key"}));
}

TEST_F(MainWindow, refreshShowsACustomerAnotherProgramRegisteredWithItsRows)
{
    seed();
    ASSERT_NE(start(), nullptr);
    // The rows are written over a connection of their own, so the running window learns of them
    // only through the refresh command.
    ASSERT_TRUE(nalotest::inOtherProcess([&] {
        auto other = dao::Database::open(db.path());
        // The ID is given explicitly so that the node key, 503003_Key, is known in advance.
        other->execute(QStringLiteral("INSERT INTO M_CompanyGroup (IDCompanyGroup, CodeCompanyGroup, NameCompanyGroup, UnUsed) "
                                      "VALUES (503003, 'D004', '新規電子', 0)"));
        other->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159) VALUES (503003, 'D004', 'ORD-6', 'K6')"));
    }));
    window->action(QStringLiteral("mnuViewRefresh"))->trigger();
    EXPECT_TRUE(window->tree()->childKeys(QStringLiteral("_Root")).contains(QStringLiteral("503003_Key")));
    // The refresh has to renew the customer collection as well as the tree, since both are asked
    // for the new customer.
    EXPECT_EQ(mdlMain::state().customs->Item(QStringLiteral("503003"))->CustomName(), QStringLiteral("新規電子"));
    choose(QStringLiteral("503003_Key"));
    EXPECT_EQ(countPanel(), QStringLiteral("全 1 件"));
    EXPECT_TRUE(dialogs->boxes().empty());
}

TEST_F(MainWindow, draggingACustomerBetweenTheBranchesSavesUnUsed)
{
    seed();
    ASSERT_NE(start(), nullptr);
    CustomerTreeView *tree = window->tree();
    // The mouse-down tells the window which node is being dragged; the drop itself names only the
    // target. Leaving out the first call would drag whatever was pressed before.
    const auto drag = [&](const char *from, const char *to) {
        window->treeMouseDown(1, tree->node(QString::fromUtf8(from)));
        window->dropOnTree(tree->node(QString::fromUtf8(to)), CustomerTreeView::DropSource::Tree);
    };
    const QString unusedOf1 = QStringLiteral("SELECT UnUsed FROM M_CompanyGroup WHERE IDCompanyGroup = 1");

    drag("1_Key", "_UnUsed");
    EXPECT_TRUE(scalar(unusedOf1).toBool());
    EXPECT_EQ(tree->childKeys(QStringLiteral("_UnUsed")), keys({"3_Key", "1_Key"}));   // 旧 < 東
    // The move takes the sub codes off the node, as unused customers show none.
    EXPECT_EQ(tree->childKeys(QStringLiteral("1_Key")), QStringList());
    EXPECT_EQ(tree->childKeys(QStringLiteral("_Root")), keys({"2_Key"}));

    drag("1_Key", "_Root");
    // The way back is saved too, so the stored flag follows both directions.
    EXPECT_FALSE(scalar(unusedOf1).toBool());
    EXPECT_EQ(tree->childKeys(QStringLiteral("_Root")), keys({"1_Key", "2_Key"}));
    EXPECT_EQ(tree->childKeys(QStringLiteral("1_Key")), QStringList());   // sub codes come with the next rebuild
    window->action(QStringLiteral("mnuViewRefresh"))->trigger();
    EXPECT_EQ(tree->childKeys(QStringLiteral("1_Key")), keys({"A00101_SubKey", "A00102_SubKey"}));
    EXPECT_TRUE(dialogs->boxes().empty());
}

TEST_F(MainWindow, otherDropsOfTreeNodesChangeNothing)
{
    seed();
    ASSERT_NE(start(), nullptr);
    CustomerTreeView *tree = window->tree();
    // These pairs cover a drop on the branch the customer is already in, on another customer and
    // on the dust box, and the dragging of nodes that are not customers at all.
    const char *drops[][2] = {
        {"1_Key", "_Root"},          {"1_Key", "2_Key"},          {"1_Key", "_DustBox"}, {"3_Key", "_UnUsed"},
        {"A00101_SubKey", "_UnUsed"}, {"_DustBox", "_UnUsed"},    {"_Root", "_UnUsed"},
    };
    // One text holds the flags of the three customers, such as 0,0,-1, so a change to any one of
    // them is noticed.
    const QString state = QStringLiteral("SELECT group_concat(UnUsed) FROM M_CompanyGroup");
    const QVariant before = scalar(state);
    for (const auto &d : drops) {
        window->treeMouseDown(1, tree->node(QString::fromUtf8(d[0])));
        window->dropOnTree(tree->node(QString::fromUtf8(d[1])), CustomerTreeView::DropSource::Tree);
        EXPECT_EQ(scalar(state), before) << d[0] << " -> " << d[1];
        EXPECT_EQ(tree->childKeys(QStringLiteral("_Root")), keys({"1_Key", "2_Key"})) << d[0] << " -> " << d[1];
        EXPECT_EQ(tree->childKeys(QStringLiteral("_UnUsed")), keys({"3_Key"})) << d[0] << " -> " << d[1];
    }
    // Such drops are passed over silently; no message box comes up.
    EXPECT_TRUE(dialogs->boxes().empty());
}

TEST_F(MainWindow, rowsGoOnlyIntoTheDustBoxAndOnlyAfterAYes)
{
    seed();
    ASSERT_NE(start(), nullptr);
    CustomerTreeView *tree = window->tree();
    const QString inDust = QStringLiteral("SELECT count(*) FROM T_Delivery WHERE InDustBox <> 0");
    struct Case {
        const char *chosen, *target;
        int answer;
        QString text;
        int style;
        qint64 dustAfter;
    };
    // The cases run in order on one window. Style 48 is an exclamation mark, and 36 is a question
    // mark (32) with Yes and No (4). One row is in the dust box from the start, so only the final
    // Yes changes the count, from 1 to 1 + 2 = 3. That case has to stay last because it empties
    // customer 1's list.
    const std::vector<Case> cases = {
        {"1_Key", "2_Key", 0, QStringLiteral("納品ﾃﾞｰﾀは「ごみ箱」以外には移動できません"), 48, 1},
        {"_DustBox", "_DustBox", 0, QStringLiteral("移動元と移動先が同一のため移動できません"), 48, 1},
        {"1_Key", "_DustBox", vbmsg::vbNo, QStringLiteral("2 件の納品ﾃﾞｰﾀを 「ごみ箱」 へ移動してよろしいですか"), 36, 1},
        {"1_Key", "_DustBox", vbmsg::vbYes, QStringLiteral("2 件の納品ﾃﾞｰﾀを 「ごみ箱」 へ移動してよろしいですか"), 36, 3},
    };
    for (const Case &c : cases) {
        // Removes the box of the case before, so that exactly one is expected each time.
        dialogs->clear();
        choose(QString::fromUtf8(c.chosen));
        // The drop works on the selected rows; selecting customer 1's list gives the "2 件" in the
        // question.
        window->list()->AllSelect(Jorv_DataView::isAll);
        // An answer is queued only for the question; the two refusals have nothing to choose.
        if (c.answer)
            dialogs->answer(c.answer);
        window->dropOnTree(tree->node(QString::fromUtf8(c.target)), CustomerTreeView::DropSource::List);
        ASSERT_EQ(dialogs->boxes().size(), 1u) << c.chosen << " -> " << c.target;
        EXPECT_EQ(dialogs->boxes()[0].text, c.text);
        EXPECT_EQ(dialogs->boxes()[0].style, c.style);
        EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("移動"));
        EXPECT_EQ(scalar(inDust).toLongLong(), c.dustAfter);
    }
    // The list is not reloaded; the moved rows left it, and the status bar tells what it shows.
    EXPECT_EQ(countPanel(), QStringLiteral("全 0 件"));
    // The view's own model is counted too, so the panel cannot report 0 while rows are still
    // displayed.
    EXPECT_EQ(window->list()->listView()->model()->rowCount(), 0);
}

TEST_F(MainWindow, eachNodeOffersItsOwnPopupMenu)
{
    seed();
    ASSERT_NE(start(), nullptr);
    QString shownMenu, shownDefault;
    QStringList shownItems;
    // Takes the place of showing the menu, which would wait for a user. The names are noted inside
    // the call because the hidden items become visible again afterwards.
    window->popupPresenter = [&](QMenu *menu, QAction *def) {
        shownMenu = menu->objectName();
        shownDefault = def ? def->objectName() : QString();
        shownItems.clear();
        for (QAction *a : menu->actions())
            if (a->isVisible() && !a->isSeparator())
                shownItems << a->objectName();
    };
    struct Case {
        const char *key, *menu, *defaultItem;
        QStringList items;
    };
    // A customer in use can be followed by a new one but not deleted; an unused one offers
    // deletion and no new entry. The root has only the new entry and no default. _UnUsed opens no
    // menu, so its expected names are empty.
    const std::vector<Case> cases = {
        {"_Root", "mnuCustom", "", {"mnuEditNew"}},
        {"_DustBox", "mnuDust", "mnuDustClear", {"mnuDustClear", "mnuDustUndo"}},
        {"_UnUsed", "", "", {}},
        {"1_Key", "mnuCustom", "mnuCustomEdit", {"mnuCustomEdit", "mnuEditNew", "mnuCustomUnused"}},
        {"A00101_SubKey", "mnuCustom", "mnuCustomEdit", {"mnuCustomEdit", "mnuEditNew", "mnuCustomUnused"}},
        {"3_Key", "mnuCustom", "mnuCustomEdit", {"mnuCustomEdit", "mnuEditDelete", "mnuCustomUnused"}},
    };
    for (const Case &c : cases) {
        // Without clearing, the names from the dust box would still stand when _UnUsed opens
        // nothing.
        shownMenu.clear();
        shownDefault.clear();
        shownItems.clear();
        QTreeWidgetItem *node = window->tree()->node(QString::fromUtf8(c.key));
        // Button 2 is the right one. The pop-up comes with the click that follows, which looks
        // back at the button pressed.
        window->treeMouseDown(2, node);
        window->treeNodeClick(node);
        EXPECT_EQ(shownMenu, QString::fromUtf8(c.menu)) << c.key;
        EXPECT_EQ(shownDefault, QString::fromUtf8(c.defaultItem)) << c.key;
        EXPECT_EQ(shownItems, c.items) << c.key;
        // The button is forgotten after the click, so a later click does not open a menu by
        // mistake.
        EXPECT_EQ(window->lastButton(), -1);
    }
    // The items hidden for a pop-up are back afterwards.
    for (const char *name : {"mnuCustomEdit", "mnuEditNew", "mnuEditDelete", "mnuCustomUnused"})
        EXPECT_TRUE(window->action(QString::fromUtf8(name))->isVisible()) << name;

    // A right click on the list offers "納品ﾃﾞｰﾀ" with "入力(&E)" in bold; afterwards the menu bar's
    // "納品ﾃﾞｰﾀ", which is the same menu, has no bold item.
    QString boldWhileShown;
    // Asks the menu itself for its default action instead of the argument, because that property
    // makes the item bold and has to be taken back later.
    window->popupPresenter = [&](QMenu *menu, QAction *) {
        shownMenu = menu->objectName();
        boldWhileShown = menu->defaultAction() ? menu->defaultAction()->objectName() : QString();
    };
    choose(QStringLiteral("1_Key"));
    window->listMouseDown(2);
    window->listClick();
    EXPECT_EQ(shownMenu, QStringLiteral("mnuFile"));
    EXPECT_EQ(boldWhileShown, QStringLiteral("mnuFileEdit"));
    EXPECT_EQ(window->menu(QStringLiteral("mnuFile"))->defaultAction(), nullptr);
    window->treeMouseDown(2, window->tree()->node(QStringLiteral("_DustBox")));
    window->treeNodeClick(window->tree()->node(QStringLiteral("_DustBox")));
    EXPECT_EQ(boldWhileShown, QStringLiteral("mnuDustClear"));
    // The dust box menu gives up its bold item in the same way.
    EXPECT_EQ(window->menu(QStringLiteral("mnuDust"))->defaultAction(), nullptr);
}

TEST_F(MainWindow, shutDownWritesTheWindowSettingsToTheUserTree)
{
    seed();
    ASSERT_NE(start(), nullptr);
    // The size is set in the normal state, as that is the size expected in the registry.
    window->showNormal();
    window->setGeometry(120, 90, 700, 500);
    // Both view commands start out switched on, so one trigger each turns them off. The False
    // values below come from here.
    window->action(QStringLiteral("mnuViewToolbarCaption"))->trigger();
    window->action(QStringLiteral("mnuViewUnUsed"))->trigger();
    closeMain();

    // Reads the user's registry directly, past the program's own settings code. The marker tells
    // an absent value from an empty one and becomes 0 in the number checks, which then fail.
    const auto user = [](const char *section, const char *name) {
        return registry::query(registry::Hive::CurrentUser, modRegistry::SectionKey(QString::fromUtf8(section)),
                               QString::fromUtf8(name))
            .value_or(QStringLiteral("<missing>"));
    };
    EXPECT_EQ(user("Settings", "WindowState"), QStringLiteral("0"));
    // The splitter was not moved, so this is its starting position.
    EXPECT_EQ(user("Settings", "SplitPoint"), QStringLiteral("2700"));
    for (const char *name : {"MainLeft", "MainTop", "MainWidth", "MainHeight"})
        EXPECT_GT(user("Settings", name).toInt(), 0) << name;
    // Sizes are stored in twips; the window was set to 700 pixels, and the same conversion gives
    // the expected number.
    EXPECT_EQ(user("Settings", "MainWidth").toInt(), vbform::pixelsToTwipsX(700));
    EXPECT_EQ(user("Settings", "ButtonName"), QStringLiteral("False"));
    EXPECT_EQ(user("Settings", "UnUsedCustoms"), QStringLiteral("False"));
    EXPECT_EQ(user("Settings", "ViewRoot"), QStringLiteral("True"));
    // No font was chosen in this test, so these are the values the program starts with.
    EXPECT_EQ(user("Font", "CustomName"), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(user("Font", "CustomSize"), QStringLiteral("9"));
    EXPECT_EQ(user("Font", "CustomBold"), QStringLiteral("False"));
    EXPECT_EQ(user("Font", "DataName"), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(user("Font", "DataSize"), QStringLiteral("10"));
    EXPECT_EQ(user("Font", "DataItalic"), QStringLiteral("False"));
    // The shut-down itself has to release the database and the customers; TearDown() has not run
    // yet.
    EXPECT_FALSE(mdlMain::state().database);
    EXPECT_FALSE(mdlMain::state().customs);

    // The next start reads them back; a maximized window keeps the last normal position and size.
    ASSERT_NE(start(), nullptr);
    EXPECT_FALSE(window->action(QStringLiteral("mnuViewToolbarCaption"))->isChecked());
    EXPECT_EQ(window->tree()->node(QStringLiteral("_UnUsed")), nullptr);
    // With captions switched off, the button keeps no text.
    EXPECT_TRUE(window->toolButton(QStringLiteral("Delete"))->text().isEmpty());
    // Taken before maximizing. The second shut-down must store this same width and not that of the
    // full screen.
    const QString width = user("Settings", "MainWidth");
    window->showMaximized();
    closeMain();
    EXPECT_EQ(user("Settings", "WindowState"), QStringLiteral("2"));
    EXPECT_EQ(user("Settings", "MainWidth"), width);
}

TEST_F(MainWindow, aFailedCustomerSaveIsShownAndTheTreeFollowsTheDatabase)
{
    seed();
    ASSERT_NE(start(), nullptr);
    // A name the save refuses, as a faulty dialog could leave it.
    mdlMain::state().customs->Item(QStringLiteral("1"))->setCustomName(QString(40, u'長'));
    // The bad name exists only in memory so far; the save started by this drop is what refuses it.
    window->treeMouseDown(1, window->tree()->node(QStringLiteral("1_Key")));
    window->dropOnTree(window->tree()->node(QStringLiteral("_UnUsed")), CustomerTreeView::DropSource::Tree);

    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, QStringLiteral("ﾌｨｰﾙﾄﾞの値が不正です (-2147220203)"));
    EXPECT_EQ(dialogs->boxes()[0].style, 48);
    // The refused save must not write a part of the change, so the flag stays off as well.
    EXPECT_FALSE(scalar(QStringLiteral("SELECT UnUsed FROM M_CompanyGroup WHERE IDCompanyGroup = 1")).toBool());
    // Memory was read again from the database: the customer is in use, with its stored name.
    EXPECT_FALSE(mdlMain::state().customs->Item(QStringLiteral("1"))->UnUsed());
    EXPECT_EQ(window->tree()->node(QStringLiteral("1_Key"))->text(0), QStringLiteral("東亜電機株式会社"));
    // The node is back under the root, although the drop aimed at the unused branch.
    EXPECT_EQ(CustomerTreeView::parentKeyOf(window->tree()->node(QStringLiteral("1_Key"))), QStringLiteral("_Root"));
}

// Another program renamed the customer after the start: dragging it to the unused ones is refused,
// nothing is written, and on Yes the tree shows the customer as it now stands, still in use.
TEST_F(MainWindow, aMoveOverAnotherProgramsChangeIsRefusedAndTheTreeShowsTheCustomerAsStored)
{
    seed();
    ASSERT_NE(start(), nullptr);
    // Written after the start, so the program still holds the old name when it tries to save.
    check()->execute(QStringLiteral("UPDATE M_CompanyGroup SET NameCompanyGroup = '東亜電機' WHERE IDCompanyGroup = 1"));
    // The box opens inside dropOnTree(), so its answer has to be waiting before the drag.
    dialogs->answer(vbmsg::vbYes);
    window->treeMouseDown(1, window->tree()->node(QStringLiteral("1_Key")));
    window->dropOnTree(window->tree()->node(QStringLiteral("_UnUsed")), CustomerTreeView::DropSource::Tree);

    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text,
              QStringLiteral("他のﾕｰｻﾞが この 得意先 を変更したため保存できません\r\n\r\n変更後の 得意先 を読み込みますか"));
    EXPECT_FALSE(scalar(QStringLiteral("SELECT UnUsed FROM M_CompanyGroup WHERE IDCompanyGroup = 1")).toBool());
    EXPECT_FALSE(mdlMain::state().customs->Item(QStringLiteral("1"))->UnUsed());
    // The new name proves that the customer was read again and not just moved back.
    EXPECT_EQ(window->tree()->node(QStringLiteral("1_Key"))->text(0), QStringLiteral("東亜電機"));
    EXPECT_EQ(CustomerTreeView::parentKeyOf(window->tree()->node(QStringLiteral("1_Key"))), QStringLiteral("_Root"));

    // Loaded again, the move goes through.
    window->treeMouseDown(1, window->tree()->node(QStringLiteral("1_Key")));
    window->dropOnTree(window->tree()->node(QStringLiteral("_UnUsed")), CustomerTreeView::DropSource::Tree);
    // The list of boxes was not cleared, so a count of 1 means that the second drag asked nothing.
    EXPECT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT UnUsed FROM M_CompanyGroup WHERE IDCompanyGroup = 1")).toBool());
    EXPECT_EQ(CustomerTreeView::parentKeyOf(window->tree()->node(QStringLiteral("1_Key"))), QStringLiteral("_UnUsed"));
}

TEST_F(MainWindow, chosenFontsAreKeptUnderTheirStoredNames)
{
    // Fonts need no customers, so the database is left without them.
    ASSERT_NE(start(), nullptr);
    QFont gothic(QStringLiteral("IPAGothic"));
    gothic.setPointSizeF(12);
    gothic.setBold(true);
    // Queues the font that the next font dialog hands back; the view command below opens that
    // dialog.
    dialogs->font(gothic);
    window->action(QStringLiteral("mnuViewFontCustom"))->trigger();
    EXPECT_EQ(window->tree()->font().family(), QStringLiteral("IPAGothic"));
    dialogs->font(std::nullopt);   // cancelled: nothing changes
    window->action(QStringLiteral("mnuViewFontData"))->trigger();
    closeMain();
    const auto font = [](const char *name) {
        return registry::query(registry::Hive::CurrentUser, modRegistry::SectionKey(QStringLiteral("Font")),
                               QString::fromUtf8(name))
            .value_or(QString());
    };
    // The tree uses the installed family IPAGothic, but the registry gets the name ＭＳ ゴシック that
    // stands for it.
    EXPECT_EQ(font("CustomName"), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(font("CustomSize"), QStringLiteral("12"));
    EXPECT_EQ(font("CustomBold"), QStringLiteral("True"));
    // The cancelled dialog leaves the list font at its starting values, which are still written on
    // closing.
    EXPECT_EQ(font("DataName"), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(font("DataSize"), QStringLiteral("10"));
}
