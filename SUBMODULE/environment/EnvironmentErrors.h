#pragma once
// The run-time errors this library raises itself, with the numbers and texts of the VB run time.
#include <QString>

namespace Jorv_Environment {

inline constexpr const char *LibrarySource = "Jorv_Environment";

[[noreturn]] void raiseSubscriptOutOfRange();    // 9
[[noreturn]] void raiseInvalidArgument();        // 5
[[noreturn]] void raiseDuplicateKey();           // 457
[[noreturn]] void raiseOverflow();               // 6

}  // namespace Jorv_Environment
