#pragma once
// The library-level state that every nlEnvironment instance and the dialogs share.
#include "nlEnvironment.h"
#include <QHash>
#include <optional>

namespace Jorv_Environment {

enum class SettingsSection { Company, Printing };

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
    // "<section>\<name>" to the text of the value as loaded or last written by this process.
    QHash<QString, QString> storedTexts;
};

EnvironmentState &environmentState();

// Registry sections "Company" and "Printing": read into the state (first creation). A save writes
// the values this process changed since they were loaded or last written, and no other (last
// release: both sections; a confirmed dialog: its own section).
void LoadEnvironmentSettings(EnvironmentState &s);
void SaveEnvironmentSettings(EnvironmentState &s, std::optional<SettingsSection> only = std::nullopt);

}  // namespace Jorv_Environment
