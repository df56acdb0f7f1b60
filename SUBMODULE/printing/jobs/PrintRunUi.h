#pragma once
// What a print run shows and asks, behind one small interface: the progress window with its bar
// and Stop button, and the start-position dialog. The runs hold one; by default it is the windows
// (frmPrinting, frmSetting), and tests script it. Questions and messages go through vbmsg.
#include <QString>
#include <memory>

class QWidget;

namespace Jorv_Printing {

class PrintRunUi {
public:
    virtual ~PrintRunUi();
    // Shows the progress window (anew: the stop state is cleared) with its bar at 0. An empty
    // caption keeps the window's own, "印刷中...".
    virtual void showProgress(const QString &caption, const QString &text) = 0;
    virtual void setProgress(float fraction) = 0;
    virtual void closeProgress() = 0;
    // Lets the event loop run once; true when the user confirmed Stop in the progress window.
    // False while no progress window is shown.
    virtual bool stopRequested() = 0;
    // The start-position dialog (FormType 1 slips, 2 labels, 3 no position); position is the first
    // position on entry and the chosen one after a true (Start) result.
    virtual bool askStart(quint8 formType, const QString &text, quint8 &position) = 0;
};

// The windows of the printing library, owned by the given window.
std::unique_ptr<PrintRunUi> makeWindowRunUi(QWidget *owner = nullptr);

}  // namespace Jorv_Printing
