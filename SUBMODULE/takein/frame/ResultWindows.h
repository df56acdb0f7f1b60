#pragma once
// The windows around a take-in run: the unattended take-in's progress window, the result window with
// its log file Takein.log, and the error notice of the customer-information take-in.
#include <QDateTime>
#include <QDialog>
#include <QString>
#include "platform/files/Appender.h"

class QLabel;
class QPlainTextEdit;

namespace Jorv_GetData {

// The header line of one entry of Takein.log: "<----- 平成 16年 3月 31日  9時 5分 ----->".
QString resultLogHeader(const QDateTime &when);
// Writes one entry (header, text, CR LF) in CP932, replacing the file or appending to it, through the
// one door for files a clerk names (platform/files/ClerkFile.h): a database's file is refused
// unopened. Raises NlError (70 for the refusal, the file error of a failed write). Answers what an
// append found of a stopped append to the file, for the caller to tell.
QList<safefile::Appender::Repair> writeResultLog(const QString &path, const QString &text, bool append,
                                                 const QDateTime &when);

class frmAutoProgress : public QDialog {
    Q_OBJECT
public:
    explicit frmAutoProgress(QWidget *parent = nullptr);
    // Sets the text and lets pending window events run, so that it is painted at once.
    void setProgressText(const QString &text);

private:
    QLabel *m_progress;
};

class frmResult : public QDialog {
    Q_OBJECT
public:
    explicit frmResult(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;
    // The toolbar's commands.
    void Print();
    void Save();
    QString folder;   // where the save dialog starts

private:
    QPlainTextEdit *m_text;
};

// Opens a file in the clerk's text viewer. A viewer that cannot start, or that starts and then
// fails (no program for the file, a file it cannot open), is told in a box over parent with the
// file and the viewer's reason.
void startTextViewer(const QString &viewer, const QString &path, QWidget *parent, const QString &title);

class dlgError : public QDialog {
    Q_OBJECT
public:
    dlgError(const QString &logPath, const QString &viewer, QWidget *parent = nullptr);
    QString message() const;
    // Opens the log in the text viewer; a viewer that cannot start or fails is reported.
    void showLog();

private:
    QString m_logPath, m_viewer;
    QLabel *m_msg;
    QPlainTextEdit *m_path;
};

}  // namespace Jorv_GetData
