// The article window driven headless: field checks on leaving a field, the question about unsaved
// edits, saving, deleting and sorting, with the exact messages.
#include "SUBMODULE/article/ArticleEditor.h"
#include "SUBMODULE/article/frmArticle.h"
#include "SUBMODULE/article/nlArticle.h"
#include "platform/ui/MsgBox.h"
#include "testing/NaloTest.h"
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Compared for exact equality, CR LF included. The same question must appear on choosing another
// article and on closing the window.
const QString kChanged = QStringLiteral("内容が変更されています\r\n保存しますか");
const int kChangedStyle = vbmsg::vbYesNoCancel | vbmsg::vbQuestion;
const QString kRange = QStringLiteral("標準入数は 0 ～ 999999999.999 の範囲で入力してください");

// Each test gets its own temporary database, store, scripted message boxes and window. Rows are
// put in first with addRow(), then open() builds the window over them. What is shown is read from
// the window or its list model, and what is saved from the table.
class ArticleWindow : public ::testing::Test {
protected:
    // Only the database is opened here. The store is connected in open(), after the test has
    // written its rows.
    void SetUp() override { db = dao::Database::open(tmp.path()); }
    // Taken apart from the top down: the window goes first, then the store lets go of the
    // connection, and last the fixture drops its own handle.
    void TearDown() override
    {
        form.reset();
        store.setDbNalo(nullptr);
        db.reset();
    }

    // Writes straight to the table, past the window and the store, so call it before open(). The
    // own code and the kanji name are left empty. qty has to be a valid number, as the parse
    // result is dereferenced unchecked.
    void addRow(const QString &code, const QString &name, const QString &qty = QStringLiteral("0"))
    {
        db->execute(QStringLiteral("INSERT INTO M_Article (ArticleCustomerCode, ArticleMyCode, ArticleName, "
                                   "ArticleKanjiName, Quantity) VALUES (?, '', ?, '', ?)"),
                    {code, name, QVariant::fromValue(*Decimal::parse(qty))});
    }

    // Connects the store before building the window, whose constructor is given neither store nor
    // database. A second call builds the new window while the old one still exists, because the
    // assignment comes after the construction; tests that open in a loop therefore reset form at
    // the end of each round.
    frmArticle &open()
    {
        store.setDbNalo(db);
        form = std::make_unique<frmArticle>();
        form->show();
        form->activateWindow();
        // Activation is asynchronous, and the tests depend on real keyboard focus, so wait for it.
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return *form;
    }

    // As if pasted: the key filter of the box does not see it.
    void paste(QLineEdit *box, const QString &text)
    {
        // Focus comes first, so the box is the one being edited when the next key or click
        // arrives. With everything selected, insert() replaces the old text, and an empty string
        // simply clears the box.
        box->setFocus();
        box->selectAll();
        box->insert(text);
    }

    // Clicks go through the window, as the user's do, so the window sees them before its controls.
    void click(QWidget *w, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(form->windowHandle(), button, {}, w->mapTo(form.get(), pos));
    }

    void clickRow(int row)
    {
        // row counts in the order the list has at the moment, not in the order of insertion.
        // visualRect() gives viewport coordinates, so the viewport is the widget to click.
        const QModelIndex index = form->lvwArticle->model()->index(row, 0);
        click(form->lvwArticle->viewport(), form->lvwArticle->visualRect(index).center());
    }

