#pragma once
// One running program a user and installation: a second start tells the user, asks the first one
// to bring its window to the front and ends.
#include <QString>
#include <optional>

class QWidget;

namespace modInstance {

// The name that tells installations and users apart: the program folder and the user's settings tree.
QString instanceKey();

// Nothing when this is the only instance (it now answers later starts). The exit status when the
// start must end, its message shown: 0 when another instance runs (it has been asked to activate
// its window), 1 when whether one runs cannot be known (the lock or socket in the user's runtime
// folder cannot be made), as a second copy must not run unseen.
std::optional<int> refuseSecondInstance();

// From now on a later start brings the main window whose caption is the machine-wide value
// "Title" (default "Nalo") to the front.
void listenForActivation(QWidget *mainWindow);

// Activates the top-level window whose caption is the given title; false when there is none.
bool activateWindowTitled(const QString &title);

// Ends the listening of this process (tests).
void release();

}  // namespace modInstance
