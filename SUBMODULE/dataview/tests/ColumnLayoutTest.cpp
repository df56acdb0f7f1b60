// The saved layout (widths and moved columns) and the column editor panel.
#include "DeliveryListFixture.h"
#include "SUBMODULE/dataview/fraColumn.h"
#include "platform/registry/modRegistry.h"
#include "platform/ui/Twips.h"
#include <QHeaderView>
#include <QPushButton>
#include <QTabBar>
#include <map>

namespace {

// Checks how a column layout travels between the list's header, the S_Fields table and the user
// settings. Order and sort keys live in the table, widths in the settings under "View", so the
// tests read both stores after a save and open a second list to see the layout come back. The
// editor panel writes to the same table through its confirmation button and then has the list
// shown again. The last test makes the database refuse at chosen moments and checks the message,
// the table and the open tab afterwards.
std::vector<FieldRow> storedFields(dao::Database &db)
{
    std::vector<FieldRow> rows;
    auto rs = db.openRecordset(QStringLiteral("SELECT SequenceFields, ItemNo, SortSeq FROM S_Fields ORDER BY SequenceFields"),
                               dao::RecordsetType::Snapshot);
    for (; !rs->eof(); rs->moveNext())
        rows.push_back({rs->field(0).toInt(), rs->field(1).toString(), rs->field(2)});
    return rows;
}

// Gives "sequence:item:sort number" per row, with "-" for Null. The difference matters to the
// tests: a column without a sort key reads "-" in the delivered layout but 0 once the editor has
// written it.
QString describe(const std::vector<FieldRow> &rows)
{
    QStringList out;
    for (const FieldRow &r : rows)
        out << QStringLiteral("%1:%2:%3").arg(r.sequence).arg(r.itemNo, r.sortSeq.isNull() ? QStringLiteral("-") : r.sortSeq.toString());
    return out.join(u' ');
}

// Keyed by header text because a reloaded list numbers its columns differently after a move;
// comparing by index would then pair the wrong columns. Two columns with the same header would
// overwrite one another here.
std::map<QString, int> widthsByHeader(viewDelivery &v)
{
    std::map<QString, int> out;
    QHeaderView *h = v.listView()->horizontalHeader();
    for (int i = 0; i < v.ListItems()->columnCount(); ++i)
        out[v.ListItems()->headerData(i, Qt::Horizontal).toString()] = h->sectionSize(i);
    return out;
}

}  // namespace

TEST_F(DeliveryList, positionSaveKeepsWidthsAndLeavesTheTableAloneWhenNothingMoved)
{
    // Saving before ShowData must succeed without storing widths, or the settings of the last
    // session would be lost. The "none" below is the default handed back for a missing entry.
    EXPECT_TRUE(view->PositionSave());   // nothing built yet: nothing written
    EXPECT_EQ(modRegistry::GetUserSetting(QStringLiteral("View"), QStringLiteral("Column1"), QStringLiteral("none")),
              QStringLiteral("none"));

    ASSERT_TRUE(view->ShowData(addCustomer(QStringLiteral("A")), QString(), false));
    const auto before = describe(storedFields(*db));
    QHeaderView *h = view->listView()->horizontalHeader();
    // A different width per column, so that a value stored under the wrong number is noticed.
    for (int i = 0; i < view->ListItems()->columnCount(); ++i)
        h->resizeSection(i, 40 + 10 * i);
    EXPECT_TRUE(view->PositionSave());
    EXPECT_EQ(describe(storedFields(*db)), before);
    // Settings count columns from 1 and hold twips, 1440 to the logical inch: at 96 dpi the first
    // column's 40 pixels are stored as 40 * 1440 / 96 = 600.
    for (int i = 0; i < view->ListItems()->columnCount(); ++i)
        EXPECT_EQ(modRegistry::GetUserSetting(QStringLiteral("View"), QStringLiteral("Column%1").arg(i + 1)),
                  QString::number((40 + 10 * i) * 1440 / view->logicalDpiX()))
            << i;
}