    void clickHeader(int column)
    {
        QHeaderView *h = form->lvwArticle->header();
        // A column may lie outside the visible part, so scroll to it first. The scroll bar stops
        // at its maximum, so the click position is asked for again after scrolling instead of
        // being assumed to be the left edge.
        form->lvwArticle->horizontalScrollBar()->setValue(h->sectionPosition(column));
        click(h->viewport(), QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
    }

    int selectedRow() const
    {
        // -1 means that no item is selected, which is how the list looks while a new record is
        // shown.
        const auto rows = form->lvwArticle->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    QStringList column(int col) const
    {
        // The column's texts from top to bottom as the list model holds them, so both the contents
        // and the current sort order are checked.
        QStringList out;
        for (int r = 0; r < form->listModel().rowCount(); ++r)
            out << form->listModel().Text(r, col);
        return out;
    }

    QString tableName(const QString &code)
    {
        auto rs = db->openRecordset(QStringLiteral("SELECT ArticleName FROM M_Article WHERE ArticleCustomerCode = ?"),
                                    dao::RecordsetType::Snapshot, {code});
        return rs->eof() ? QStringLiteral("<none>") : rs->field(0).toString();
    }

    int tableCount()
    {
        // count(*) gives one row even for an empty table, so no eof() check is needed.
        auto rs = db->openRecordset(QStringLiteral("SELECT count(*) FROM M_Article"), dao::RecordsetType::Snapshot);
        return int(rs->field(0).toLongLong());
    }

    // Members are destroyed in reverse order, so the temporary database, declared first, outlives
    // everything that uses it.
    nalotest::TempDatabase tmp;
    dao::DatabasePtr db;
    nlArticle store;
    // Takes the place of real message boxes, which would wait for a user. Answers are given before
    // the action that opens the box; text, title and style are recorded in boxes(), and beeps are
    // counted.
    vbmsg::ScriptedDialogs dialogs;
    std::unique_ptr<frmArticle> form;
};

TEST_F(ArticleWindow, opensOnANewRecordWhenThereAreNoArticles)
{
    frmArticle &w = open();
    EXPECT_EQ(w.txtID->text(), QString());
    EXPECT_EQ(w.txtCode->text(), QString());
    // The preset quantity must not count as an edit; changed() is still false below.
    EXPECT_EQ(w.txtQuantity->text(), QStringLiteral("0"));
    EXPECT_EQ(w.focusWidget(), w.txtCode);
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_FALSE(w.editor().changed());
}

TEST_F(ArticleWindow, opensOnTheFirstArticleInListOrder)
{
    // Inserted as B, then A, so that opening on A proves the list is ordered by code and not by
    // insertion.
    addRow(QStringLiteral("B"), QStringLiteral("NB"), QStringLiteral("12.5"));
    addRow(QStringLiteral("A"), QStringLiteral("NA"));
    frmArticle &w = open();
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(w.txtCode->text(), QStringLiteral("A"));
    // Column 4 is the quantity: "0" belongs to A and "12.5" to B, again in code order.
    EXPECT_EQ(column(4), (QStringList{QStringLiteral("0"), QStringLiteral("12.5")}));
    EXPECT_FALSE(w.editor().changed());
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(ArticleWindow, leavingAFieldRunsItsCheck)
{
    frmArticle &w = open();
    // Each case is a box, the text put in, the text expected after Tab, and the message if the
    // check fails. Text that can be converted is: the code and name become half-width, the kanji
    // name full-width, and 1.23456 is rounded to 1.235. Text that fails stays as entered, so the
    // user can correct it.
    struct Case {
        QLineEdit *box;
        QString pasted;
        QString after;
        QString message;   // empty: no box, the focus moves on
    } cases[] = {
        {w.txtCode, QStringLiteral("ＡＢＣ１"), QStringLiteral("ABC1"), QString()},
        {w.txtCode, QStringLiteral("漢字"), QStringLiteral("漢字"), QStringLiteral("半角文字のみ入力可能です\r\n最大文字数は 25 桁です")},
        {w.txtName, QStringLiteral("ﾊﾟｰﾂ ガ"), QStringLiteral("ﾊﾟｰﾂ ｶﾞ"), QString()},
        {w.txtName, QStringLiteral("部品"), QStringLiteral("部品"), QStringLiteral("半角文字のみ入力可能です\r\n最大文字数は 30 桁です")},
        {w.txtNameKanji, QStringLiteral("ﾊﾟｰﾂa"), QStringLiteral("パーツａ"), QString()},
        {w.txtNameKanji, QStringLiteral("部品€"), QStringLiteral("部品€"), QStringLiteral("全角文字のみ入力可能です\r\n最大文字数は 30 桁です")},
        {w.txtQuantity, QStringLiteral("1.23456"), QStringLiteral("1.235"), QString()},
        {w.txtQuantity, QString(), QStringLiteral("0"), QString()},
        {w.txtQuantity, QStringLiteral("-5"), QStringLiteral("-5"), kRange},
        {w.txtQuantity, QStringLiteral("1234567890"), QStringLiteral("1234567890"), kRange},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        dialogs.clear();
        paste(c.box, c.pasted);
        QTest::keyClick(c.box, Qt::Key_Tab);
        EXPECT_EQ(c.box->text(), c.after);
        // The two outcomes exclude each other: either no box and the focus has moved on, or
        // exactly one box and the focus is still in the field.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.boxes().empty());
            EXPECT_NE(w.focusWidget(), c.box);
        } else {
            ASSERT_EQ(dialogs.boxes().size(), 1u);
            EXPECT_EQ(dialogs.boxes()[0].text, c.message);
            EXPECT_EQ(w.focusWidget(), c.box);
            // Leaves a value that passes, or moving to the next case's box would raise this
            // message again and spoil its count. The text boxes accept being empty on leaving,
            // even the code, which is only required on saving.
            paste(c.box, c.box == w.txtQuantity ? QStringLiteral("0") : QString());
        }
    }
}

TEST_F(ArticleWindow, quantityRefusesLettersAsTheyAreTyped)
{
    frmArticle &w = open();
    w.txtQuantity->setFocus();
    w.txtQuantity->clear();
    // "a" and "-" are refused with a beep each, and 1, 2, "." and 5 get through, giving 12.5 and
    // two beeps. Pasted text skips this filter, so a negative value can still get in and is caught
    // on leaving the field.
    QTest::keyClicks(w.txtQuantity, QStringLiteral("1a-2.5"));
    EXPECT_EQ(w.txtQuantity->text(), QStringLiteral("12.5"));
    EXPECT_EQ(dialogs.beeps(), 2);
}

TEST_F(ArticleWindow, aFailedCheckKeepsTheFocusAndTheListSelection)
{
    addRow(QStringLiteral("A"), QStringLiteral("NA"));
    addRow(QStringLiteral("B"), QStringLiteral("NB"));
    frmArticle &w = open();
    paste(w.txtQuantity, QStringLiteral("-5"));
    clickRow(1);
    // One box only: when the field's check fails, the question about unsaved edits is not reached,
    // and the click does not change the selection.
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, kRange);
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbOKOnly | vbmsg::vbInformation);
    EXPECT_EQ(w.focusWidget(), w.txtQuantity);
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(w.txtCode->text(), QStringLiteral("A"));
}

