// Every window shown modally is tied to the window it belongs to, so a window manager keeps the
// two together: a dialog with a parent, one without (the owner is the window in front), one opened
// from another modal window, one whose parent is no longer shown, and a message box.
#include "platform/ui/ModalOwner.h"
#include "platform/ui/MsgBox.h"
#include "testing/ModalWatch.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QWindow>
#include <gtest/gtest.h>
#include <functional>

namespace {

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

    QDialog lone;
    QDialog outer;
    QDialog inner;
    QDialog child(&main);
    QDialog closed(&main);
    QDialog overClosed(&closed);

    const struct {
        const char *name;
        std::function<void()> open;      // shows the window modally, returns once it is closed
        QWidget *window;                 // the window expected in front; nullptr: a message box
        QWidget *owner;                  // whose window it must be transient for
        QWidget *ownerInFront;           // what modalOwnerOf names once it is in front, where checked
    } cases[] = {
        // Without a parent: the main window owns it, also when nothing else is active.
        {"a dialog without a parent", [&] { lone.exec(); }, &lone, &main, &main},
        // A dialog opened from a modal window belongs to that window, parent or not.
        {"a dialog opened from a modal dialog",
         [&] {
             nalotest::ModalWatch outerShown(QStringLiteral("the outer dialog"), nalotest::isWindow(&outer),
                                             [&](QWidget *) { inner.exec(); });
             outer.exec();
         },
         &inner, &outer, nullptr},
        // A window with a parent of its own: that parent's top window.
        {"a dialog with a parent", [&] { child.exec(); }, &child, &main, nullptr},
        // A parent that is no longer shown (a dialog just closed) hands its window on to the one in front.
        {"a dialog whose parent is not shown", [&] { overClosed.exec(); }, &overClosed, &main, nullptr},
        {"a message box",
         [] { vbmsg::MsgBox(QStringLiteral("確認"), vbmsg::vbOKOnly, QStringLiteral("title")); }, nullptr, &main,
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const nalotest::ModalWatch::Match expected =
            c.window ? nalotest::isWindow(c.window) : nalotest::isWindowOf<QMessageBox>();
        nalotest::ModalWatch watch(QString::fromUtf8(c.name), expected, [&](QWidget *modal) {
            EXPECT_EQ(transientParentOf(modal), c.owner->windowHandle());
            if (c.ownerInFront) {
                EXPECT_EQ(vbform::modalOwnerOf(modal), c.ownerInFront);
            }
        });
        c.open();
    }

    // A window shown without modality is left as it is.
    QDialog modeless;
    modeless.show();
    EXPECT_EQ(transientParentOf(&modeless), nullptr);
}
