#pragma once
// The customer dialog's checks of the customer code and name, run when the focus leaves the box and
// again by OK. The code check also keeps the sub-code editor in step with the code's length.
#include "SubCodeEditor.h"
#include <QString>

namespace Jorv_Customer {

class CustomDialogChecks {
public:
    static constexpr int CodeMaxLength = 12;
    static constexpr int NameMaxLength = 30;
    static QString caption();   // "得意先情報", the dialog's caption and the code messages' title

    explicit CustomDialogChecks(SubCodeEditor &subs) : m_subs(subs) {}

    // The code as it stood when the dialog was last activated, or as the code check last recorded it.
    QString PreviousCode;

    // code is replaced by the trimmed half-width code. savedCode is the code as loaded (empty for a
    // new customer or a copy). A code whose length differs from PreviousCode fails once.
    bool checkCode(QString &code, const QString &savedCode);
    // name loses its trailing blanks.
    static bool checkName(QString &name);

private:
    SubCodeEditor &m_subs;
};

}  // namespace Jorv_Customer
