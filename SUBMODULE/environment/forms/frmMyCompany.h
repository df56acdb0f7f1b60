#pragma once
// The company dialog "会社情報の登録": the own company's unified code, name and tax rate and, for
// administrators, the six feature switches; its button opens the own-codes editor. The checks live
// in CompanyChecks; this file wires the controls to them.
#include "SUBMODULE/environment/MultiCodes.h"
#include "platform/database/Dao.h"
#include "platform/ui/FieldValidator.h"
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Jorv_Environment {
class nlEnvironment;
}

class frmMyCompany : public QDialog {
    Q_OBJECT
public:
    // Window heights in twips, caption and borders included.
    static constexpr int AdministratorHeight = 4200, UserHeight = 2100;

    explicit frmMyCompany(QWidget *parent = nullptr);
    ~frmMyCompany() override;

    // Fills the dialog from the environment and prepares it for the user type.
    void fill(const Jorv_Environment::nlEnvironment &env);
    // Puts the dialog's values into the environment (after OK).
    void apply(Jorv_Environment::nlEnvironment &env) const;
    // 2 until confirmed; 1 after OK, 2 after ｷｬﾝｾﾙ, 7 after an OK that a check refused.
    int dialogResult() const { return m_result; }
    // The window's height in twips as the form counts it.
    int heightTwips() const;

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLineEdit *txtCode = nullptr, *txtName = nullptr, *txtTax = nullptr;
    QPushButton *Command1[2] = {nullptr, nullptr};
    QPushButton *cmdMulti = nullptr;
    QGroupBox *fraOption = nullptr;
    QCheckBox *chkLabel = nullptr, *chkRedit = nullptr, *chkSATO = nullptr, *chkStamp = nullptr,
              *chkMultiCode = nullptr, *chkQor = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool checkCode();
    bool checkName();
    bool checkTax();
    void onOk();
    void onCancel();
    void onMulti();

    vbform::FieldValidator m_validator;
    int m_result = 2;
    bool m_centred = false;
    Jorv_Environment::MultiCodesPtr m_codes;
    dao::DatabasePtr m_db;
};
