#pragma once
// The printing state of the library, one set per process: the environment, database and customer
// collection that the last created print-job object took, and the printing options it read. The
// record loader, the data-field filler and the page routines all read this set.
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/database/Dao.h"
#include <memory>

namespace Jorv_Printing {

// Options of section "Printing" (the user's value, else the machine's, else the default).
struct PrintingOptions {
    bool Line = false;
    bool Perforate = false;
    bool Compel0703 = false;
    bool RemarkWide = false;
    bool Priority = false;      // kept by each print-job object, not in the shared set
    qint32 barMarginX = 0;      // 0.01 mm
    qint32 barMarginY = 0;
    bool PrintOrder = true;

    static PrintingOptions read();
};

struct PrintingState {
    std::shared_ptr<nlEnvironment> environment;
    dao::DatabasePtr database;
    std::shared_ptr<nlCustoms> customs;
    PrintingOptions options;
    qint32 LastPrintStatus = 0;

    static PrintingState &shared();
};

// The shared environment and database; without them (no print-job object alive) NlError 91.
nlEnvironment &printingEnvironment();
dao::Database &printingDatabase();

// A Boolean option: on only when the stored text is exactly "True".
bool optionFlag(const QString &text);
// A margin option: the number the text begins with, rounded half to even; 0 when there is none.
qint32 optionWhole(const QString &text);

}  // namespace Jorv_Printing
