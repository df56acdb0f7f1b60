#pragma once
// "印刷履歴の印刷": all listed rows, the selected rows only, or nothing.
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace Jorv_PrintLog {

class frmDialog : public QDialog {
    Q_OBJECT
public:
    explicit frmDialog(QWidget *parent = nullptr);

    // 0 "すべて", 1 "選択", 2 "ｷｬﾝｾﾙ". Set only by a button; a close without a button prints nothing.
    qint16 Result = 0;

    QLabel *Label1 = nullptr;
    QPushButton *cmdAction[3] = {nullptr, nullptr, nullptr};

    // Shows the dialog modally (tests replace it to answer without a window).
    static std::function<void(frmDialog &)> &presenter();

protected:
    void reject() override;
};

}  // namespace Jorv_PrintLog
