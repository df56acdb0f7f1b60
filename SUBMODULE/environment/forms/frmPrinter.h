#pragma once
// The printer settings dialog "印刷の設定": the printer (the default printer), paper and resolution
// for all printing; per slip kind the bin, copies, print position and bar-code set; and the print
// options. The rules live in PrinterSettingsEditor and BarCodeSettings; this file wires the controls
// to them.
#include "PrinterSettingsEditor.h"
#include "platform/ui/FieldValidator.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabBar;
class QToolButton;

class frmPrinter : public QDialog {
    Q_OBJECT
public:
    explicit frmPrinter(QWidget *parent = nullptr);
    ~frmPrinter() override;

    // Loads the dialog from the working copy and the print options, then hands it the database the
    // bar-code presets are read from.
    void load(bool labelPrint, dao::DatabasePtr db);
    int outcome() const { return m_ed.outcome; }
    const Jorv_Environment::PrinterSettingsEditor &editor() const { return m_ed; }

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label12 = nullptr, *Label13 = nullptr;
    QComboBox *cboPrinter = nullptr, *cboPaper = nullptr, *cboReso = nullptr, *cboBin = nullptr;
    QLineEdit *cobPaperSize = nullptr;
    QPushButton *cmdProperty = nullptr;
    QLabel *lblPort = nullptr;
    QPushButton *Command2[2] = {nullptr, nullptr};
    QTabBar *tabSlip = nullptr;
    QWidget *fraSet = nullptr, *fraOption = nullptr;
    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr, *Frame3 = nullptr, *Frame4 = nullptr, *Frame5 = nullptr;
    QLabel *Label7 = nullptr, *Label10 = nullptr, *Label4 = nullptr, *Label5 = nullptr;
    QLabel *Label3[2] = {nullptr, nullptr};
    QLineEdit *txtCopies = nullptr;
    QLineEdit *txtMargin[2] = {nullptr, nullptr};
    QSlider *sldMargin[2] = {nullptr, nullptr};
    QWidget *sketch = nullptr;            // Shape1, Line1, Line2 or Shape2, Line3, Line4
    QRadioButton *optBar[3] = {nullptr, nullptr, nullptr};
    QLineEdit *txtBar[7] = {};
    QPushButton *cmdRefer = nullptr;
    QLineEdit *txtZBar = nullptr;
    QWidget *udZBar = nullptr;
    QToolButton *udZBarUp = nullptr, *udZBarDown = nullptr;
    QCheckBox *chkPrintOrder = nullptr;
    QCheckBox *chkOpt[4] = {nullptr, nullptr, nullptr, nullptr};
    QWidget *img123_1 = nullptr, *img123_2 = nullptr, *img11 = nullptr, *img22 = nullptr, *img33 = nullptr;

public slots:
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void syncView();
    void onOk();
    void onReferToMaster();

    Jorv_Environment::PrinterSettingsEditor m_ed;
    vbform::FieldValidator m_validator;
    bool m_syncing = false;
    bool m_centred = false;
};
