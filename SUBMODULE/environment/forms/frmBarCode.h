#pragma once
// The bar-code preset pick list "バーコードマスタ": the presets of one form with their maximum
// digits, OK and ｷｬﾝｾﾙ, and guidance on choosing the resolution. Shown modally over the printer dialog.
#include "BarCodeSettings.h"
#include <QDialog>
#include <optional>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class frmBarCode : public QDialog {
    Q_OBJECT
public:
    explicit frmBarCode(QWidget *parent = nullptr);

    // The rows and the column widths of the form shown; the first row is selected.
    void fill(const std::vector<Jorv_Environment::BarCodePreset> &presets, int form);
    // 1 after OK, 2 after ｷｬﾝｾﾙ (or Escape), 0 when the window was closed otherwise.
    int pickResult() const { return m_result; }
    // The row selected, nullopt when none is.
    std::optional<int> selectedRow() const;

    QTreeWidget *lvwBarCode = nullptr;
    QPushButton *cmdAny[2] = {nullptr, nullptr};
    QGroupBox *Frame1 = nullptr;
    QLabel *guidance[5] = {};

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void onOk();

    int m_result = 0;
    bool m_closing = false;
};
