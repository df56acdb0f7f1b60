// The package quantities window, headless: the grid as a clerk types into it, "均等割り", and
// "戻る" with each answer of its question.
#include "SUBMODULE/entry/frmQuantity.h"
#include "platform/ui/MsgBox.h"
#include "testing/NaloTest.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace Jorv_Input;

class QuantityWindow : public ::testing::Test {
protected:
    void open(const QString &delivered, const QString &perPackage)
    {
        window = std::make_unique<frmQuantity>(packages, changed);
        window->txtDelivery()->setText(delivered);
        window->txtEquality()->setText(perPackage);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    QString cell(int row) const { return window->grid()->model()->index(row - 1, 0).data().toString(); }
    int currentRow() const { return window->grid()->currentIndex().row() + 1; }

    vbmsg::ScriptedDialogs dialogs;
    PackageGrid::Packages packages{};
    bool changed = false;
    std::unique_ptr<frmQuantity> window;
};

TEST_F(QuantityWindow, aClerkTypesPackagesWithEnterTabAndArrows)
{
    packages[1] = Decimal(12);
    open(QStringLiteral("12"), QStringLiteral("12"));
    EXPECT_EQ(cell(1), QStringLiteral("12.000"));
    EXPECT_EQ(window->txtTotal()->text(), QStringLiteral("12.000"));
    QTableView *grid = window->grid();
    grid->setFocus();
    QTest::keyClicks(grid, QStringLiteral("4"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(cell(1), QStringLiteral("4.000"));
    EXPECT_EQ(currentRow(), 2);
    QTest::keyClick(grid, Qt::Key_6);                                  // opens the editor
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(".5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(cell(2), QStringLiteral("6.500"));
    EXPECT_EQ(currentRow(), 3);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(currentRow(), 2);
    EXPECT_EQ(window->txtTotal()->text(), QStringLiteral("10.500"));
    // The total under the delivered quantity shows in the highlight colour, emphasised.
    EXPECT_TRUE(window->txtTotal()->font().bold());
    EXPECT_EQ(window->txtTotal()->palette().color(QPalette::Text), window->palette().color(QPalette::Highlight));

    // A click far below lands on the first empty row.
    const QModelIndex far = grid->model()->index(49, 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(far).center());
    EXPECT_EQ(currentRow(), 3);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(QuantityWindow, backAsksAboutChangesAndStoresOnlyAMatchingTotal)
{
    // Untouched: no question, nothing stored.
    open(QStringLiteral("10"), QStringLiteral("3"));
    window->toolButton(QStringLiteral("戻る"))->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_FALSE(changed);

    open(QStringLiteral("10"), QStringLiteral("3"));
    window->toolButton(QStringLiteral("均等割り"))->trigger();
    EXPECT_EQ(cell(4), QStringLiteral("1.000"));
    EXPECT_EQ(window->txtTotal()->text(), QStringLiteral("10.000"));
    EXPECT_FALSE(window->txtTotal()->font().bold());
    dialogs.answer(vbmsg::vbCancel);
    window->toolButton(QStringLiteral("戻る"))->trigger();
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("変更内容を保存しますか"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("[入数情報] - 保存確認"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbYesNoCancel | vbmsg::vbQuestion);

    // Yes with a total that does not match stays open.
    window->grid()->model()->setData(window->grid()->model()->index(3, 0), QStringLiteral("0.999"));
    EXPECT_TRUE(window->txtTotal()->font().bold());
    dialogs.clear();
    dialogs.answer(vbmsg::vbYes);
    window->toolButton(QStringLiteral("戻る"))->trigger();
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes()[1].text, QStringLiteral("入数の合計が納入数量と一致しません"));
    EXPECT_EQ(dialogs.boxes()[1].title, QStringLiteral("入力ｴﾗｰ"));
    EXPECT_FALSE(changed);

    // No leaves the list as it was.
    dialogs.answer(vbmsg::vbNo);
    window->toolButton(QStringLiteral("戻る"))->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(packages[1].isZero());
    EXPECT_FALSE(changed);

    // Yes with a matching total stores all 100 entries.
    open(QStringLiteral("10"), QStringLiteral("3"));
    window->toolButton(QStringLiteral("均等割り"))->trigger();
    dialogs.answer(vbmsg::vbYes);
    window->toolButton(QStringLiteral("戻る"))->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(changed);
    EXPECT_EQ(packages[1], Decimal(3));
    EXPECT_EQ(packages[4], Decimal(1));
    EXPECT_TRUE(packages[5].isZero());
}

TEST_F(QuantityWindow, noKeyboardJumpLeavesAGapAndEveryFilledCellIsHandedBack)
{
    packages[1] = Decimal(4);
    packages[2] = Decimal(3);
    open(QStringLiteral("12"), QStringLiteral("12"));
    QTableView *grid = window->grid();
    grid->setFocus();
    // From a filled row, Page Down and Ctrl+End land on the first empty row, not below it.
    const struct { Qt::Key key; Qt::KeyboardModifiers modifiers; } jumps[] = {
        {Qt::Key_PageDown, Qt::NoModifier}, {Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Down, Qt::NoModifier}};
    for (const auto &j : jumps) {
        grid->setCurrentIndex(grid->model()->index(1, 0));
        ASSERT_EQ(currentRow(), 2);
        QTest::keyClick(grid, j.key, j.modifiers);
        EXPECT_EQ(currentRow(), 3) << j.key;
    }
    // A package typed far below the last, however it got there, still reaches the list, right
    // behind the others: the total the window accepts is what the row keeps.
    grid->model()->setData(grid->model()->index(49, 0), QStringLiteral("5"));
    EXPECT_EQ(window->txtTotal()->text(), QStringLiteral("12.000"));
    dialogs.answer(vbmsg::vbYes);
    window->toolButton(QStringLiteral("戻る"))->trigger();
    ASSERT_FALSE(window->isVisible());
    EXPECT_TRUE(changed);
    EXPECT_EQ(packages[1], Decimal(4));
    EXPECT_EQ(packages[2], Decimal(3));
    EXPECT_EQ(packages[3], Decimal(5));
    EXPECT_TRUE(packages[4].isZero());
}

TEST_F(QuantityWindow, equalDivisionWithoutLeavingThePerPackageFieldStoresThreePlaces)
{
    open(QStringLiteral("100"), QStringLiteral("0"));
    window->txtEquality()->setFocus();
    QTest::keyClick(window->txtEquality(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->txtEquality(), QStringLiteral("33.3335"));
    // The toolbar takes no focus: the field is never left, so its own check has not run.
    window->toolButton(QStringLiteral("均等割り"))->trigger();
    ASSERT_EQ(window->txtEquality()->text(), QStringLiteral("33.3335"));
    EXPECT_EQ(cell(1), QStringLiteral("33.334"));
    EXPECT_EQ(cell(3), QStringLiteral("33.332"));
    EXPECT_EQ(window->txtTotal()->text(), QStringLiteral("100.000"));
    dialogs.answer(vbmsg::vbYes);
    window->toolButton(QStringLiteral("戻る"))->trigger();
    ASSERT_FALSE(window->isVisible());
    EXPECT_TRUE(changed);
    EXPECT_EQ(packages[1], *Decimal::parse(QStringLiteral("33.334")));
    EXPECT_EQ(packages[2], *Decimal::parse(QStringLiteral("33.334")));
    EXPECT_EQ(packages[3], *Decimal::parse(QStringLiteral("33.332")));
    EXPECT_TRUE(packages[4].isZero());
}