TEST_F(DeliveryList, movedColumnsComeBackInTheirPlaceWithTheirWidthsAndSortKeys)
{
    // Delivered layout: F00004, F00007 (sort 1), F00159 (sort 2), F00024, F00023, F00022, F00036, F00040.
    const qint64 a = addCustomer(QStringLiteral("A"));
    // Entered out of order on purpose: sorting by F00007 puts "1" first, and F00159 then decides
    // between the two rows with "2". The order of entry would give a different list.
    const qint32 second = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("2")}, {QStringLiteral("F00159"), QStringLiteral("A")}});
    const qint32 third = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("2")}, {QStringLiteral("F00159"), QStringLiteral("B")}});
    const qint32 first = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("1")}, {QStringLiteral("F00159"), QStringLiteral("Z")}});
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    ASSERT_EQ(shownIds(), (std::vector<qint32>{first, second, third}));

    QHeaderView *h = view->listView()->horizontalHeader();
    for (int i = 0; i < view->ListItems()->columnCount(); ++i)
        h->resizeSection(i, 45 + 15 * i);
    // moveSection takes visual positions, while 2 and 8 are logical columns, hence the conversion.
    // The logical order 0 to 8 becomes 2,0,1,3,4,5,6,7,8 and then 2,0,1,8,3,4,5,6,7.
    h->moveSection(h->visualIndex(2), 0);   // the order number first, the type column second
    h->moveSection(h->visualIndex(8), 3);   // the planned delivery date fourth
    const auto widths = widthsByHeader(*view);
    QStringList visualOrder;
    for (int v = 0; v < h->count(); ++v)
        visualOrder << view->ListItems()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();

    EXPECT_TRUE(view->PositionSave());
    // The type column gets a row of its own under "Vantor" once columns have moved, which makes
    // nine rows from eight. The sort numbers stay with their fields: F00159 is now fifth but still
    // the second key.
    EXPECT_EQ(describe(storedFields(*db)),
              QStringLiteral("1:F00007:1 2:Vantor:- 3:F00004:- 4:F00040:- 5:F00159:2 6:F00024:- 7:F00023:- 8:F00022:- 9:F00036:-"));

    // A second list on the same environment has no header state of its own, so what it shows comes
    // from the stores. Its logical order must equal the visual order of the first list.
    viewDelivery again;
    again.setEnvironment(env);
    ASSERT_TRUE(again.ShowData(a, QString(), false));
    QStringList reloaded;
    for (int i = 0; i < again.ListItems()->columnCount(); ++i)
        reloaded << again.ListItems()->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(reloaded, visualOrder);
    EXPECT_EQ(widthsByHeader(again), widths);
    std::vector<qint32> order;
    for (int r = 0; r < again.ListItems()->rowCount(); ++r)
        order.push_back(again.ListItems()->idAt(r));
    EXPECT_EQ(order, (std::vector<qint32>{first, second, third}));   // still sorted by its keys
}

TEST_F(DeliveryList, columnEditorWritesTheChoiceAndShowsItOrRefusesAnEmptyOne)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    const auto delivered = describe(storedFields(*db));

    view->tabStrip()->setCurrentIndex(2);
    fraColumn *p = view->columnPanel();
    // The type column is not among the editor's choices, so the count is that of the eight
    // delivered fields.
    ASSERT_EQ(p->state().fields().size(), 8u);
    ASSERT_GE(p->state().sortEntries().size(), 2u);
    EXPECT_EQ(p->state().sortEntries()[0].name, QStringLiteral("注文番号"));
    EXPECT_TRUE(p->state().sortEntries()[0].checked);
    EXPECT_EQ(p->state().sortEntries()[1].name, QStringLiteral("納品ｷｰ番号"));
    // F00038 must not be offered for choosing.
    for (const EditorItem &e : p->state().unFields())
        EXPECT_NE(e.itemNo, QStringLiteral("F00038"));

    // "ｷｬﾝｾﾙ" drops unconfirmed moves: the editor reloads the tables next time.
    p->cmdMove[3]->click();   // "<<"
    EXPECT_EQ(p->lvwFields->topLevelItemCount(), 0);
    p->cmdClmnCancel->click();
    EXPECT_EQ(view->tabStrip()->currentIndex(), 0);
    view->tabStrip()->setCurrentIndex(2);
    // Eight entries again show that the emptied list was thrown away and not kept for the next
    // visit.
    EXPECT_EQ(p->lvwFields->topLevelItemCount(), 8);

    // "<<" then "更新": refused, nothing written.
    p->cmdMove[3]->click();
    p->cmdClmnOK->click();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("表示項目がひとつもありません"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("表示項目編集..."));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbCritical);
    EXPECT_EQ(describe(storedFields(*db)), delivered);
    // After the refusal the panel stays open with its lists still empty, and the choices below
    // start from that state.
    EXPECT_EQ(view->tabStrip()->currentIndex(), 2);

    // Choose the quantity and the order number, the order number as sort key.
    auto choose = [&](const QString &itemNo) {
        const auto &un = p->state().unFields();
        for (size_t i = 0; i < un.size(); ++i)
            if (un[i].itemNo == itemNo)
                p->lvwUnFields->setCurrentItem(p->lvwUnFields->topLevelItem(int(i)));
        p->cmdMove[1]->click();   // ">"
    };
    choose(QStringLiteral("F00015"));
    choose(QStringLiteral("F00007"));
    // The sort list was emptied by "<<" and refilled in the order of choosing: F00015 is entry 0
    // and F00007 entry 1. Checking entry 1 writes 2, its place in the list, although it is the
    // sole key.
    p->lvwSort->topLevelItem(1)->setCheckState(0, Qt::Checked);
    p->cmdClmnOK->click();
    EXPECT_EQ(describe(storedFields(*db)), QStringLiteral("1:F00015:0 2:F00007:2"));
    // The type column leads the list even though the written rows do not name it.
    EXPECT_EQ(headers(), (QStringList{VantorHeader, QStringLiteral("注文数量"), QStringLiteral("注文番号")}));
    EXPECT_EQ(view->tabStrip()->currentIndex(), 0);
}

