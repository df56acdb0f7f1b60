/*
 * Takes a delivery key and a quantity for a new row and shows them beside the values of the
 * existing row, which are display boxes. The constructor lays out the widgets and ties checkKey
 * and checkQuantity to the two entry boxes through one FieldValidator, so leaving a box and
 * pressing OK run the same checks. The texts are reached through the accessors, and Result tells
 * how the dialog ended. The rules themselves lie in checkDivideKey and checkDivideQuantity; here
 * their outcome is shown.
 */
#include "frmDivide.h"

#include "EntryDivide.h"
#include "EntryWidgets.h"
#include "modDataInput.h"

#include "platform/ui/FieldValidator.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace Jorv_Input {


frmDivide::frmDivide(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmDivide"));
    setWindowTitle(QStringLiteral("納品ﾃﾞｰﾀの分割"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(vbform::twipsToPixelsX(6600, this), vbform::twipsToPixelsY(2025, this));
    m_validator = new vbform::FieldValidator(this);

    const auto label = [this](const QString &text, int left, int top, int width) {
        auto *l = new QLabel(text, this);
        placeTwips(l, left, top, width, 180 + 60);
    };
    const auto box = [this](const QString &name, int left, int top, int width, int maxLength, bool right) {
        auto *b = new QLineEdit(this);
        b->setObjectName(name);
        placeTwips(b, left, top, width, 315);
        // A maxLength of 0 sets no limit; the delivery box uses this and keeps the default of
        // QLineEdit.
        if (maxLength > 0)
            b->setMaxLength(maxLength);
        if (right)
            b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return b;
    };
    label(QStringLiteral("納入指示数量"), 2280, 300, 1080);
    m_delivery = box(QStringLiteral("txtDelivery"), 3480, 240, 1635, 0, true);
    label(QStringLiteral("納品ｷｰ番号"), 300, 780, 960);
    label(QStringLiteral("納入数量"), 3480, 780, 720);
    m_payment[0] = box(QStringLiteral("txtPayment0"), 300, 1020, 3015, 23, false);
    m_amount[0] = box(QStringLiteral("txtAmount0"), 3480, 1020, 1635, 13, true);
    m_payment[1] = box(QStringLiteral("txtPayment1"), 300, 1440, 3015, 23, false);
    m_amount[1] = box(QStringLiteral("txtAmount1"), 3480, 1440, 1635, 13, true);
    for (QLineEdit *b : {m_delivery, m_payment[0], m_amount[0]})
        makeDisplayBox(b);
    m_amount[1]->setAttribute(Qt::WA_InputMethodEnabled, false);
    for (QLineEdit *b : {m_payment[1], m_amount[1]})
        vbform::selectAllOnFocus(b);
    for (QLineEdit *b : m_amount)
        vbform::installKeyFilter(b, numericKeyPasses);

    const QString captions[] = {QStringLiteral("OK"), QStringLiteral("ｷｬﾝｾﾙ")};
    for (int i = 0; i < 2; ++i) {
        auto *b = new QPushButton(captions[i], this);
        b->setObjectName(QStringLiteral("cmdAny%1").arg(i));
        // Push buttons in a QDialog are auto-default buttons, so without this Enter in an entry
        // box would click one of them.
        b->setAutoDefault(false);
        placeTwips(b, 5400, i == 0 ? 240 : 840, 1035, 435);
        m_buttons[size_t(i)] = b;
    }
    // Moving to "ｷｬﾝｾﾙ" runs no check, so a wrong entry never keeps the user in.
    vbform::FieldValidator::setCausesValidation(m_buttons[1], false);
    connect(m_buttons[0], &QPushButton::clicked, this, &frmDivide::ok);
    connect(m_buttons[1], &QPushButton::clicked, this, &frmDivide::reject);
    m_validator->attach(m_payment[1], [this](QWidget *) { return checkKey(); });
    m_validator->attach(m_amount[1], [this](QWidget *) { return checkQuantity(); });
    QWidget::setTabOrder(m_payment[1], m_amount[1]);
    QWidget::setTabOrder(m_amount[1], m_buttons[0]);
    QWidget::setTabOrder(m_buttons[0], m_buttons[1]);

    m_payment[0]->clear();
    m_payment[1]->clear();
    m_amount[0]->setText(QStringLiteral("0"));
    m_amount[1]->setText(QStringLiteral("0"));
}

// Puts the text returned by the check back into the box before the message appears, even when the
// key is refused. A null text leaves the entry as typed, while an empty text that is not null
// would clear it.
bool frmDivide::checkKey()
{
    const DivideCheck c = checkDivideKey(m_payment[0]->text(), m_payment[1]->text());
    if (!c.text.isNull())
        m_payment[1]->setText(c.text);
    if (!c.ok)
        vbmsg::MsgBox(c.message, vbmsg::vbOKOnly | vbmsg::vbExclamation, c.title, this);
    return c.ok;
}

// Unlike checkKey, this writes the text back only on success, so a refused quantity stays as
// typed.
bool frmDivide::checkQuantity()
{
    const DivideCheck c = checkDivideQuantity(m_amount[0]->text(), m_amount[1]->text());
    if (!c.ok) {
        vbmsg::MsgBox(c.message, vbmsg::vbOKOnly | vbmsg::vbExclamation, c.title, this);
        return false;
    }
    m_amount[1]->setText(c.text);
    return true;
}

void frmDivide::ok()
{
    // A box that never had the focus has not been checked yet, hence the second run. A refused key
    // stops here, so the quantity's message does not follow it.
    if (!m_validator->check(m_payment[1]) || !m_validator->check(m_amount[1]))
        return;
    // hide() ends a running exec() without accept(), so exec() does not report acceptance; the
    // caller has to read Result.
    Result = 1;
    hide();
}

void frmDivide::reject()
{
    // Set before the base class ends the modal loop, so the caller finds it as soon as exec()
    // returns.
    Result = 2;
    QDialog::reject();
}

}  // namespace Jorv_Input
