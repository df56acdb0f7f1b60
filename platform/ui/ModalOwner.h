#pragma once
// Modal windows stay with their owner. Every window shown modally (a message box, a dialog, a form
// shown with exec) is made a transient window of the window it belongs to before it appears: its
// parent's window while that is shown, else the modal window or the active window in front when it
// opens, else the program's main window. A window manager then keeps it above that window and minimises the two
// together, so no modal window can be put away while its owner waits, blocked, for it.
// This holds for every window of the program without a call: the check runs on each window shown.
class QWidget;

namespace vbform {

// The window a modal window about to be shown belongs to; nullptr when there is none.
QWidget *modalOwnerOf(const QWidget *window);

}  // namespace vbform
