#pragma once
// The data-item pickers of the customer dialog: frmRemarks2 (five lines of the label's receiver
// remarks) and frmUsed2 (four lines of the delivery slip's orderer-use column), one design. Each row
// chooses an item of M_ItemDefinition and, for a text item, the range of characters printed. The
// picker keeps its state in its controls; the customer dialog fills it with SearchField and reads the
// rows back after it was confirmed. Loading reads the item dictionary from the customer library's
// database; its errors reach whoever created the picker.
#include "platform/ui/FieldValidator.h"
#include <QDialog>
#include <QString>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace Jorv_Customer {

class ItemPicker : public QDialog {
    Q_OBJECT
public:
    int rowCount() const { return int(cobData.size()); }
    // Puts a stored choice into row Index: the entry whose item number equals FieldName (the last
    // one when several do), with Start and Length where they are above 0; else "(指定なし)".
    void SearchField(qint32 Index, const QString &FieldName, qint32 Start, qint32 Length);

    // What row r hands back.
    QString fieldName(int r) const { return txtSelect[std::size_t(4 * r)]; }
    QString fieldAttr(int r) const { return txtSelect[std::size_t(4 * r + 1)]; }
    QString itemLength(int r) const { return txtSelect[std::size_t(4 * r + 2)]; }
    QString startText(int r) const;
    QString lengthText(int r) const;

    QGroupBox *fraData = nullptr;
    std::vector<QComboBox *> cobData;
    std::vector<QLineEdit *> txtNum;     // 2r start, 2r + 1 length
    std::vector<QString> txtSelect;      // 4r item number, 4r + 1 attribute, 4r + 2 item length
    QPushButton *cmdAction = nullptr;    // "閉じる"

protected:
    ItemPicker(int rows, const QString &caption, const QString &frameCaption, QWidget *parent);
    void done(int r) override;

private:
    void loadItems();
    void chooseEntry(int row);
    void leaveStart(int row);
    void leaveLength(int row);

    vbform::FieldValidator m_validator;
};

class frmRemarks2 : public ItemPicker {
    Q_OBJECT
public:
    explicit frmRemarks2(QWidget *parent = nullptr);
};

class frmUsed2 : public ItemPicker {
    Q_OBJECT
public:
    explicit frmUsed2(QWidget *parent = nullptr);
};

}  // namespace Jorv_Customer
