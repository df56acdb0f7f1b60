/*
 * Turns a caught exception into an NlError, keeping an existing one's number and source, and
 * builds the text that shows an error's description with its number.
 */
#include "common/ErrorHandling.h"

NlError toNlError(const std::exception &e, const QString &source)
{
    if (const auto *nl = dynamic_cast<const NlError *>(&e))
        return *nl;
    return NlError(0, source, QString::fromLocal8Bit(e.what()));
}

NlError currentNlError(const QString &source)
{
    try {
        // Rethrows the exception being handled so the handlers below can sort it by type; outside
        // a catch block this would terminate the program.
        throw;
    } catch (const std::exception &e) {
        return toNlError(e, source);
    } catch (...) {
        return NlError(0, source, NlError::undefinedErrorText());
    }
}

QString numberedDescription(const NlError &e, const QString &between)
{
    return e.description() + between + QString::number(e.number()) + QLatin1Char(')');
}
