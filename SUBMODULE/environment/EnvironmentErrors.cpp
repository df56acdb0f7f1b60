/*
 * Raises VB run-time errors by number through NlError, with this library's name as their source;
 * no function here returns to its caller.
 */
#include "EnvironmentErrors.h"
#include "common/NlError.h"

namespace Jorv_Environment {

namespace {
[[noreturn]] void raiseVb(qint32 number)
{
    NlError::raiseRunTime(number, QString::fromLatin1(LibrarySource));
}
}  // namespace

void raiseSubscriptOutOfRange() { raiseVb(9); }
void raiseInvalidArgument() { raiseVb(5); }
void raiseDuplicateKey() { raiseVb(457); }
void raiseOverflow() { raiseVb(6); }

}  // namespace Jorv_Environment