TEST_F(DeliveryList, storedWidthsApplyUpToTheFirstColumnWithoutOne)
{
    modRegistry::SaveUserSettingValue(QStringLiteral("View"), QStringLiteral("Column1"), QStringLiteral("1440"));
    // Column2 is left out deliberately. Reading stops at that gap, so the third column keeps the
    // default width despite its stored 2880.
    modRegistry::SaveUserSettingValue(QStringLiteral("View"), QStringLiteral("Column3"), QStringLiteral("2880"));
    viewDelivery fresh;
    fresh.setEnvironment(env);
    ASSERT_TRUE(fresh.ShowData(addCustomer(QStringLiteral("A")), QString(), false));
    QHeaderView *h = fresh.listView()->horizontalHeader();
    ASSERT_GE(h->count(), 3);
    EXPECT_EQ(h->sectionSize(0), vbform::twipsToPixelsX(1440, &fresh));
    EXPECT_EQ(h->sectionSize(1), h->defaultSectionSize());
    EXPECT_EQ(h->sectionSize(2), h->defaultSectionSize());
}

TEST_F(DeliveryList, layoutAndEditorFailuresAreReportedUnderTheirTitles)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    const QString delivered = describe(storedFields(*db));
    db->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON S_Fields BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Provokes the refusal once directly to obtain the database's own wording and number, so the
    // expected messages below need not repeat them as fixed text. The values given here are
    // placeholders until the catch replaces them.
    NlError refused(0, QString(), QString());
    try {
        db->execute(QStringLiteral("INSERT INTO S_Fields (SequenceFields, ItemNo) VALUES (1, 'F00004')"));
        FAIL() << "the trigger did not refuse";
    } catch (const NlError &e) {
        refused = e;
    }

    // The layout save: the description alone, no icon, the default title; the table is kept.
    QHeaderView *h = view->listView()->horizontalHeader();
    // Without a moved column the save would leave S_Fields alone and never meet the trigger.
    h->moveSection(2, 0);
    EXPECT_FALSE(view->PositionSave());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, refused.description());
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbOKOnly);
    EXPECT_EQ(dialogs.boxes()[0].title, QString());
    EXPECT_EQ(describe(storedFields(*db)), delivered);

    // The editor's confirmation: rolled back, the panel stays.
    dialogs.clear();
    view->tabStrip()->setCurrentIndex(2);
    fraColumn *p = view->columnPanel();
    // Unlike the layout save, the editor adds the error number in brackets and uses its own title
    // and icon.
    EXPECT_FALSE(p->confirm());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, refused.description() + u'(' + QString::number(refused.number()) + u')');
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("表示項目 - 確定..."));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    EXPECT_EQ(describe(storedFields(*db)), delivered);
    EXPECT_EQ(view->tabStrip()->currentIndex(), 2);

    // Written, but the list cannot be shown with it: the same message box; the rows stay written.
    db->execute(QStringLiteral("DROP TRIGGER refuse"));
    // With the customer table renamed the write to S_Fields succeeds and the listing after it
    // fails, which separates the two steps of the confirmation.
    db->execute(QStringLiteral("ALTER TABLE M_CompanyGroup RENAME TO M_CompanyGroup_away"));
    QString listError;
    try {
        db->openRecordset(QStringLiteral("SELECT IDCompanyGroup FROM M_CompanyGroup"), dao::RecordsetType::Snapshot);
        FAIL() << "the customer table is still there";
    } catch (const NlError &e) {
        listError = e.description() + u'(' + QString::number(e.number()) + u')';
    }
    // Clears the earlier box so that the count of one below belongs to this confirmation.
    dialogs.clear();
    p->cmdMove[2]->click();   // "<": the last chosen column back
    EXPECT_FALSE(p->confirm());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, listError);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("表示項目 - 確定..."));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    // Seven rows, one fewer than the eight delivered, prove that the new choice was written and
    // not rolled back when the listing failed.
    EXPECT_EQ(storedFields(*db).size(), 7u);
    EXPECT_EQ(view->tabStrip()->currentIndex(), 2);
}
