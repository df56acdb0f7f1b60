/*
 * Turns the stored printing settings into typed options and gives access to the state shared by
 * the process. A number out of range becomes 0 instead of stopping the run. The two accessors
 * raise error 91 while their object is missing, so callers need no null test.
 */
#include "PrintingState.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/registry/modRegistry.h"

namespace Jorv_Printing {

namespace {
const QString kSection = QStringLiteral("Printing");
}

bool optionFlag(const QString &text) { return text == QStringLiteral("True"); }

qint32 optionWhole(const QString &text)
{
    try {
        // Halves go to the even neighbour: "2.5" gives 2 and "3.5" gives 4.
        return vb::CLng(QVariant::fromValue(vb::ValDecimal(text)));
    } catch (const NlError &) {
        return 0;   // a number beyond 32 bits is no usable margin
    }
}

PrintingOptions PrintingOptions::read()
{
    auto setting = [](const char *name, const char *defaultValue) {
        return modRegistry::GetUserSetting(kSection, QString::fromLatin1(name), QString::fromLatin1(defaultValue));
    };
    // A fresh set each time: the shared options change only when a caller stores the result there.
    PrintingOptions o;
    o.Line = optionFlag(setting("Line", "False"));
    o.Perforate = optionFlag(setting("Perforate", "False"));
    o.Compel0703 = optionFlag(setting("Compel0703", "False"));
    o.RemarkWide = optionFlag(setting("RemarkWide", "False"));
    o.Priority = optionFlag(setting("Priority", "False"));
    o.barMarginX = optionWhole(setting("barMarginX", "0"));
    o.barMarginY = optionWhole(setting("barMarginY", "0"));
    o.PrintOrder = optionFlag(setting("PrintOrder", "True"));
    return o;
}

nlEnvironment &printingEnvironment()
{
    PrintingState &state = PrintingState::shared();
    if (!state.environment)
        NlError::raiseRunTime(91, QStringLiteral("JORVPRT"));
    // The reference does not keep the environment alive; it must not outlast the shared pointer's
    // object.
    return *state.environment;
}

dao::Database &printingDatabase()
{
    const dao::DatabasePtr &db = PrintingState::shared().database;
    if (!db)
        NlError::raiseRunTime(91, QStringLiteral("JORVPRT"));
    return *db;
}

PrintingState &PrintingState::shared()
{
    static PrintingState state;
    return state;
}

}  // namespace Jorv_Printing
