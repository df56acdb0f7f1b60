// The data-item pickers, the fixed-wording window and the bar-code preset picker, over the delivered
// item dictionary and presets.
#include "CustomerWindowFixture.h"
#include "SUBMODULE/customer/forms/frmBarCode.h"
#include "SUBMODULE/customer/forms/frmItemPicker.h"
#include "SUBMODULE/customer/forms/frmUsed1.h"
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace custtest;

namespace {

// Calls load before each test body, because the item pickers read their dictionary from the
// customer library's database and need it in place when they are created.
class Pickers : public CustomerWindowTest {
protected:
    void SetUp() override
    {
        CustomerWindowTest::SetUp();
        load();
    }
};

// Finds the first entry whose text starts with prefix. The callers end the prefix with the blank
// after the number, so that it matches a whole number. A miss fails the test but still returns 0,
// the "(指定なし)" entry, so the caller goes on with a usable index.
int entryOf(QComboBox *list, const QString &prefix)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i).startsWith(prefix))
            return i;
    ADD_FAILURE() << "no entry " << prefix.toStdString();
    return 0;
}

// Types text into a box of the active window as a user does, then moves the focus to next.
void typeAndLeave(QLineEdit *box, const QString &text, QWidget *next)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    // Losing the focus is what starts the correction of the box; the typed text alone is not
    // checked yet.
    next->setFocus();
}

}  // namespace

TEST_F(Pickers, storedChoicesAreRestoredAsTheyCome)
{
    frmUsed2 p;
    EXPECT_EQ(p.windowTitle(), QStringLiteral("発注者使用欄の設定"));
    EXPECT_EQ(p.fraData->title(), QStringLiteral("納品書の発注者使用欄に印刷する項目"));
    ASSERT_EQ(p.rowCount(), 4);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(p.cobData[std::size_t(r)]->currentText(), QStringLiteral("(指定なし)"));
        EXPECT_TRUE(p.fieldName(r).isEmpty() && p.fieldAttr(r).isEmpty());
        EXPECT_TRUE(p.startText(r).isEmpty() && p.lengthText(r).isEmpty());
        EXPECT_FALSE(p.txtNum[std::size_t(2 * r)]->isEnabled());
    }
    EXPECT_EQ(p.cobData[0]->itemText(entryOf(p.cobData[0], QStringLiteral("00004 "))), QStringLiteral("00004 発注者ｺｰﾄﾞ"));

    struct Case {
        const char *field;
        qint32 start, length;
        const char *entry, *attr, *startText, *lengthText;
        bool enabled;
    };
    // Items of attribute 9 or D are printed whole, shown as * in closed boxes. A text item stored
    // with 0 and 0 gets the proposed range, 1 and 98 for F00183. The last two names match no
    // entry, so their stored start and length are dropped with them.
    const Case cases[] = {
        {"F00001", 0, 0, "00001 ", "9", "*", "*", false},
        {"F00003", 0, 0, "00003 ", "D", "*", "*", false},
        {"F00004", 3, 7, "00004 ", "X", "3", "7", true},   // no test of the range on restoring
        {"F00183", 0, 0, "00183 ", "X", "1", "98", true},
        {"F99999", 5, 5, "(指定なし)", "", "", "", false},
        {"DatetakeIn", 1, 1, "(指定なし)", "", "", "", false},
    };
    // All cases go into the same row without clearing it, so each one also shows that nothing of
    // the case before is left: F99999 has to empty the 1 and 98 of F00183.
    for (const Case &c : cases) {
        p.SearchField(2, QString::fromUtf8(c.field), c.start, c.length);
        EXPECT_TRUE(p.cobData[2]->currentText().startsWith(QString::fromUtf8(c.entry))) << c.field;
        EXPECT_EQ(p.fieldAttr(2), QString::fromUtf8(c.attr)) << c.field;
        EXPECT_EQ(p.startText(2), QString::fromUtf8(c.startText)) << c.field;
        EXPECT_EQ(p.lengthText(2), QString::fromUtf8(c.lengthText)) << c.field;
        // Box 5 is the length box of row 2, at 2 * 2 + 1.
        EXPECT_EQ(p.txtNum[5]->isEnabled(), c.enabled) << c.field;
    }
}

