/*
 * Turns a caught exception of whatever type into a number and a description, and shows such a pair
 * to the clerk.
 */
#include "CustomerTakeInErrors.h"
#include "common/NlError.h"
#include "SUBMODULE/takein/frame/TakeInContext.h"
#include "platform/ui/MsgBox.h"

namespace Jorv_GetData {

ErrorInfo errorInfo(const std::exception_ptr &error)
{
    // Rethrowing lets the catch clauses sort the error by its type.
    try {
        std::rethrow_exception(error);
    } catch (const NlError &e) {
        return {e.number(), e.description()};
    } catch (const std::exception &e) {
        return {5, QString::fromUtf8(e.what())};
    } catch (...) {
        return {5, NlError::runTimeErrorText(5)};
    }
}

void showErrorBox(const ErrorInfo &e, const QString &title)
{
    // Error 6, for example, ends the text with "(6)".
    tellClerk(e.description + QStringLiteral("(") + QString::number(e.number) + QStringLiteral(")"),
                  vbmsg::vbExclamation, title);
}

}  // namespace Jorv_GetData
