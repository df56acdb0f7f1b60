#pragma once
// The about box: the program's title and version, every library's file name, version and
// description, the system's version, the revision note and the kind of user; below the visible part
// the printer settings in use, which only its printout shows.
#include "modLibraries.h"
#include <QDialog>
#include <functional>

class QLabel;
class QTreeWidget;
class QPushButton;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // The about command: loads the box, fills the library list and shows the box modal.
    static void showAbout(QWidget *owner);

    void addLibraryRow(const QString &fileName, const QString &version, const QString &description);
    // One row per library that can be reached, in the fixed order.
    void fillLibraries();
    // Starts the system-information program named in the machine settings.
    void StartSysInfo();
    // Prints the box with its printer section on the default printer.
    void printBox();

    QLabel *titleLabel() const { return m_title; }
    QLabel *versionLabel() const { return m_version; }
    QLabel *disclaimerLabel() const { return m_disclaimer; }
    QTreeWidget *libraryList() const { return m_libraries; }
    QLabel *printerValue(int index) const { return index >= 0 && index < 13 ? m_values[index] : nullptr; }

    // How a program is started (tests record it): program and arguments; false when it did not start.
    std::function<bool(const QString &program, const QStringList &arguments)> startProgram;

private:
    void fillPrinterSection();
    QLabel *m_title = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_disclaimer = nullptr;
    QTreeWidget *m_libraries = nullptr;
    QLabel *m_values[13] = {};
};
