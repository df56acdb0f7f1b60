#pragma once
// The options dialog of the take-in: fills its controls from the options, and on OK writes them back.
// The four machine-wide controls (automatic deletion) are locked for an ordinary user.
#include "TakeInContext.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

namespace Jorv_GetData {

class frmEstablish : public QDialog {
    Q_OBJECT
public:
    explicit frmEstablish(bool labelPrint, QWidget *parent = nullptr);
    void fill(const Establish &e, bool ordinaryUser);
    void readInto(Establish &e) const;
    bool Accepted = false;

    QCheckBox *chkAmount, *chkShipment, *chkPayment, *chkDelete, *chkNotInDust, *chkArticle, *chkTookDelete, *chkNoCheck,
        *chkWriteMsg;
    QComboBox *cobData;
    QLineEdit *txtDay, *txtCommand;
    QGroupBox *fraDelete;

private:
    void deleteChanged();
    void chooseViewer();
};

// Shows the dialog over the take-in window; on OK the options take the controls' values.
void ShowOptions(TakeInContext &ctx, QWidget *owner);

}  // namespace Jorv_GetData
