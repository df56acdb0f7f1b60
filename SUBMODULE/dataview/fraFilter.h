#pragma once
// fraFilter: the filter panel of the delivery list. "実行" turns its contents into the list's
// condition and lists again; "ﾘｾｯﾄ" empties it; "<  戻る" goes back to the list unchanged.
#include "DeliveryFilter.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include <QWidget>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace vbform { class FieldValidator; }

namespace Jorv_DataView {

class viewDelivery;

class fraFilter : public QWidget {
    Q_OBJECT
public:
    explicit fraFilter(viewDelivery *owner);

    // Fills the printed-state lists and the own-code list (one entry per own code when several
    // are in use).
    void fillLists(nlEnvironment *environment);
    // "ﾘｾｯﾄ": empties the panel; the condition in force stays until the next "実行".
    void reset();
    // "実行": builds the condition and lists again; true when the list shows it.
    bool find();
    void setLabelEnabled(bool on);

    // The check of date box index as it loses the focus: false (after a beep and a message)
    // keeps the focus in the box.
    bool validateDateBox(int index);

    FilterInput input() const;

    QComboBox *cobDP = nullptr;
    QComboBox *cobLP = nullptr;
    QLabel *lblLabel = nullptr;
    QLineEdit *txtOrder = nullptr;
    QLineEdit *txtPayment = nullptr;
    QLineEdit *txtCode = nullptr;
    QLineEdit *txtCode2 = nullptr;
    std::array<QLineEdit *, 4> txtDate{};
    QLineEdit *txtMyCode = nullptr;
    QComboBox *cobMyCode = nullptr;
    QPlainTextEdit *txtAny = nullptr;
    QPushButton *cmdReturn = nullptr;
    QPushButton *cmdFind = nullptr;
    QPushButton *cmdReset = nullptr;

private:
    void onMyCodeChosen(int index);

    viewDelivery *m_owner;
    vbform::FieldValidator *m_validator = nullptr;
};

}  // namespace Jorv_DataView