TEST_F(Pickers, rangeBoxesAreCorrectedWhenLeft)
{
    frmRemarks2 p;
    EXPECT_EQ(p.windowTitle(), QStringLiteral("受注者用備考の設定"));
    ASSERT_EQ(p.rowCount(), 5);
    p.show();
    p.activateWindow();
    // Focus changes reach the boxes only in an active window, and every correction below depends
    // on them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    QLineEdit *start = p.txtNum[0], *length = p.txtNum[1];

    p.cobData[0]->setCurrentIndex(entryOf(p.cobData[0], QStringLiteral("00183 ")));
    EXPECT_EQ(start->text(), QStringLiteral("1"));
    EXPECT_EQ(length->text(), QStringLiteral("98"));
    typeAndLeave(length, QStringLiteral("99"), start);
    EXPECT_EQ(length->text(), QStringLiteral("98"));

    // Item length 12.
    p.cobData[0]->setCurrentIndex(entryOf(p.cobData[0], QStringLiteral("00004 ")));
    struct Step {
        bool intoStart;
        const char *typed, *startAfter, *lengthAfter;
    };
    // Each step goes on from the result of the one before, beginning at 1 and 12. Start 5 leaves
    // 12 - 5 + 1 = 8 characters, start 10 leaves 3. Length 5 at start 10 would end at 14, so the
    // start moves back to 8. Start 15 is cut to 12, which leaves 1. Text that is no number and 0
    // both give start 1.
    const Step steps[] = {
        {true, "5", "5", "8"}, {false, "20", "5", "8"}, {true, "10", "10", "3"}, {false, "5", "8", "5"},
        {false, "4", "8", "4"}, {true, "15", "12", "1"}, {true, "abc", "1", "1"}, {true, "0", "1", "1"},
    };
    for (const Step &s : steps) {
        if (s.intoStart)
            typeAndLeave(start, QString::fromUtf8(s.typed), length);
        else
            typeAndLeave(length, QString::fromUtf8(s.typed), start);
        EXPECT_EQ(start->text(), QString::fromUtf8(s.startAfter)) << s.typed;
        EXPECT_EQ(length->text(), QString::fromUtf8(s.lengthAfter)) << s.typed;
    }

    // Closing with Esc from a box corrects it as "閉じる" does; the rows are kept for the next showing.
    start->setFocus();
    start->selectAll();
    QTest::keyClicks(start, QStringLiteral("0"));
    // The 0 is still uncorrected here, since the focus has not left the box when Esc comes.
    QTest::keyClick(start, Qt::Key_Escape);
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(start->text(), QStringLiteral("1"));
    EXPECT_EQ(p.fieldName(0), QStringLiteral("F00004"));

    // The first entry is "(指定なし)": choosing it has to clear the item and close both range boxes.
    p.cobData[0]->setCurrentIndex(0);
    EXPECT_TRUE(p.fieldName(0).isEmpty());
    EXPECT_TRUE(start->text().isEmpty() && length->text().isEmpty());
    EXPECT_FALSE(start->isEnabled() || length->isEnabled());
}

TEST_F(Pickers, wordingKeepsItsLineBreaksWithinTheLimit)
{
    frmUsed1 w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("固定文言 - 納品書 発注者使用欄"));
    const QString wording = Original::defaultWording();
    w.setWordText(wording);
    EXPECT_EQ(w.wordText(), wording);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    // 79 characters and a line break (two, as kept) and 79 more: 160; nothing more is taken.
    const QString full = QString(79, QLatin1Char('a')) + QStringLiteral("\r\n") + QString(79, QLatin1Char('b'));
    // Emptying the box this way also resets the last accepted text, so the count starts from
    // nothing.
    w.setWordText(QString());
    w.txtWord->setFocus();
    QTest::keyClicks(w.txtWord, QString(79, QLatin1Char('a')));
    QTest::keyClick(w.txtWord, Qt::Key_Return);
    // Each key is checked by itself. The 80th b would make 161 and is refused; the cursor stood at
    // 160 in the box, whose restored text has 159 characters with its break as one, and goes back
    // to that end.
    QTest::keyClicks(w.txtWord, QString(80, QLatin1Char('b')));
    EXPECT_EQ(w.wordText(), full);
    // A break counts as two, so it would make 162 and is refused like a letter.
    QTest::keyClick(w.txtWord, Qt::Key_Return);
    EXPECT_EQ(w.wordText(), full);
}

