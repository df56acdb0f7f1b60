#pragma once
// nlPrinting: the print-job class. The main program creates one for each print command, sets
// CurrentFolder and SATOEnabled, calls one run and releases it. Creating it (re)builds the shared
// printing state of the library (PrintingState): a new environment and customer collection handle,
// the open database and the printing options; releasing it drops the environment and customers.
// Creation traps nothing: without a printer the environment's error reaches the creator.
#include "PrintingState.h"
#include "nlDeliveryData.h"
#include <QString>

namespace Jorv_Printing {

enum PrintMode : qint32 { AutoStart = 1, ManualStart = 2, NoDisplay = 3 };

class nlPrinting {
public:
    nlPrinting();
    ~nlPrinting();
    nlPrinting(const nlPrinting &) = delete;
    nlPrinting &operator=(const nlPrinting &) = delete;

    qint32 PageNo = 0;          // page counter of the open job; 0 while none is open
    qint32 PagePosition = 0;    // position on the sheet of the next slip or label (1-based)
    QString CurrentFolder;      // where DUMMY.FED and IMG600.STP are looked up
    bool SATOEnabled = false;   // labels go to the SATO label printer

    // The Priority option, read at creation and kept per object.
    bool Priority() const { return m_priority; }

    // The stamp image of the slips: CurrentFolder joined with IMG600.STP.
    QString stampPath() const;

    QString GetDllVersion() const;        // "50.0.21"
    QString GetFileName() const;          // the library file's name without folder and extension
    QString GetFileDescription() const;   // "Printing"

private:
    bool m_priority = false;
};

}  // namespace Jorv_Printing

using Jorv_Printing::nlPrinting;
