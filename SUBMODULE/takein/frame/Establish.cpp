/*
 * Converts the take-in options between typed members and the text kept in the settings. load reads
 * each value as text with a default and converts it; save formats the members back under the same
 * names. The name and the user or machine scope of an option must agree in both methods, or a
 * saved value would not be found again.
 */
#include "Establish.h"

#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/registry/modRegistry.h"

namespace Jorv_GetData {
namespace {

const QString Section = QStringLiteral("TakeIn");

QString userValue(const char *name, const QString &def)
{
    return modRegistry::GetUserSetting(Section, QString::fromLatin1(name), def);
}
QString machineValue(const char *name, const QString &def)
{
    return modRegistry::GetMachineSetting(Section, QString::fromLatin1(name), def);
}

// The conversion reports bad text by raising NlError; catching it here for each value lets one
// damaged setting fall back alone while the remaining options still load.
bool toBool(const QString &text, bool def)
{
    try {
        return vb::CBool(text);
    } catch (const NlError &) {
        return def;
    }
}
qint32 toLong(const QString &text, qint32 def)
{
    try {
        return vb::CLng(text);
    } catch (const NlError &) {
        return def;
    }
}
// These are the same words load passes as defaults, so stored and default text go through one
// conversion.
QString boolText(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

void saveUser(const char *name, const QString &value)
{
    modRegistry::SaveUserSettingValue(Section, QString::fromLatin1(name), value);
}
void saveMachine(const char *name, const QString &value)
{
    modRegistry::SaveMachineSettingValue(Section, QString::fromLatin1(name), value);
}

}  // namespace

void Establish::load()
{
    const QString f = QStringLiteral("False");
    SetAmount = toBool(userValue("Amount", f), false);
    SetShipment = toBool(userValue("Shipment", f), false);
    SetPayment = toBool(userValue("Payment", f), false);
    AutoDelete = toBool(machineValue("Delete", f), false);
    // The default is given twice: as text for a missing value and as a number for one that does
    // not convert. The range is not checked, so a stored 9 loads as 9, which
    // AutoDeleteDeliveryData handles like 0.
    adType = toLong(machineValue("DeleteType", QStringLiteral("0")), 0);
    adDays = toLong(machineValue("DeleteDays", QStringLiteral("0")), 0);
    NotInDustBox = toBool(machineValue("NotInDustBox", f), false);
    AutoArticle = toBool(userValue("AutoArticle", f), false);
    TextViewer = userValue("TextViewer", QStringLiteral("NotePad"));
    TookDelete = toBool(userValue("TookDelete", f), false);
    NoCheckCode = toBool(userValue("NoCheckCode", f), false);
    // The setting's name differs from the member's; save uses the same "WriteMessage".
    OverWriteMsg = toBool(userValue("WriteMessage", f), false);
}

void Establish::save() const
{
    saveUser("Amount", boolText(SetAmount));
    saveUser("Shipment", boolText(SetShipment));
    saveUser("Payment", boolText(SetPayment));
    saveMachine("Delete", boolText(AutoDelete));
    saveMachine("DeleteType", QString::number(adType));
    saveMachine("DeleteDays", QString::number(adDays));
    saveMachine("NotInDustBox", boolText(NotInDustBox));
    saveUser("AutoArticle", boolText(AutoArticle));
    saveUser("TextViewer", TextViewer);
    saveUser("TookDelete", boolText(TookDelete));
    saveUser("NoCheckCode", boolText(NoCheckCode));
    saveUser("WriteMessage", boolText(OverWriteMsg));
}

}  // namespace Jorv_GetData
