#pragma once
// The library-level state that every nlEnvironment instance and the dialogs share.
#include "nlEnvironment.h"

namespace Jorv_Environment {

struct EnvironmentState {
    qint32 instanceCount = 0;
    QString myCompanyCode;
    QString myCompanyName;
    float taxRate = 0;
    bool labelPrint = false;
    bool multiCode = false;
    bool reditInstalled = false;
    bool stamp = false;
    bool satoLabelPrint = false;
    bool qorOption = false;
    ENUM_USER_TYPE userType = utUsers;
    PrintingPtr printing;        // exist exactly while instanceCount > 0
    MultiCodesPtr multiCodes;
    dao::DatabasePtr db;         // outlives the instances
    nlEnvironment::DialogHandler companyDialog;
    nlEnvironment::DialogHandler printerDialog;
};

EnvironmentState &environmentState();

// Registry sections "Company" and "Printing": read into the state (first creation) and written
// back (last release).
void LoadEnvironmentSettings(EnvironmentState &s);
void SaveEnvironmentSettings(const EnvironmentState &s);

}  // namespace Jorv_Environment
