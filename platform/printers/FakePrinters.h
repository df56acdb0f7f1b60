#pragma once
// A printer set made up for tests: printers with the capabilities and current settings a test gives
// them, raw jobs kept in memory, page jobs written as PDF files into a folder of the test's choosing.
// An empty set is a machine without printers (the 484 case).
#include "Printers.h"
#include <QMap>

namespace printers {

class FakePrinterSystem : public PrinterSystem {
public:
    struct Printer {
        PrinterInfo info;
        DeviceCaps caps;
        DeviceDefaults defaults;
    };
    struct RawOutput {
        QString printer;
        QString docName;
        QByteArray bytes;
        int pages = 0;
        bool ended = false;
        bool cancelled = false;
    };

    // A printer with two papers (A4, B5), two bins (auto, manual) and two resolutions (600, 300 dpi).
    static Printer standardPrinter(const QString &name, const QString &port = QStringLiteral("ipp://fake/"));

    std::vector<Printer> printerList;
    QString platformDefault;               // what CUPS would call its default
    bool answers = true;                   // false: a print server that does not answer
    QString pageJobFolder;                 // page jobs write <folder>/<docName>-<n>.pdf; empty refuses them
    bool pageJobNewPageFails = false;      // a page job's every further page is refused
    bool pageJobEndFails = false;          // a page job's hand-over is refused (the job dropped)
    std::vector<RawOutput> rawJobs;        // every raw job started, in order
    QStringList pageJobFiles;
    QStringList pageJobPrinters;           // the printer each page job went to
    std::vector<PageSetup> pageJobSetups;  // the settings each page job was started with

    std::vector<PrinterInfo> printers() override;
    QString systemDefault() override { return platformDefault; }
    bool serverAnswers() override { return answers; }
    DeviceCaps capabilities(const QString &name) override;
    std::optional<DeviceDefaults> defaults(const QString &name) override;
    std::unique_ptr<RawJob> startRawJob(const QString &name, const QString &docName) override;
    std::unique_ptr<PageJob> startPageJob(const QString &name, const QString &docName,
                                          const PageSetup &setup) override;
};

}  // namespace printers