TEST_F(ArticleWindow, clickingAnotherArticleAfterAnEditAsks)
{
    const struct {
        int answer;
        int selected;
        QString shownCode;
        QString savedName;
    } cases[] = {
        {vbmsg::vbCancel, 0, QStringLiteral("A"), QStringLiteral("NA")},
        {vbmsg::vbNo, 1, QStringLiteral("B"), QStringLiteral("NA")},
        {vbmsg::vbYes, 1, QStringLiteral("B"), QStringLiteral("EDITED")},
    };
    addRow(QStringLiteral("A"), QStringLiteral("NA"));
    addRow(QStringLiteral("B"), QStringLiteral("NB"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // Puts the name back so that the cases do not depend on their order; a Yes has changed it
        // in the table.
        db->execute(QStringLiteral("UPDATE M_Article SET ArticleName = 'NA' WHERE ArticleCustomerCode = 'A'"));
        frmArticle &w = open();
        dialogs.clear();
        paste(w.txtName, QStringLiteral("EDITED"));
        // Has to be set before the click, because the box opens and is answered while the click is
        // being handled.
        dialogs.answer(c.answer);
        clickRow(1);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, kChanged);
        EXPECT_EQ(dialogs.boxes()[0].style, kChangedStyle);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("変更保存 確認..."));
        EXPECT_EQ(selectedRow(), c.selected);
        EXPECT_EQ(w.txtCode->text(), c.shownCode);
        if (c.answer == vbmsg::vbCancel) {
            EXPECT_EQ(w.txtName->text(), QStringLiteral("EDITED"));
            EXPECT_TRUE(w.editor().changed());
        } else {
            EXPECT_FALSE(w.editor().changed());
        }
        EXPECT_EQ(tableName(QStringLiteral("A")), c.savedName);
        // The old window has to be gone before the next round's open() builds another.
        form.reset();
    }
}

