#pragma once
// The data-entry library's public class. Creating it hands the library the process's environment,
// database and customers; InputData and NewData run the entry window modally and return when it has
// been closed.
#include <QString>
#include <QStringList>

namespace Jorv_Input {

class nlInput {
public:
    nlInput();     // errors of the environment or the customers reach the caller
    ~nlInput();    // drops the environment and the customers; the database stays until replaced
    nlInput(const nlInput &) = delete;
    nlInput &operator=(const nlInput &) = delete;

    // Edits the rows of Items (row keys "<IDData>Key"). The list itself becomes the run's list: the
    // keys of rows that the run saves or splits off are appended to it.
    void InputData(QStringList &Items);
    // Enters new rows. Always False.
    bool NewData();

    QString GetDllVersion() const;        // "50.0.1"
    QString GetFileName() const;          // "JORVINPT"
    QString GetFileDescription() const;   // "Data Input"

private:
    // False, after telling the user, when no customer is in use.
    bool customersInUse() const;
};

}  // namespace Jorv_Input
