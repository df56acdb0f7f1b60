#pragma once
// The libraries that the main window's commands create for one command each. A library that is not
// installed has no factory: its menu entries and toolbar buttons are disabled, its about-box row is
// missing, and a start with a data file skips the unattended take-in. A library adds itself by
// setting its factory (an adapter over its own public class) before the main window is created.
#include "platform/database/Dao.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace mainlib {

// How a print run starts: from the menu the start position is asked, from the toolbar a question.
enum PrintMode : qint32 { AutoStart = 1, ManualStart = 2 };

// What every library tells the about box.
class LibraryObject {
public:
    virtual ~LibraryObject();
    virtual QString GetDllVersion() const = 0;
    virtual QString GetFileName() const = 0;
    virtual QString GetFileDescription() const = 0;
};

// nlGetData: the take-in.
class TakeInObject : public LibraryObject {
public:
    virtual void ShowStart() = 0;
    virtual bool AutoStart(const QString &filePath, bool resultView) = 0;
};

// nlInput: delivery data entry.
class InputObject : public LibraryObject {
public:
    virtual bool InputData(QStringList &items) = 0;
    virtual bool NewData() = 0;
};

// nlPrinting: slips and labels.
class PrintingObject : public LibraryObject {
public:
    virtual void setCurrentFolder(const QString &folder) = 0;
    virtual void setSATOEnabled(bool enabled) = 0;
    virtual bool Print_AllDelivery(PrintMode mode, QWidget *owner, const QStringList &selection) = 0;
    virtual bool Print_AllDLabel(PrintMode mode, QWidget *owner, const QStringList &selection) = 0;
};

// nlPrintLog: the print history.
class PrintLogObject : public LibraryObject {
public:
    virtual void setDbNalo(const dao::DatabasePtr &db) = 0;
    virtual void ShowLog() = 0;
};

// nlCooperation: the export.
class CooperationObject : public LibraryObject {
public:
    virtual void setPathNaloDB(const QString &path) = 0;
    // The selection the window's runs export (the list's keys as the command took them).
    virtual void setSelectedItems(const QStringList &keys) = 0;
    virtual void ViewBackup() = 0;
};

// clsSATO: the label-printer add-in.
class SatoObject : public LibraryObject {
public:
    virtual void ShowSetting() = 0;
};

// A factory may throw: the object could not be created.
struct Libraries {
    std::function<std::unique_ptr<TakeInObject>()> createTakeIn;
    std::function<std::unique_ptr<InputObject>()> createInput;
    std::function<std::unique_ptr<PrintingObject>()> createPrinting;
    std::function<std::unique_ptr<PrintLogObject>()> createPrintLog;
    std::function<std::unique_ptr<CooperationObject>()> createCooperation;
    std::function<std::unique_ptr<SatoObject>()> createSato;
};

// The libraries of this process.
Libraries &libraries();

}  // namespace mainlib