TEST_F(ArticleWindow, savingRunsTheFocusedFieldsCheckFirst)
{
    frmArticle &w = open();
    // Full-width text saved by Ctrl+S while still in the field is folded, not stored as typed.
    paste(w.txtCode, QStringLiteral("ＡＢＣ"));
    paste(w.txtQuantity, QStringLiteral("2"));
    w.txtCode->setFocus();
    // The shortcut is sent to the box itself and does not move the focus.
    QTest::keyClick(w.txtCode, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(tableName(QStringLiteral("ABC")), QString());
    EXPECT_EQ(w.txtCode->text(), QStringLiteral("ABC"));
    // The ID box is empty for a new record, so a filled one shows that the window now holds a
    // stored article.
    EXPECT_FALSE(w.txtID->text().isEmpty());
    EXPECT_EQ(selectedRow(), 0);

    // A negative quantity never reaches the table, whether saved by key or by the toolbar.
    paste(w.txtQuantity, QStringLiteral("-3"));
    QTest::keyClick(w.txtQuantity, Qt::Key_S, Qt::ControlModifier);
    // The toolbar action is found by its object name and its button is clicked through the window,
    // so this takes the same path as a user's click.
    QWidget *saveButton = w.Toolbar1->widgetForAction(w.Toolbar1->findChild<QAction *>(QStringLiteral("上書き保存")));
    click(saveButton, saveButton->rect().center());
    // One box for the key and one for the button. The table still has the 2 from the first save,
    // and the edit remains pending.
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes()[0].text, kRange);
    EXPECT_EQ(dialogs.boxes()[1].text, kRange);
    auto rs = db->openRecordset(QStringLiteral("SELECT Quantity FROM M_Article"), dao::RecordsetType::Snapshot);
    EXPECT_EQ(rs->field(0).value<Decimal>(), Decimal(2));
    EXPECT_TRUE(w.editor().changed());
}

TEST_F(ArticleWindow, refusedSavesKeepTheFieldsAndTheList)
{
    addRow(QStringLiteral("A"), QStringLiteral("NA"));
    addRow(QStringLiteral("DUP"), QStringLiteral("ND"));
    frmArticle &w = open();

    // A new article whose code exists (in another letter case).
    QTest::keyClick(w.txtCode, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(selectedRow(), -1);
    paste(w.txtCode, QStringLiteral("dup"));
    QTest::keyClick(w.txtCode, Qt::Key_S, Qt::ControlModifier);
    // "dup" collides with the stored "DUP", so letter case does not make a code different. The
    // record stays new: the ID is empty and the list still has its two items.
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("発注者品名ｺｰﾄﾞが重複しています"));
    EXPECT_EQ(w.txtID->text(), QString());
    EXPECT_EQ(w.txtCode->text(), QStringLiteral("dup"));
    EXPECT_EQ(w.listModel().rowCount(), 2);

    // A blank code.
    dialogs.clear();
    // Spaces alone count as no code.
    paste(w.txtCode, QStringLiteral("   "));
    QTest::keyClick(w.txtCode, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("発注者品名ｺｰﾄﾞを入力してください"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("品名ﾏｽﾀ - 登録..."));

    // An existing article given another article's code.
    dialogs.clear();
    // The unsaved new record is still in the window, so clicking row 0 first asks about saving it.
    // No discards it. That question is box 0, and the refused update below is box 1.
    dialogs.answer(vbmsg::vbNo);
    clickRow(0);
    paste(w.txtCode, QStringLiteral("DUP"));
    QTest::keyClick(w.txtCode, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes()[1].text, QStringLiteral("更新されませんでした\r\n発注者品名ｺｰﾄﾞが重複している可能性があります\r\n"
                                                      "入力した値を確認してください"));
    // The list keeps the stored code A while the field keeps the typed DUP, so the edit is not
    // lost.
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("A"), QStringLiteral("DUP")}));
    EXPECT_EQ(w.txtCode->text(), QStringLiteral("DUP"));
    EXPECT_TRUE(w.editor().changed());
}

