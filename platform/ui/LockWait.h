#pragma once
// A window that meets another program's write lock keeps painting while the statement waits, and
// Esc gives the wait up (the statement then fails with 3260, as when the wait runs out). Every
// statement of the program's own thread waits this way once this library is loaded; other threads
// sleep through their waits. Keys and clicks other than Esc are dropped meanwhile, and a request to
// close a window is refused, so nothing the waiting statement depends on goes away under it.
namespace lockwait {

// One step of a wait (the database layer's dao::LockWaitStep): lets the program's windows run for
// about ms milliseconds; false when Esc was pressed meanwhile.
bool waitStep(int ms);

}  // namespace lockwait
