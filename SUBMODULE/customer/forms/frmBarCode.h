#pragma once
// The bar-code preset picker of the customer dialog: lists the presets of M_BarCode of one form with
// the maximum number of digits each gives the slip or the label, and hands the chosen preset's seven
// values back. The caller sets BarTarget and BarMode, shows it modally, then reads Accepted and
// PickedValues.
#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class QGroupBox;
class QTreeWidget;

namespace Jorv_Customer {

class frmBarCode : public QDialog {
    Q_OBJECT
public:
    explicit frmBarCode(QWidget *parent = nullptr);

    qint16 BarTarget = 0;   // 0 delivery slip, 1 label
    qint16 BarMode = 0;     // 1 absolute presets, 2 relative presets, other: all
    bool Accepted = false;
    std::array<qint32, 7> PickedValues{};

    // Fills the list from the presets (done once when the window is first shown).
    void FillList();

    QTreeWidget *lvwBarCode = nullptr;
    std::array<QPushButton *, 2> cmdAny{};   // "OK", "ｷｬﾝｾﾙ"
    QGroupBox *Frame1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ok();
    bool m_filled = false;
};

}  // namespace Jorv_Customer