// Two programs on one article: the second save, made over the row as it was read before the other
// program's save, writes nothing and says why.
TEST_F(ArticleWindow, aSaveOverAnotherProgramsChangeIsRefused)
{
    // name and quantity are what the table must hold afterwards; shownName and shownQuantity are
    // what the window must show. They differ wherever the user's edit is refused but kept on
    // screen.
    struct Case {
        const char *what;
        std::function<void(const dao::DatabasePtr &)> other;   // the other program's work on PART-1
        QString text;
        int answer;                 // to the box, where it asks
        QString name, quantity;     // the table's row afterwards ("<none>": no row)
        QString shownName, shownQuantity;
    };
    const QString stale = QStringLiteral("他のﾕｰｻﾞが この 品名 を変更したため保存できません\r\n\r\n変更後の 品名 を読み込みますか");
    const QString gone = QStringLiteral("他のﾕｰｻﾞが この 品名 を削除したため保存できません");
    // The other program runs its own article window's logic over its own connection.
    auto setQuantity = [](const dao::DatabasePtr &other) {
        // The store is not passed to the list or the editor, so it is connected before either is
        // created. The table holds only PART-1, so that is the article load() brings up.
        nlArticle theirs;
        theirs.setDbNalo(other);
        ArticleListModel list;
        ArticleEditor editor(list);
        editor.load();
        editor.setField(ArticleEditor::Field::Quantity, QStringLiteral("20"));
        // This runs in another process, where a failed gtest check would not reach this one. The
        // throw stops the work there, and the result of inOtherProcess is asserted below.
        if (!editor.save())
            throw std::runtime_error("the other program's save failed");
    };
    auto remove = [](const dao::DatabasePtr &other) {
        other->execute(QStringLiteral("DELETE FROM M_Article WHERE ArticleCustomerCode = 'PART-1'"));
    };
    // In both "changed" cases the table keeps CONNECTOR and 20, so nothing of this window's save
    // was written. No leaves CONNECTORA and the old 10 on screen; Yes replaces them with the other
    // program's values.
    const std::vector<Case> cases{
        {"changed, kept as edited", setQuantity, stale, vbmsg::vbNo, QStringLiteral("CONNECTOR"), QStringLiteral("20"),
         QStringLiteral("CONNECTORA"), QStringLiteral("10")},
        {"changed, loaded anew", setQuantity, stale, vbmsg::vbYes, QStringLiteral("CONNECTOR"), QStringLiteral("20"),
         QStringLiteral("CONNECTOR"), QStringLiteral("20")},
        {"deleted", remove, gone, vbmsg::vbOK, QStringLiteral("<none>"), QString(), QStringLiteral("CONNECTORA"),
         QStringLiteral("10")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db->execute(QStringLiteral("DELETE FROM M_Article"));
        addRow(QStringLiteral("PART-1"), QStringLiteral("CONNECTOR"), QStringLiteral("10"));
        frmArticle &w = open();
        // The window must have read the row before the other program touches it; that order is
        // what makes its copy out of date.
        ASSERT_EQ(w.txtName->text(), QStringLiteral("CONNECTOR"));
        const QString path = tmp.path();
        // The other process opens its own connection from the path instead of using this one's.
        ASSERT_TRUE(nalotest::inOtherProcess([&] { c.other(dao::Database::open(path)); }));

        dialogs.clear();
        dialogs.answer(c.answer);
        paste(w.txtName, QStringLiteral("CONNECTORA"));
        QTest::keyClick(w.txtName, Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, c.text);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("品名ﾏｽﾀ 保存..."));
        EXPECT_EQ(tableName(QStringLiteral("PART-1")), c.name);
        // An empty quantity marks the case where the row is deleted and there is nothing to read.
        if (!c.quantity.isEmpty()) {
            auto rs = db->openRecordset(QStringLiteral("SELECT Quantity FROM M_Article"), dao::RecordsetType::Snapshot);
            EXPECT_EQ(rs->field(0).value<Decimal>(), *Decimal::parse(c.quantity));
        }
        EXPECT_EQ(w.txtName->text(), c.shownName);
        EXPECT_EQ(w.txtQuantity->text(), c.shownQuantity);
        // The list agrees with the fields, even for the deleted article, whose item stays with 10.
        // value(0) gives an empty string for an empty list, so a missing item fails the comparison
        // instead of crashing.
        EXPECT_EQ(column(ArticleListModel::ColQuantity).value(0), c.shownQuantity);

        // Loaded anew, the next save goes through.
        if (c.answer == vbmsg::vbYes) {
            dialogs.clear();
            paste(w.txtName, QStringLiteral("CONNECTORB"));
            QTest::keyClick(w.txtName, Qt::Key_S, Qt::ControlModifier);
            EXPECT_TRUE(dialogs.boxes().empty());
            EXPECT_EQ(tableName(QStringLiteral("PART-1")), QStringLiteral("CONNECTORB"));
        }
        form.reset();
    }
}

