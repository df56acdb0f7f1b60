#pragma once
// "納品 ﾃﾞｰﾀ の退避": the record kind, the target file, overwrite or append, and the start.
#include "ExportRun.h"
#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vbform {
class ProgressPicture;
}

namespace Jorv_Cooperation {

class frmBackup : public QDialog {
    Q_OBJECT
public:
    explicit frmBackup(QWidget *parent = nullptr);

    QGroupBox *fraType = nullptr;
    QRadioButton *optType[4] = {nullptr, nullptr, nullptr, nullptr};   // 1: 2F, 2: 1D, 3: 2G
    QPushButton *cmdAction[2] = {nullptr, nullptr};
    QLabel *Label1 = nullptr;
    QLineEdit *txtFile = nullptr;
    QPushButton *cmdFind = nullptr;
    QCheckBox *chkAppend = nullptr;
    vbform::ProgressPicture *picPercent = nullptr;

    // The kind whose option is checked, looked at in the order 2F, 1D, 2G.
    RecordKind chosenKind() const;
    // The rows a run exports (the command's selection); none: every row marked Selected.
    void setRowIds(std::optional<std::vector<qint32>> ids) { m_rowIds = std::move(ids); }

    // Shows the window modally (tests replace it to drive the window without waiting).
    static std::function<void(frmBackup &)> &presenter();

private:
    void cmdFindClick();
    void cmdStartClick();
    QString m_lastChosen;
    std::optional<std::vector<qint32>> m_rowIds;
};

// The database path that every export run of the process reads (set by nlCooperation).
QString &libraryDatabasePath();

}  // namespace Jorv_Cooperation
