/*
 * Builds the company dialog from hand-placed controls and carries values between them and an
 * nlEnvironment. The caller runs fill before showing the dialog, and apply once it was accepted;
 * in between the controls alone hold the edited values. fill also decides what the user may do,
 * and onMulti later reads that decision back from the state of the OK button. The check methods
 * serve both the validator, when a box is left, and onOk, so one rule and one message hold on both
 * paths.
 */
#include "frmMyCompany.h"
#include "CompanyChecks.h"
#include "FirstFocus.h"
#include "frmMulti.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/FormBuilder.h"
#include "platform/ui/Twips.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using namespace Jorv_Environment;

namespace {

constexpr int ClientWidth = 5880;
// Caption and borders of a fixed dialog, which the form's height counts.
constexpr int NonClientHeight = 405;

}  // namespace

frmMyCompany::frmMyCompany(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmMyCompany"));
    setWindowTitle(QStringLiteral("会社情報の登録"));
    setModal(true);
    setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));

    // Positions are given in twips, 1440 to the inch, so at 96 dpi 180 twips are 12 pixels. No
    // layout manages these children, so adjustSize is what makes the label wide enough for its
    // caption.
    auto label = [this](const char *name, const QString &caption, int left, int top) {
        auto *l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name));
        l->move(vbform::twips(this, left), vbform::twips(this, top));
        l->adjustSize();
        return l;
    };
    auto box = [this](const char *name, int left, int top, int width, int maxLength) {
        auto *b = new QLineEdit(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(vbform::FormBuilder(this).rect(left, top, width, 300));
        b->setMaxLength(maxLength);
        vbform::selectAllOnFocus(b);
        return b;
    };
    // A push button in a QDialog is auto-default unless told otherwise, and Enter would then press
    // it from a text box.
    auto button = [this](const char *name, const QString &caption, int top) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(vbform::FormBuilder(this).rect(4440, top, 1320, 360));
        b->setAutoDefault(false);
        return b;
    };

    Label1 = label("Label1", QStringLiteral("統一企業ｺｰﾄﾞ"), 180, 180);
    txtCode = box("txtCode", 1320, 135, 1800, CompanyChecks::CodeLimit);
    txtCode->setAttribute(Qt::WA_InputMethodEnabled, false);
    Label2 = label("Label2", QStringLiteral("会社名"), 180, 600);
    txtName = box("txtName", 1320, 555, 2940, CompanyChecks::NameLimit);
    txtName->setAttribute(Qt::WA_InputMethodEnabled, true);
    Label3 = label("Label3", QStringLiteral("消費税率"), 180, 1020);
    // Five characters are the most the box takes, and the key filter sees single keys only.
    // Whether the text as a whole is a valid rate is decided by checkTax.
    txtTax = box("txtTax", 1320, 975, 720, 5);
    txtTax->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtTax->setAttribute(Qt::WA_InputMethodEnabled, false);
    vbform::installKeyFilter(txtTax, CompanyChecks::taxKeyAllowed);
    Label4 = label("Label4", QStringLiteral("％"), 2100, 1020);

    Command1[0] = button("Command1_0", QStringLiteral("OK"), 135);
    Command1[1] = button("Command1_1", QStringLiteral("ｷｬﾝｾﾙ"), 555);
    cmdMulti = button("cmdMulti", QStringLiteral("複数受注者"), 975);
    vbform::FieldValidator::setCausesValidation(Command1[1], false);

    fraOption = new QGroupBox(QStringLiteral("各種ｵﾌﾟｼｮﾝ設定"), this);
    fraOption->setObjectName(QStringLiteral("fraOption"));
    fraOption->setGeometry(vbform::FormBuilder(this).rect(120, 1500, ClientWidth - 240, 2160));
    // The group box is the parent, so left and top count from its corner, and hiding fraOption
    // hides the switches with it.
    auto check = [this](const char *name, const QString &caption, int left, int top) {
        auto *c = new QCheckBox(caption, fraOption);
        c->setObjectName(QString::fromLatin1(name));
        c->move(vbform::twips(this, left), vbform::twips(this, top));
        c->adjustSize();
        return c;
    };
    chkLabel = check("chkLabel", QStringLiteral("荷札機能"), 240, 420);
    chkRedit = check("chkRedit", QStringLiteral("帳票ﾚｲｱｳﾄ ｱﾄﾞｵﾝ"), 2400, 420);
    chkSATO = check("chkSATO", QStringLiteral("SATO ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ"), 240, 1020);
    chkStamp = check("chkStamp", QStringLiteral("印影印刷機能"), 2400, 1020);
    chkMultiCode = check("chkMultiCode", QStringLiteral("複数自社ｺｰﾄﾞを使用する"), 240, 1620);
    chkQor = check("chkQor", QStringLiteral("Qor"), 4440, 1620);

    // Tab runs down the left column of switches, then down the right one, then through the
    // buttons. This differs from the order of creation, which Qt would otherwise follow.
    QWidget *order[] = {txtCode, txtName, txtTax, chkLabel, chkSATO, chkMultiCode, chkRedit,
                        chkStamp, Command1[0], Command1[1], cmdMulti, chkQor};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    m_validator.attach(txtCode, [this](QWidget *) { return checkCode(); });
    m_validator.attach(txtName, [this](QWidget *) { return checkName(); });
    m_validator.attach(txtTax, [this](QWidget *) { return checkTax(); });
    connect(Command1[0], &QPushButton::clicked, this, &frmMyCompany::onOk);
    connect(Command1[1], &QPushButton::clicked, this, &frmMyCompany::onCancel);
    connect(cmdMulti, &QPushButton::clicked, this, &frmMyCompany::onMulti);

    // Starts at the administrator's height; fill picks the final one. The constants count caption
    // and borders while Qt sizes the client area, so 4200 - 405 = 3795 twips are set here.
    setFixedSize(vbform::twips(this, ClientWidth), vbform::twipsToPixelsY(AdministratorHeight - NonClientHeight, this));
}

