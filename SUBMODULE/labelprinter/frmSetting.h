#pragma once
// "ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ 設定 (ﾄﾞﾗｲﾊﾞ 透過方式)": the label printer, speed, density, ruled lines, bar ratio,
// base-point corrections and copies. OK puts the choices into the process's settings; the caller
// (clsSATO::ShowSetting) writes them to the settings file.
#include "SettingsForm.h"
#include <QDialog>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vbform {
class FieldValidator;
}

namespace Jorv_Sato {

class frmSetting : public QDialog {
    Q_OBJECT
public:
    explicit frmSetting(QWidget *parent = nullptr);
    ~frmSetting() override;

    bool Result = false;

    QLabel *Label1 = nullptr;
    QComboBox *cobPrinters = nullptr;
    QGroupBox *fraPrintSet = nullptr, *Frame1 = nullptr, *Frame2 = nullptr, *Frame3 = nullptr, *Frame4 = nullptr;
    QComboBox *cobSpeed = nullptr, *cobDensity = nullptr, *cobRuledLine = nullptr, *cobBarCode = nullptr;
    QLineEdit *txtPosition[2] = {nullptr, nullptr};
    QLineEdit *txtCopy = nullptr;
    QToolButton *udPos[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};   // [field][0 up, 1 down]
    QToolButton *UpDown1[2] = {nullptr, nullptr};
    QLabel *Label2 = nullptr;
    // Shown to a clerk who may not write the settings file: these are the administrator's settings.
    QLabel *lblAdministrator = nullptr;
    QPushButton *cmdAction[2] = {nullptr, nullptr};

    // The controls from the process's settings (done when the window is first shown).
    void showSettings();
    // What the controls hold.
    SettingsForm::Controls controls() const;

    // Shows the window modally (tests replace it to drive the window without waiting).
    static std::function<void(frmSetting &)> &presenter();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool printerChosen();
    void ok();
    void cancel();
    void finish();
    void bindNumber(QLineEdit *field, QToolButton *up, QToolButton *down, SettingsForm::Bounds bounds);

    QStringList m_printers;
    vbform::FieldValidator *m_validator = nullptr;
    bool m_shown = false;
    bool m_finishing = false;
};

}  // namespace Jorv_Sato
