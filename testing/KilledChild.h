#pragma once
// A child process a test kills at one of its steps (defined in NaloTest.cpp beside the other
// children of a test).
#include <QString>
#include <functional>

namespace nalotest {

// Runs f in a forked child that may die by SIGKILL: killed, or what f returned; any other end of
// the child fails the calling test.
struct ChildEnd {
    bool killed = false;
    QString out;
};
ChildEnd inChildThatMayBeKilled(const std::function<QString()> &f);

}  // namespace nalotest
