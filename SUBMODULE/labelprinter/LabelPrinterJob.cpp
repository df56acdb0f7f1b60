/*
 * Adapts clsSATO to the printing library's label-printer interface: the installed factory makes a
 * job for each request, and the job forwards start, label and end to the clsSATO it owns.
 */
#include "LabelPrinterJob.h"
#include "clsSATO.h"
#include "SUBMODULE/printing/jobs/LabelPrinterPort.h"

namespace Jorv_Sato {

namespace {
class SatoLabelJob : public Jorv_Printing::LabelPrinterJob {
public:
    explicit SatoLabelJob(const QString &settingsPath) : m_sato(clsSATO::Creation::AskWhenNoPrinter, settingsPath) {}
    bool PrintStart() override { return m_sato.PrintStart(); }
    bool PrintLabel(const QString &record) override { return m_sato.PrintLabel(record); }
    bool PrintEnd() override { return m_sato.PrintEnd(); }
private:
    clsSATO m_sato;
};
}  // namespace

void installLabelPrinter(const QString &settingsPath)
{
    // Captured by copy, because the factory can run after this call has returned.
    Jorv_Printing::setLabelPrinterFactory([settingsPath] { return std::make_unique<SatoLabelJob>(settingsPath); });
}

}  // namespace Jorv_Sato
