#pragma once
// clsSATO: the label-printer add-in. One object per label run (PrintStart, PrintLabel per label,
// PrintEnd); the program also creates one to learn whether the add-in can be created, to open the
// settings dialog and to list the library in its about box. The settings and the job flag are
// shared by every object of the process (SatoSettings.h).
#include "modDriver.h"
#include <QString>
#include <QStringList>

namespace Jorv_Sato {

class clsSATO {
public:
    enum class Creation {
        Quiet,              // loads the settings only
        AskWhenNoPrinter,   // opens the settings dialog when no printer is stored (a label run)
    };
    // Loads the settings from settingsPath (the program folder's "SatoBPR.ini" when empty), unless
    // settings confirmed earlier in this process could not be written there: those stay in force. A
    // value beyond 32 bits makes the creation fail with NlError 6.
    explicit clsSATO(Creation creation = Creation::Quiet, const QString &settingsPath = QString());
    // Closes the progress window; a job still open is cancelled.
    ~clsSATO();
    clsSATO(const clsSATO &) = delete;
    clsSATO &operator=(const clsSATO &) = delete;

    bool OnLine() const;
    bool OnPower() const;
    // The settings dialog; after OK the settings are written to the settings file. A failed write
    // is reported, and the settings stay in force for the rest of the process.
    void ShowSetting();
    // Finds the label printer, opens its job and sends the start commands (and the frame); true when
    // the job is open. Every failure is reported and leaves no job open.
    bool PrintStart();
    // Closes the job; true when it was handed to the spooler.
    bool PrintEnd();
    // One label from its label record (LabelRecord's text image). Counts the label in the progress
    // window, also without a job; false without a job, or when a write was refused (reported, and
    // the rest of the label is not sent).
    bool PrintLabel(const QString &pData);

    QString GetDllVersion() const;
    QString GetFileName() const;
    QString GetFileDescription() const;

private:
    // Writes one command; false when the job did not take every byte.
    bool SendToPrinter(const QString &command);
    // SendToPrinter that raises the device error (57) when the write fails.
    void send(const QString &command);
    void sendAll(const QStringList &commands);
    bool SendRuledLineForm();

    modDriver::RawHandle m_job;
    bool m_jobOpen = false;
};

}  // namespace Jorv_Sato
