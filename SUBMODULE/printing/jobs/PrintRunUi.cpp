/*
 * Shows a print run's progress and asks for its start position through real windows. One progress
 * window at most is held, from showProgress to closeProgress. It deletes itself when closed, and
 * the QPointer then reads as null, so later progress calls do nothing and stopRequested answers
 * false.
 */
#include "PrintRunUi.h"
#include "frmSetting.h"
#include "SUBMODULE/printing/progress/frmPrinting.h"
#include <QApplication>
#include <QLabel>
#include <QPointer>

namespace Jorv_Printing {

PrintRunUi::~PrintRunUi() = default;

namespace {

class WindowRunUi final : public PrintRunUi {
public:
    explicit WindowRunUi(QWidget *owner) : m_owner(owner) {}
    ~WindowRunUi() override { closeProgress(); }

    void showProgress(const QString &caption, const QString &text) override
    {
        closeProgress();
        m_window = new frmPrinting(m_owner);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        if (!caption.isEmpty())
            m_window->setWindowTitle(caption);
        modProgress::ShowProgress(m_window->picPercent(), 0.0f, true);
        m_window->lblPrinting()->setText(text);
        m_window->show();
        // The run keeps this thread busy, so the new window gets painted only if events are
        // handled here.
        QApplication::processEvents();
    }
    void setProgress(float fraction) override
    {
        if (m_window)
            modProgress::ShowProgress(m_window->picPercent(), fraction, true);
    }
    void closeProgress() override
    {
        if (m_window)
            m_window->unload();
        m_window = nullptr;
    }
    bool stopRequested() override
    {
        // A click on Stop arrives only through this call, which may also close the window, so
        // m_window is tested after it.
        QApplication::processEvents();
        if (!m_window)
            return false;
        m_window->activateWindow();
        return m_window->StopPrinting();
    }
    bool askStart(quint8 formType, const QString &text, quint8 &position) override
    {
        frmSetting dialog(m_owner);
        dialog.setFormType(formType);
        dialog.setStartPosition(position);
        dialog.lblSetting()->setText(text);
        dialog.exec();
        // Written back even when the dialog was not started, so the caller must check the result
        // before using position.
        position = dialog.StartPosition();
        return dialog.Result();
    }

private:
    QWidget *m_owner;
    QPointer<frmPrinting> m_window;
};

}  // namespace

std::unique_ptr<PrintRunUi> makeWindowRunUi(QWidget *owner) { return std::make_unique<WindowRunUi>(owner); }

}  // namespace Jorv_Printing
