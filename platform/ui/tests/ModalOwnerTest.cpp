// Every window shown modally is tied to the window it belongs to, so a window manager keeps the
// two together: a dialog with a parent, one without (the owner is the window in front), one opened
// from another modal window, one whose parent is no longer shown, and a message box.
#include "platform/ui/ModalOwner.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Runs check on the modal window in front once it is shown, then closes it.
void whenShown(const std::function<void(QWidget *)> &check)
{
    QTimer::singleShot(0, [check] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        check(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
}

QWindow *transientParentOf(QWidget *w)
{
    return w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
}

}  // namespace

TEST(ModalOwner, everyModalWindowBecomesTransientForItsOwner)
{
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("main"));
    main.show();
    ASSERT_NE(main.windowHandle(), nullptr);

    // Without a parent: the main window owns it, also when nothing is active.
    bool checked = false;
    QDialog lone;
    whenShown([&](QWidget *modal) {
        EXPECT_EQ(modal, &lone);
        EXPECT_EQ(transientParentOf(modal), main.windowHandle());
        EXPECT_EQ(vbform::modalOwnerOf(modal), &main);
        checked = true;
    });
    lone.exec();
    EXPECT_TRUE(checked);

    // A dialog opened from a modal window belongs to that window, parent or not.
    QDialog outer;
    QDialog inner;
    bool innerChecked = false;
    whenShown([&](QWidget *first) {
        EXPECT_EQ(first, &outer);
        whenShown([&](QWidget *second) {
            EXPECT_EQ(second, &inner);
            EXPECT_EQ(transientParentOf(second), outer.windowHandle());
            innerChecked = true;
        });
        inner.exec();
        outer.reject();
    });
    outer.exec();
    EXPECT_TRUE(innerChecked);

    // A message box over a window with a parent of its own: that window's top window.
    QDialog child(&main);
    bool childChecked = false;
    whenShown([&](QWidget *modal) {
        EXPECT_EQ(transientParentOf(modal), main.windowHandle());
        childChecked = true;
    });
    child.exec();
    EXPECT_TRUE(childChecked);

    // A parent that is no longer shown (a dialog just closed) hands its window on to the one in front.
    QDialog closed(&main);
    QDialog overClosed(&closed);
    bool overClosedChecked = false;
    whenShown([&](QWidget *modal) {
        EXPECT_EQ(transientParentOf(modal), main.windowHandle());
        overClosedChecked = true;
    });
    overClosed.exec();
    EXPECT_TRUE(overClosedChecked);

    bool boxChecked = false;
    whenShown([&](QWidget *modal) {
        EXPECT_NE(qobject_cast<QMessageBox *>(modal), nullptr);
        EXPECT_EQ(transientParentOf(modal), main.windowHandle());
        boxChecked = true;
    });
    vbmsg::MsgBox(QStringLiteral("確認"), vbmsg::vbOKOnly, QStringLiteral("title"));
    EXPECT_TRUE(boxChecked);

    // A window shown without modality is left as it is.
    QDialog modeless;
    modeless.show();
    EXPECT_EQ(transientParentOf(&modeless), nullptr);
}
