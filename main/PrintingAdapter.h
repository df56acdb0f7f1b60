#pragma once
// The print jobs behind the main window's print commands: one print-job object of the printing
// library per command, its runs shown over the main window.
#include "modLibraries.h"
#include "SUBMODULE/printing/jobs/nlPrinting.h"

class PrintingAdapter : public mainlib::PrintingObject {
public:
    QString GetDllVersion() const override { return m_printing.GetDllVersion(); }
    QString GetFileName() const override { return m_printing.GetFileName(); }
    QString GetFileDescription() const override { return m_printing.GetFileDescription(); }
    void setCurrentFolder(const QString &folder) override { m_printing.CurrentFolder = folder; }
    void setSATOEnabled(bool enabled) override { m_printing.SATOEnabled = enabled; }
    bool Print_AllDelivery(mainlib::PrintMode mode, QWidget *owner, const QStringList &selection) override
    {
        m_printing.setRunUi(Jorv_Printing::makeWindowRunUi(owner));
        QStringList keys = selection;   // the run drops keys from its own copy; nobody reads it back
        return m_printing.Print_AllDelivery(mode, 0, keys);
    }
    bool Print_AllDLabel(mainlib::PrintMode mode, QWidget *owner, const QStringList &selection) override
    {
        m_printing.setRunUi(Jorv_Printing::makeWindowRunUi(owner));
        QStringList keys = selection;
        return m_printing.Print_AllDLabel(mode, 0, keys);
    }

private:
    nlPrinting m_printing;
};