TEST_F(ArticleWindow, deleteAsksAndShowsTheNeighbour)
{
    addRow(QStringLiteral("A"), QStringLiteral("NA"));
    addRow(QStringLiteral("B"), QStringLiteral("NB"));
    addRow(QStringLiteral("C"), QStringLiteral("NC"));
    frmArticle &w = open();
    // The second button, No, is the default, so pressing Enter does not delete.
    const int question = vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2;

    // The last item: No keeps it, Yes deletes it and shows the item now last.
    clickRow(2);
    // No answer is scripted for this first question, and the row must survive it.
    QTest::keyClick(w.txtCode, Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("[NC] を削除してよろしいですか"));
    EXPECT_EQ(dialogs.boxes()[0].style, question);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("品名削除"));
    EXPECT_EQ(tableCount(), 3);
    EXPECT_EQ(w.txtCode->text(), QStringLiteral("C"));   // Shift+Delete does not cut the text

    dialogs.answer(vbmsg::vbYes);
    QTest::keyClick(w.txtCode, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(tableName(QStringLiteral("C")), QStringLiteral("<none>"));
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // Nothing follows the deleted last item, so the one before it is shown.
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(w.txtCode->text(), QStringLiteral("B"));

    // The first item, with the Delete key in the list and unsaved edits that are dropped.
    clickRow(0);
    paste(w.txtMyCode, QStringLiteral("X"));
    // With the focus in the list the plain Delete key deletes the article; from a text box the
    // test uses Shift+Delete.
    w.lvwArticle->setFocus();
    dialogs.clear();
    dialogs.answer(vbmsg::vbYes);
    QTest::keyClick(w.lvwArticle, Qt::Key_Delete);
    // Only the delete question appears. The edit to the article being deleted is dropped without
    // asking about saving. The question names the article by its name, not its code.
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("[NA] を削除してよろしいですか"));
    // B has moved up into row 0, so after the first item is deleted the next one is shown.
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(w.txtCode->text(), QStringLiteral("B"));
    EXPECT_FALSE(w.editor().changed());

    // The only item: a new, unchanged record follows without a question about saving.
    dialogs.clear();
    dialogs.answer(vbmsg::vbYes);
    w.pressButton(QStringLiteral("削除"));
    EXPECT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(tableCount(), 0);
    EXPECT_EQ(w.listModel().rowCount(), 0);
    EXPECT_EQ(w.txtID->text(), QString());
    EXPECT_EQ(w.txtQuantity->text(), QStringLiteral("0"));
    EXPECT_EQ(w.focusWidget(), w.txtCode);
    EXPECT_FALSE(w.editor().changed());

    // Deleting a new record only beeps.
    dialogs.clear();
    w.pressButton(QStringLiteral("削除"));
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(dialogs.beeps(), 1);
}

