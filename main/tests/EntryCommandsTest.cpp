// The main window's entry commands with the real entry library: the window opens on the selected
// rows, and the list shows what was saved once it has closed.
#include "MainFixture.h"
#include "main/InputAdapter.h"
#include "SUBMODULE/dataview/viewDelivery.h"
#include "SUBMODULE/entry/frmData.h"
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QToolButton>

using EntryCommands = MainFixture;

namespace {
// The texts of every cell of the list.
QStringList listTexts(QTableView *view)
{
    QStringList texts;
    const QAbstractItemModel *m = view->model();
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            texts << m->index(r, c).data().toString();
    return texts;
}
}  // namespace

TEST_F(EntryCommands, inputOpensTheEntryWindowOnTheFirstSelectedRowAndTheListShowsTheSave)
{
    seed();
    // What the checks before saving require of a row: item code, quantities, dates.
    check()->execute(QStringLiteral("UPDATE T_Delivery SET F00024 = 'ITEM', F00015 = 5, F00036 = 5, "
                                    "F00031 = '2005-01-02 00:00:00', F00039 = '2005-01-03 00:00:00'"));
    mainlib::libraries().createInput = [] { return std::make_unique<InputAdapter>(); };
    ASSERT_NE(start(), nullptr);
    EXPECT_TRUE(window->action(QStringLiteral("mnuFileNew"))->isEnabled());
    EXPECT_TRUE(window->action(QStringLiteral("mnuFileEdit"))->isEnabled());
    EXPECT_TRUE(window->toolButton(QStringLiteral("Input"))->isEnabled());

    choose(QStringLiteral("1_Key"));
    window->list()->AllSelect(Jorv_DataView::isAll);
    int opened = 0;
    // The main window lets events run before the entry window opens: wait for it.
    std::function<void()> step = [&] {
        auto *w = qobject_cast<Jorv_Input::frmData *>(QApplication::activeModalWidget());
        if (!w) {
            QTimer::singleShot(10, step);
            return;
        }
        ++opened;
        w->activateWindow();
        // A dialog tied to its owner counts as active while the owner still holds the focus: wait
        // for the keyboard focus itself before typing.
        EXPECT_TRUE(QTest::qWaitFor([w] { return QGuiApplication::focusWindow() == w->windowHandle(); }));
        EXPECT_EQ(w->box(Jorv_Input::Fld::PaymentKeyNo)->text(), QStringLiteral("K1"));
        EXPECT_EQ(w->listMenu()->actions().size(), 2);
        w->state().enableEditing(true);
        w->state().setText(Jorv_Input::Fld::PaymentKeyNo, QStringLiteral("K1X"));
        EXPECT_TRUE(w->state().hasChanges());
        QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_S));
        EXPECT_FALSE(w->state().hasChanges());
        w->close();
        if (w->isVisible()) {
            ADD_FAILURE() << "the entry window stayed open";
            w->unloadForm();
        }
    };
    QTimer::singleShot(0, step);
    window->toolButton(QStringLiteral("Input"))->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(dialogs->boxes().empty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT F00159 FROM T_Delivery WHERE F00007 = 'ORD-1'")).toString(),
              QStringLiteral("K1X"));
    EXPECT_TRUE(listTexts(window->list()->listView()).contains(QStringLiteral("K1X")));
}
