#pragma once
// The customer dialog: one customer's code and name, the flag that it is no longer used, its sub
// codes, its print options and its own bar-code settings, on three tabs. A new dialog is made for
// every showing; its creator fills it, shows it modally and reads it back after OK (DialogResult 1).
// The dialog keeps its controls consistent while the user works (the rules live in SubCodeEditor,
// PrintOptionRules and BarCodePage), checks the code and the name, and never touches the customer.
#include "BarCodePage.h"
#include "CustomDialogChecks.h"
#include "PrintOptionRules.h"
#include "SubCodeEditor.h"
#include "platform/ui/FieldValidator.h"
#include <QDialog>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace Jorv_Customer {

class frmRemarks2;
class frmUsed1;
class frmUsed2;

class frmCustom : public QDialog {
    Q_OBJECT
public:
    // Creates the dialog and fills its fixed lists from T_Report, M_ItemDefinition and M_OriginalPrint
    // of the customer library's database; errors of the database reach the caller.
    explicit frmCustom(QWidget *parent = nullptr);
    ~frmCustom() override;

    // 0 while open or after closing from the title bar, 1 after OK, 2 after Cancel.
    qint16 DialogResult = 0;

    // The slip and label forms chosen again from the texts of the first boxes of each bar-code set.
    void SetBarcodeView();

    // The child windows, each created at its first use and kept until the dialog ends.
    frmUsed2 &usedItems();
    frmUsed1 &usedWording();
    frmRemarks2 &labelRemarks();
    bool hasLabelRemarks() const { return m_remarks2 != nullptr; }

    // Whether the texts of the code and the name changed since the marks were last cleared.
    bool codeChanged() const { return m_codeChanged; }
    bool nameChanged() const { return m_nameChanged; }
    void clearChangedMarks();

    // The sub-code list: the fill adds its lines here, then calls refreshSubCodes.
    SubCodeEditor &subCodes() { return m_subs; }
    void refreshSubCodes();
    const PrintOptionRules &printOptions() const { return m_print; }
    const BarCodePage &barCodePage() const { return m_bar; }
    QString previousCode() const { return m_checks.PreviousCode; }

    // The code check, then the name check (the OK button's step 2).
    bool ValidateCustomInput();
    // Removes a tab of tabOptionPrint by its key ("Delivery", "DLabel", "Common").
    void removePrintTab(const QString &key);

    // Controls always visible
    QLabel *Label1 = nullptr;
    QLineEdit *txtCode = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *txtName = nullptr;
    QCheckBox *chkUnUsed = nullptr;
    QLineEdit *txtSaveCode = nullptr;   // never shown
    std::array<QPushButton *, 2> cmdAny{};
    QTabBar *tabOption = nullptr;
    QGroupBox *fraPrint = nullptr;
    QGroupBox *fraBarCode = nullptr;
    QGroupBox *fraSubCode = nullptr;

    // Print options
    QCheckBox *chkNonDelivery = nullptr;
    QCheckBox *chkNonLabel = nullptr;
    QCheckBox *chkUnity = nullptr;
    QComboBox *cobUnity = nullptr;
    QTabBar *tabOptionPrint = nullptr;
    QGroupBox *fraDelivery = nullptr;
    QGroupBox *fraDLabel = nullptr;
    QGroupBox *fraCommon = nullptr;
    std::array<QCheckBox *, 4> chkAmount{};
    QComboBox *cobAmount = nullptr;
    QComboBox *cobTax = nullptr;
    QComboBox *cobAmount2 = nullptr;
    QCheckBox *chkFollowOrder = nullptr;
    QCheckBox *chkStamp = nullptr;
    QCheckBox *chkOrgWord = nullptr;
    QCheckBox *chkDeliveryUsed = nullptr;
    std::array<QPushButton *, 2> cmdDeliveryUsed{};
    QComboBox *cobRemarks = nullptr;
    std::array<QLineEdit *, 2> txtByte{};
    QCheckBox *chkLabelRemarks = nullptr;
    QPushButton *cmdLabelRemarks = nullptr;
    QCheckBox *chkSequence = nullptr;
    QComboBox *cobOptional = nullptr;
    QLineEdit *txtVendor = nullptr;

    // Sub codes
    QLineEdit *txtSubCode = nullptr;
    QLineEdit *txtSubName = nullptr;
    QListWidget *lstSubCode = nullptr;
    std::array<QPushButton *, 3> cmdSubAny{};   // "新規(&A)", "保存(&S)", "削除"
    QComboBox *cobNameCombine = nullptr;

    // Bar codes
    QCheckBox *chkBarCode = nullptr;
    std::array<QGroupBox *, 2> fraBarValue{};
    std::array<QRadioButton *, 4> optBar{};
    std::array<QLineEdit *, BarCodePage::Boxes> txtBar{};
    std::array<QPushButton *, 2> cmdRefer{};

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildTop();
    void buildPrint();
    void buildSubCode();
    void buildBarCode();
    void fillLists();
    void wire();

    void showTab();
    void showPrintTab();
    void activated();

    void syncPrint();
    void syncSubs();
    void syncBar();

    bool checkCodeField();
    bool checkNameField();
    bool checkSubCodeField();
    void ok();
    void cancel();
    void openChild(QDialog &child);
    void refer(int index);

    SubCodeEditor m_subs;
    CustomDialogChecks m_checks{m_subs};
    PrintOptionRules m_print;
    BarCodePage m_bar;
    vbform::FieldValidator m_validator;

    frmUsed2 *m_used2 = nullptr;
    frmUsed1 *m_used1 = nullptr;
    frmRemarks2 *m_remarks2 = nullptr;

    bool m_syncing = false;
    bool m_inCodeCheck = false;
    bool m_shownOnce = false;
    bool m_codeChanged = false;
    bool m_nameChanged = false;
};

}  // namespace Jorv_Customer
