#pragma once
// frmSetting: the modal start-position dialog of a run started from the menu: the message line
// the run writes, the place of the first sheet to start at, the printer settings, Start and Cancel.
// Start and Cancel only hide the dialog, so the run can still read Result and StartPosition.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Jorv_Printing {

class frmSetting : public QDialog {
    Q_OBJECT
public:
    explicit frmSetting(QWidget *parent = nullptr);

    // 1 two places (slips), 2 six places (labels); any other hides the place and the settings button.
    void setFormType(quint8 v);
    quint8 FormType() const { return m_formType; }
    void setStartPosition(quint8 v);
    quint8 StartPosition() const;
    bool Result() const { return m_result; }

    QLabel *lblSetting() const { return m_lblSetting; }
    QLineEdit *txtStart() const { return m_txtStart; }
    QPushButton *cmdAny(int index) const { return m_cmdAny[index]; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void reject() override;   // Esc: as "ｷｬﾝｾﾙ"

private:
    void pressed(int index);

    quint8 m_formType = 1;
    bool m_result = false;
    QLabel *m_lblSetting;
    QLabel *m_label1;
    QLineEdit *m_txtStart;
    QLabel *m_label2;
    QPushButton *m_cmdAny[3];
};

}  // namespace Jorv_Printing