TEST_F(ArticleWindow, columnClicksSortByTheShownText)
{
    addRow(QStringLiteral("B"), QStringLiteral("N1"), QStringLiteral("9"));
    addRow(QStringLiteral("A"), QStringLiteral("N2"), QStringLiteral("10"));
    addRow(QStringLiteral("C"), QStringLiteral("N3"), QStringLiteral("100"));
    frmArticle &w = open();
    // The list opens in code order A, B, C, so row 1 is B, the article with quantity 9.
    clickRow(1);   // B is shown
    clickHeader(4);
    // Compared as text, "10" comes before "100" and "100" before "9"; by number, 9 would be first.
    // A second click on the same column reverses the order.
    EXPECT_EQ(column(4), (QStringList{QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("9")}));
    clickHeader(4);
    EXPECT_EQ(column(4), (QStringList{QStringLiteral("9"), QStringLiteral("100"), QStringLiteral("10")}));
    // Another column starts ascending again, although the last sort was descending.
    clickHeader(0);
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // The shown record's item stays selected wherever it moves.
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(w.txtCode->text(), QStringLiteral("B"));
}

TEST_F(ArticleWindow, closingWithEditsAsks)
{
    addRow(QStringLiteral("A"), QStringLiteral("NA"));
    frmArticle &w = open();
    paste(w.txtQuantity, QStringLiteral("-1"));

    // The boxes are not cleared between the attempts, so they add up: one question for Cancel,
    // then the question and the range message for Yes, three in all.
    dialogs.answer(vbmsg::vbCancel);
    EXPECT_FALSE(w.close());
    // Yes with a quantity that fails its check: the window stays and nothing is saved.
    dialogs.answer(vbmsg::vbYes);
    EXPECT_FALSE(w.close());
    ASSERT_EQ(dialogs.boxes().size(), 3u);
    EXPECT_EQ(dialogs.boxes()[0].text, kChanged);
    EXPECT_EQ(dialogs.boxes()[1].text, kChanged);
    EXPECT_EQ(dialogs.boxes()[2].text, kRange);
    EXPECT_TRUE(w.isVisible());

    paste(w.txtQuantity, QStringLiteral("7"));
    // No closes the window and drops the 7; the table keeps the 0 that addRow() wrote.
    dialogs.answer(vbmsg::vbNo);
    EXPECT_TRUE(w.close());
    auto rs = db->openRecordset(QStringLiteral("SELECT Quantity FROM M_Article"), dao::RecordsetType::Snapshot);
    EXPECT_EQ(rs->field(0).value<Decimal>(), Decimal(0));
}

TEST_F(ArticleWindow, rightClickOnTheBackgroundOpensThePopupMenu)
{
    addRow(QStringLiteral("A"), QStringLiteral("NA"));
    frmArticle &w = open();
    // A point near the right edge, level with the code box. The assertion below makes sure no
    // control lies there, or the click would go to that control and not to the window.
    const QPoint background(w.width() - 5, w.txtCode->y());
    ASSERT_EQ(w.childAt(background), nullptr);
    click(&w, background, Qt::RightButton);
    EXPECT_TRUE(w.mnuPop->isVisible());
    w.mnuPop->findChild<QAction *>(QStringLiteral("mnuPopNew"))->trigger();
    // Triggering the action from code does not close the menu as a user's choice would, so it is
    // hidden by hand.
    w.mnuPop->hide();
    EXPECT_EQ(w.txtID->text(), QString());
    EXPECT_EQ(selectedRow(), -1);
}

TEST_F(ArticleWindow, showArticleOpensTheWindowModallyOverTheCache)
{
    addRow(QStringLiteral("A"), QStringLiteral("NA"));
    // open() is not used here: ShowArticle() makes its own window, and form stays empty.
    store.setDbNalo(db);
    QString shownCode;
    bool modal = false;
    // Must be set up before ShowArticle(), which does not return until the window is closed. The
    // timer fires in the event loop that runs meanwhile, looks at the window and closes it.
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<frmArticle *>(QApplication::activeModalWidget());
        // Without the expected window the values keep their starting state, and the checks after
        // the call fail.
        if (!w)
            return;
        modal = w->isModal();
        shownCode = w->txtCode->text();
        // Nothing has been edited, so closing asks no question and lets ShowArticle() return.
        w->close();
    });
    store.ShowArticle();
    EXPECT_TRUE(modal);
    EXPECT_EQ(shownCode, QStringLiteral("A"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
