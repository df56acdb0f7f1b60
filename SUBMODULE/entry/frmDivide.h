#pragma once
// The split dialog "納品ﾃﾞｰﾀの分割": the row before the split (read-only) and the new row's delivery
// key and quantity, checked as the focus leaves them and again on OK. Result: 0 while open (and
// after any other close), 1 after OK, 2 after "ｷｬﾝｾﾙ" or Esc, which run no check.
#include <QDialog>
#include <array>

class QLineEdit;
class QPushButton;

namespace vbform { class FieldValidator; }

namespace Jorv_Input {

class frmDivide : public QDialog {
    Q_OBJECT
public:
    explicit frmDivide(QWidget *owner = nullptr);

    qint16 Result = 0;
    QLineEdit *txtDelivery() const { return m_delivery; }
    QLineEdit *txtPayment(int i) const { return m_payment[size_t(i)]; }
    QLineEdit *txtAmount(int i) const { return m_amount[size_t(i)]; }
    QPushButton *cmdAny(int i) const { return m_buttons[size_t(i)]; }

    void reject() override;

private:
    bool checkKey();
    bool checkQuantity();
    void ok();

    QLineEdit *m_delivery = nullptr;
    std::array<QLineEdit *, 2> m_payment{};
    std::array<QLineEdit *, 2> m_amount{};
    std::array<QPushButton *, 2> m_buttons{};
    vbform::FieldValidator *m_validator = nullptr;
};

}  // namespace Jorv_Input
