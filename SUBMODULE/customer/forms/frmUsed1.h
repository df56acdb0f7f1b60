#pragma once
// The fixed wording of the delivery slip's orderer-use column, edited for the customer dialog: at
// most 160 characters, line breaks counted as the CR LF they are kept as.
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace Jorv_Customer {

class frmUsed1 : public QDialog {
    Q_OBJECT
public:
    explicit frmUsed1(QWidget *parent = nullptr);

    // The text of txtWord with CR LF line breaks.
    QString wordText() const;
    void setWordText(const QString &text);

    QPlainTextEdit *txtWord = nullptr;
    QPushButton *cmdAction = nullptr;   // "閉じる"

private:
    void keepWithinLimit();
    bool m_limiting = false;
    QString m_accepted;   // the last text within the limit (or as set)
};

}  // namespace Jorv_Customer
