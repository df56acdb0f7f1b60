#pragma once
// The printers of this machine: the CUPS destinations (through libcups) and the built-in "PDF".
#include "Printers.h"
#include <chrono>
#include <functional>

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
    bool lastListAnswered() override;
    JobFate jobFate(const ServerJobMark &job) override;
};

namespace detail {
// Called before each request of a job's hand-over to the print server: the list of queues, the
// queue's details, the job's creation, the start of its document, each piece of it, its end, and
// the question whether the server holds it whole. Tests act there as a print server that stops,
// hangs, restarts or refuses would. An empty function: none.
void setHandOverObserver(std::function<void()> observer);
// The longest a hand-over waits on the print server for one step (the connection, a write, an
// answer) before it fails as a broken connection; 30 s unless a test sets another.
void setServerWait(std::chrono::milliseconds wait);
}  // namespace detail

}  // namespace printers