TEST_F(Pickers, barCodePresetsListByFormWithTheirDigits)
{
    // All widths are 0, so no digit count can be worked out for this preset. Its name starts with
    // 000 to sort before the delivered ones, which the check of the first selected row relies on.
    db->execute(QStringLiteral("INSERT INTO M_BarCode (Name, P0, P1, P2, P3, P4, P5, Resolution) "
                               "VALUES ('000 幅なし', -1, 0, 0, 0, 0, 0, 600)"));
    auto cell = [](frmBarCode &p, const char *name, int column) {
        const auto found = p.lvwBarCode->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        return found.isEmpty() ? QStringLiteral("<none>") : found.first()->text(column);
    };
    {
        frmBarCode p;
        p.BarTarget = 1;
        p.BarMode = 1;
        p.show();
        EXPECT_EQ(p.windowTitle(), QStringLiteral("バーコードマスタ"));
        EXPECT_EQ(p.lvwBarCode->topLevelItemCount(), 7);
        EXPECT_TRUE(p.lvwBarCode->isColumnHidden(1));
        EXPECT_FALSE(p.lvwBarCode->isColumnHidden(5));
        // The count depends on BarTarget: the same widths at 600 give 24 here for target 1, and 23
        // for target 0.
        EXPECT_EQ(cell(p, "600dpi 標準", 7), QStringLiteral("24"));
        EXPECT_EQ(cell(p, "300dpi 標準", 7), QStringLiteral("27"));
        // No computable count: the cell stays empty and the list is shown all the same.
        EXPECT_EQ(cell(p, "000 幅なし", 7), QString());
        EXPECT_EQ(p.lvwBarCode->currentItem()->text(0), QStringLiteral("000 幅なし")) << "sorted, first selected";

        p.lvwBarCode->setCurrentItem(p.lvwBarCode->findItems(QStringLiteral("600dpi 標準"), Qt::MatchExactly).first());
        p.cmdAny[0]->click();
        EXPECT_TRUE(p.Accepted);
        // The picked values are P0, the five widths and, last, the digit count of column 7.
        EXPECT_EQ(p.PickedValues, (std::array<qint32, 7>{-1, 2, 9, 6, 15, 9, 24}));
    }
    {
        frmBarCode p;
        p.BarTarget = 0;
        p.BarMode = 2;
        p.show();
        EXPECT_EQ(p.lvwBarCode->topLevelItemCount(), 4);
        // Columns 3 to 6 hold P2 to P5, which the presets of this form leave at 0; P1 in column 2
        // and the count in column 7 are still needed.
        for (int c : {3, 4, 5, 6})
            EXPECT_TRUE(p.lvwBarCode->isColumnHidden(c)) << c;
        EXPECT_EQ(cell(p, "600dpi 相対 標準", 7), QStringLiteral("27"));
        EXPECT_EQ(cell(p, "300dpi 相対 標準", 7), QStringLiteral("21"));
        EXPECT_EQ(cell(p, "300dpi 相対 標準", 3), QString());
        // Presets of one form differ by their names: the name column shows them whole.
        EXPECT_GE(p.lvwBarCode->columnWidth(0), static_cast<QAbstractItemView *>(p.lvwBarCode)->sizeHintForColumn(0));
        // With no row selected, OK has to leave the window open and unaccepted; the second button
        // then closes it, still unaccepted.
        p.lvwBarCode->clearSelection();
        p.cmdAny[0]->click();
        EXPECT_FALSE(p.Accepted) << "OK without a selected row does nothing";
        EXPECT_TRUE(p.isVisible());
        p.cmdAny[1]->click();
        EXPECT_FALSE(p.Accepted);
        EXPECT_FALSE(p.isVisible());
    }
}
