#pragma once
// nlEnvironment: the process's environment (own company, tax rate, user type, feature switches,
// printer settings, own supplier codes, the open database). Every instance is a handle on one
// process-wide state: the first instance created loads sections "Company" (machine tree) and
// "Printing" (user tree, falling back to the machine tree) and resets the user type. The company and
// printer dialogs write the values they change when they are confirmed; the last instance destroyed
// writes the values changed otherwise. Only values this process changed are written, so what another
// program or an administrator wrote meanwhile stays.
//
// Loading never stops on a value it cannot convert: that value takes its default, and the tree keeps
// its text until the value is changed. Without any printer the defaults taken from the default
// printer cannot be had and creation fails with NlError 484; the count then stays 0.
//
// The trapped members (TaxRate, LabelPrint, SATOLabelPrint, MyCompanyName, MyCompanyCode) turn any
// error inside them into 9999 + 0x80040000 with the source "nlEnvironment:<member> Property Let|Get"
// and the text "未定義のｴﾗｰが発生しました !". Their QVariant overloads convert inside the trap.
#include "MultiCodes.h"
#include "Printing.h"
#include "platform/database/Dao.h"
#include <QString>
#include <QVariant>
#include <functional>

namespace Jorv_Environment {

enum ENUM_USER_TYPE : qint32 { utUsers = 0, utAdministrators = 1 };

class nlEnvironment {
public:
    nlEnvironment();            // may throw (see above); then nothing was counted
    ~nlEnvironment();
    nlEnvironment(const nlEnvironment &) = delete;
    nlEnvironment &operator=(const nlEnvironment &) = delete;

    ENUM_USER_TYPE UserType() const;
    void setUserType(ENUM_USER_TYPE v);

    bool MultiCode() const;
    void setMultiCode(const bool &v);

    // The shared own-codes collection (empty until dbNalo is assigned).
    MultiCodesPtr MultiCodes() const;
    void setMultiCodes(MultiCodesPtr v);

    bool Stamp() const;
    void setStamp(bool v);
    bool ReditInstalled() const;
    void setReditInstalled(bool v);

    // Assigning stores the database, hands it to Printing and loads the own codes from M_MyCode
    // (every time, also for the same database). An error of that load reaches the caller after the
    // database was stored and handed on; the codes then stay as they were.
    dao::DatabasePtr dbNalo() const;     // nullptr before the first assignment
    void setDbNalo(dao::DatabasePtr db);

    // The company dialog and the printer dialog; each does nothing until its dialog is registered.
    void InputCompany();
    void InputPrinter();

    PrintingPtr Printing() const;
    void setPrinting(PrintingPtr v);

    float TaxRate() const;               // percent; trapped
    void setTaxRate(float v);
    void setTaxRate(const QVariant &v);
    bool LabelPrint() const;             // trapped
    void setLabelPrint(bool v);
    void setLabelPrint(const QVariant &v);
    bool SATOLabelPrint() const;         // trapped
    void setSATOLabelPrint(bool v);
    void setSATOLabelPrint(const QVariant &v);
    QString MyCompanyName() const;       // trapped
    void setMyCompanyName(const QString &v);
    void setMyCompanyName(const QVariant &v);
    QString MyCompanyCode() const;       // trapped; "*" with MultiCode: the own-codes list applies
    void setMyCompanyCode(const QString &v);
    void setMyCompanyCode(const QVariant &v);

    QString GetDllVersion() const;       // "50.0.7"
    QString GetFileName() const;         // file name of the library as loaded, without extension
    QString GetFileDescription() const;  // "Environment"

    bool QorOption() const;
    void setQorOption(bool v);

    // Number of live instances in the process.
    static qint32 instanceCount();

    // The dialogs register themselves here; each is called with the instance whose method was called.
    using DialogHandler = std::function<void(nlEnvironment &)>;
    static void setInputCompanyHandler(DialogHandler handler);
    static void setInputPrinterHandler(DialogHandler handler);
};

// Raises number + 0x80040000 with the given source and ErrorMessageText(number). Never returns.
[[noreturn]] void RaiseError(qint32 number, const QString &source);
// The library carries no string table: always "未定義のｴﾗｰが発生しました !".
QString ErrorMessageText(qint32 number);

// The platform's version: on this system the NT family (platform id 2) with the kernel release as
// text ("<major>.<minor> (<build>) <extra>", trimmed); -1 and empty when it cannot be had.
void LoadOSVersion();
qint16 OSPlatformId();
QString OSVersionText();

}  // namespace Jorv_Environment

using Jorv_Environment::nlEnvironment;
using Jorv_Environment::ENUM_USER_TYPE;
using Jorv_Environment::utUsers;
using Jorv_Environment::utAdministrators;