frmMyCompany::~frmMyCompany() = default;

// Reverses the subtraction made when the height is set: a client height of 1695 twips reads as
// 2100, apart from rounding to whole pixels.
int frmMyCompany::heightTwips() const { return vbform::pixelsToTwipsY(height(), this) + NonClientHeight; }

void frmMyCompany::fill(const nlEnvironment &env)
{
    txtCode->setText(env.MyCompanyCode());
    txtName->setText(env.MyCompanyName());
    txtTax->setText(CompanyChecks::taxRateText(env.TaxRate()));
    chkLabel->setChecked(env.LabelPrint());
    chkMultiCode->setChecked(env.MultiCode());
    chkRedit->setChecked(env.ReditInstalled());
    chkStamp->setChecked(env.Stamp());
    chkSATO->setChecked(env.SATOLabelPrint());
    chkQor->setChecked(env.QorOption());

    const bool administrator = env.UserType() == utAdministrators;
    // The casts give the list elements one common type; a braced list mixing QLineEdit and
    // QPushButton pointers would not compile.
    for (QWidget *w : {static_cast<QWidget *>(txtCode), static_cast<QWidget *>(txtName),
                       static_cast<QWidget *>(txtTax), static_cast<QWidget *>(Command1[0])})
        w->setEnabled(administrator);
    // Shown only while the switch is on when the dialog opens.
    cmdMulti->setVisible(env.MultiCode());
    fraOption->setVisible(administrator);
    // An ordinary user gets 2100 - 405 = 1695 twips, which ends below the last button (975 + 360 =
    // 1335) and drops the space of the hidden option frame.
    setFixedHeight(vbform::twipsToPixelsY((administrator ? AdministratorHeight : UserHeight) - NonClientHeight, this));

    // Kept for onMulti, which hands both to the own-codes editor, so fill has to come before that
    // button is used.
    m_codes = env.MultiCodes();
    m_db = env.dbNalo();
}

// Reads the switches even when their frame is hidden; they then still hold what fill put there and
// go back unchanged.
void frmMyCompany::apply(nlEnvironment &env) const
{
    env.setMyCompanyCode(txtCode->text().trimmed());
    env.setMyCompanyName(txtName->text().trimmed());
    env.setTaxRate(CompanyChecks::taxRateOf(txtTax->text()));
    env.setLabelPrint(chkLabel->isChecked());
    env.setMultiCode(chkMultiCode->isChecked());
    env.setReditInstalled(chkRedit->isChecked());
    env.setStamp(chkStamp->isChecked());
    env.setSATOLabelPrint(chkSATO->isChecked());
    env.setQorOption(chkQor->isChecked());
}

// The check returns the text to show along with its verdict, and the box takes that text before
// the message appears, even on a refusal. setText is skipped for equal text because it would move
// the cursor and clear the undo history.
bool frmMyCompany::checkCode()
{
    const FieldCheck r = CompanyChecks::checkCode(txtCode->text(), CompanyChecks::emptyOwnCodeMessage());
    if (r.text != txtCode->text())
        txtCode->setText(r.text);
    if (!r.ok)
        vbmsg::MsgBox(r.message, vbmsg::vbExclamation, windowTitle(), this);
    return r.ok;
}

bool frmMyCompany::checkName()
{
    const FieldCheck r = CompanyChecks::checkName(txtName->text());
    if (r.text != txtName->text())
        txtName->setText(r.text);
    if (!r.ok)
        vbmsg::MsgBox(r.message, vbmsg::vbExclamation, windowTitle(), this);
    return r.ok;
}

bool frmMyCompany::checkTax()
{
    const FieldCheck r = CompanyChecks::checkTaxRate(txtTax->text());
    if (r.text != txtTax->text())
        txtTax->setText(r.text);
    if (!r.ok)
        vbmsg::MsgBox(r.message, vbmsg::vbExclamation, windowTitle(), this);
    return r.ok;
}

void frmMyCompany::onOk()
{
    // Run from OK a check only tells its message; the focus stays where it is.
    m_result = 7;
    // The second check runs only if the first passed, so one press brings at most one of the two
    // messages. A refusal returns with the 7 set above still in place and the dialog open.
    if (checkCode() && checkName()) {
        m_result = 1;
        done(QDialog::Accepted);
    }
}

void frmMyCompany::onCancel()
{
    // Set again because an earlier refused OK may have left 7 here.
    m_result = 2;
    done(QDialog::Rejected);
}

void frmMyCompany::onMulti()
{
    // Without OK (an ordinary user) the editor only shows the list.
    const bool readOnly = !Command1[0]->isEnabled();
    // The editor is modal and lives on the stack, so exec returns before it is destroyed and
    // before the restart message is shown.
    frmMulti editor(m_codes, m_db, readOnly, this);
    editor.exec();
    if (!readOnly)
        vbmsg::MsgBox(QStringLiteral("複数受注者情報を変更したときは情報を正しく反映させるために") + QStringLiteral("\r\n")
                          + QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝ を再起動してください"),
                      vbmsg::vbInformation, QStringLiteral("複数受注者情報..."), this);
}

void frmMyCompany::keyPressEvent(QKeyEvent *event)
{
    // The helper sees the key first; QDialog, which acts on Enter and Escape, gets only what the
    // helper did not take.
    if (!takeNoDefaultButtonKeys(this, event))
        QDialog::keyPressEvent(event);
}

void frmMyCompany::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centreOnFirstShow(this, m_centred);
}
