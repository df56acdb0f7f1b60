#pragma once
// The printers of this machine: the CUPS destinations (through libcups) and the built-in "PDF".
#include "Printers.h"

namespace printers {

class CupsPrinterSystem : public PrinterSystem {
public:
    std::vector<PrinterInfo> printers() override;
    QString systemDefault() override;
    DeviceCaps capabilities(const QString &name) override;
    std::optional<DeviceDefaults> defaults(const QString &name) override;
    std::unique_ptr<RawJob> startRawJob(const QString &name, const QString &docName) override;
    std::unique_ptr<PageJob> startPageJob(const QString &name, const QString &docName, const PageSetup &setup) override;
    bool serverAnswers() override;
};

}  // namespace printers
