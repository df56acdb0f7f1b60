/*
 * Builds the options dialog in code and moves the take-in options between an Establish and the
 * controls. ShowOptions runs one round: it constructs the dialog, fills it from the context's
 * options, shows it modally, and copies the controls back only when OK left Accepted true. A
 * cancelled dialog therefore leaves the options as they were. The automatic deletion controls
 * follow their own check box, and fill() locks them afterwards for an ordinary user, so the order
 * inside fill() matters.
 */
#include "frmEstablish.h"

#include "common/VbConv.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/MsgBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Jorv_GetData {

frmEstablish::frmEstablish(bool labelPrint, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEstablish"));
    setWindowTitle(QStringLiteral("ｵﾌﾟｼｮﾝ"));
    auto *layout = new QVBoxLayout(this);
    // The boxes start as children of the dialog; adding one to a group's layout moves it into that
    // group, so that enabling or disabling the group then covers it too.
    const auto check = [this](const char *name, const char *caption) {
        auto *c = new QCheckBox(QString::fromUtf8(caption), this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };

    auto *frame1 = new QGroupBox(QStringLiteral("ﾃｷｽﾄ ﾋﾞｭｰｱ"), this);
    auto *f1 = new QHBoxLayout(frame1);
    f1->addWidget(new QLabel(QStringLiteral("ｺﾏﾝﾄﾞ ﾗｲﾝ"), frame1));
    txtCommand = new QLineEdit(frame1);
    txtCommand->setObjectName(QStringLiteral("txtCommand"));
    f1->addWidget(txtCommand, 1);
    auto *find = new QPushButton(QStringLiteral("参照"), frame1);
    find->setObjectName(QStringLiteral("cmdFind"));
    f1->addWidget(find);
    connect(find, &QPushButton::clicked, this, &frmEstablish::chooseViewer);
    layout->addWidget(frame1);

    auto *other = new QGroupBox(QStringLiteral("その他 ｵﾌﾟｼｮﾝ"), this);
    other->setObjectName(QStringLiteral("fraArticle"));
    auto *fo = new QVBoxLayout(other);
    fo->addWidget(chkWriteMsg = check("chkWriteMsg", "上書き確認 ﾒｯｾｰｼﾞ を表示する"));
    fo->addWidget(chkNoCheck = check("chkNoCheck", "自社 ｺｰﾄﾞ ﾁｪｯｸ を行わない"));
    fo->addWidget(chkTookDelete = check("chkTookDelete", "正常に取り込まれた ﾃﾞｰﾀ を ﾌｧｲﾙ から削除する"));
    fo->addWidget(chkArticle = check("chkArticle", "品名 ﾏｽﾀ へ自動登録する"));
    layout->addWidget(other);

    // Stands outside fraDelete on purpose: inside it, switching the group off would also disable
    // the box that switches it on again.
    chkDelete = check("chkDelete", "納品ﾃﾞｰﾀの自動削除を行う");
    chkDelete->setToolTip(QStringLiteral("取り込み処理時に、条件に合う納品 ﾃﾞｰﾀ を自動削除する"));
    layout->addWidget(chkDelete);
    fraDelete = new QGroupBox(QStringLiteral("自動削除設定"), this);
    fraDelete->setObjectName(QStringLiteral("fraDelete"));
    auto *fd = new QGridLayout(fraDelete);
    cobData = new QComboBox(fraDelete);
    cobData->setObjectName(QStringLiteral("cobData"));
    // The position in this list is the value kept in adType, so the order must stay: 0 and 1
    // always exist, 2 and 3 only with label printing.
    cobData->addItems({QStringLiteral("すべて"), QStringLiteral("納品書印刷済み")});
    if (labelPrint)
        cobData->addItems({QStringLiteral("納品書と荷札が両方印刷済み"), QStringLiteral("荷札印刷済み")});
    fd->addWidget(cobData, 0, 0);
    fd->addWidget(new QLabel(QStringLiteral("の ﾃﾞｰﾀ で"), fraDelete), 0, 1);
    fd->addWidget(new QLabel(QStringLiteral("出荷日が"), fraDelete), 1, 0);
    txtDay = new QLineEdit(QStringLiteral("0"), fraDelete);
    txtDay->setObjectName(QStringLiteral("txtDay"));
    txtDay->setMaxLength(3);
    txtDay->setToolTip(QStringLiteral("-99 ～ 999 の範囲で指定"));
    // Stops printable ASCII other than digits and the minus sign. Control characters pass, as
    // editing keys such as Backspace need them.
    vbform::installKeyFilter(txtDay, [](QChar c) { return c.unicode() < 32 || c.unicode() > 126 || vbform::isAsciiDigit(c) || c == u'-'; });
    // Rewrites the entry as a plain whole number once editing ends, so that 007 becomes 7.
    connect(txtDay, &QLineEdit::editingFinished, this, [this] { txtDay->setText(QString::number(qint64(vb::Val(txtDay->text())))); });
    fd->addWidget(txtDay, 1, 1);
    fd->addWidget(new QLabel(QStringLiteral("日以前の ﾃﾞｰﾀ"), fraDelete), 1, 2);
    chkNotInDust = check("chkNotInDust", "ごみ箱に移動せず、直接削除する");
    chkNotInDust->setToolTip(QStringLiteral("削除された納品ﾃﾞｰﾀを 「ごみ箱」へは移動せず、ﾃﾞｰﾀﾍﾞｰｽから削除する。納品ﾃﾞｰﾀは元に戻せなくなります。"));
    fd->addWidget(chkNotInDust, 2, 0, 1, 3);
    layout->addWidget(fraDelete);

    auto *items = new QGroupBox(QStringLiteral("項目 ｵﾌﾟｼｮﾝ"), this);
    items->setObjectName(QStringLiteral("fraGetoption"));
    items->setToolTip(QStringLiteral("取り込み処理時に ﾃﾞｰﾀ が ｾｯﾄ されていない項目に 自動 ｾｯﾄ を行うｵﾌﾟｼｮﾝ"));
    auto *fi = new QVBoxLayout(items);
    fi->addWidget(chkPayment = check("chkPayment", "「納期」 を 「納入（予定）日」 にｾｯﾄする"));
    fi->addWidget(chkShipment = check("chkShipment", "「納期」 を 「出荷日」 にｾｯﾄする"));
    fi->addWidget(chkAmount = check("chkAmount", "「納入指示数量」 を 「納入数量」  にｾｯﾄする"));
    layout->addWidget(items);

    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdAny0"));
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("cmdAny1"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Hiding ends exec() but sets no result code, so the answer travels in the member Accepted. It
    // starts false, which makes closing by Escape count as a cancel.
    connect(ok, &QPushButton::clicked, this, [this] {
        Accepted = true;
        hide();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        Accepted = false;
        hide();
    });
    connect(chkDelete, &QCheckBox::toggled, this, &frmEstablish::deleteChanged);
    // The box starts unchecked and toggled has not fired yet, so the group's first state is set by
    // hand.
    fraDelete->setEnabled(false);
}

// Sets the inner controls one by one as well as the group, because fill() may have disabled them
// singly, and a control disabled that way stays so when its group is enabled.
void frmEstablish::deleteChanged()
{
    const bool on = chkDelete->isChecked();
    fraDelete->setEnabled(on);
    cobData->setEnabled(on);
    txtDay->setEnabled(on);
    chkNotInDust->setEnabled(on);
}

// Expects a freshly built dialog. A stored kind is checked against the entries present: without
// label printing there are two, so an adType of 3 shows entry 0.
void frmEstablish::fill(const Establish &e, bool ordinaryUser)
{
    chkAmount->setChecked(e.SetAmount);
    chkShipment->setChecked(e.SetShipment);
    chkPayment->setChecked(e.SetPayment);
    chkDelete->setChecked(e.AutoDelete);
    // Needed although the box is connected to it: toggled is not emitted when setChecked() leaves
    // the state as it was.
    deleteChanged();
    // A stored kind without an entry here shows the first entry.
    cobData->setCurrentIndex(e.adType >= 0 && e.adType < cobData->count() ? e.adType : 0);
    txtDay->setText(QString::number(e.adDays));
    chkNotInDust->setChecked(e.NotInDustBox);
    chkArticle->setChecked(e.AutoArticle);
    txtCommand->setText(e.TextViewer);
    chkTookDelete->setChecked(e.TookDelete);
    chkNoCheck->setChecked(e.NoCheckCode);
    chkWriteMsg->setChecked(e.OverWriteMsg);
    // Comes last, since deleteChanged() above would enable these controls again. The values stay
    // visible, and readInto() still reads them.
    if (ordinaryUser) {
        for (QWidget *w : std::initializer_list<QWidget *>{chkDelete, cobData, txtDay, chkNotInDust})
            w->setEnabled(false);
    }
}

// Reads locked and disabled controls like the others. The days go through Val once more, so the
// number does not depend on editingFinished having run.
void frmEstablish::readInto(Establish &e) const
{
    e.SetAmount = chkAmount->isChecked();
    e.SetShipment = chkShipment->isChecked();
    e.SetPayment = chkPayment->isChecked();
    e.AutoDelete = chkDelete->isChecked();
    e.adType = cobData->currentIndex();
    e.adDays = qint32(vb::Val(txtDay->text()));
    e.NotInDustBox = chkNotInDust->isChecked();
    e.AutoArticle = chkArticle->isChecked();
    e.TextViewer = txtCommand->text();
    e.TookDelete = chkTookDelete->isChecked();
    e.NoCheckCode = chkNoCheck->isChecked();
    e.OverWriteMsg = chkWriteMsg->isChecked();
}

void frmEstablish::chooseViewer()
{
    // Programs here carry no extension: the first filter lists executable files of any name.
    const QString path = vbmsg::GetOpenFileName(this, QStringLiteral("ﾃｷｽﾄ ﾋﾞｭｰｱ ｺﾏﾝﾄﾞ"), registry::programFolder(),
                                                QStringLiteral("実行 ﾌｧｲﾙ|*|すべての ﾌｧｲﾙ|*.*"));
    // An empty path means the choice was cancelled; the command line typed before then stays.
    if (!path.isEmpty())
        txtCommand->setText(path);
}

void ShowOptions(TakeInContext &ctx, QWidget *owner)
{
    frmEstablish dialog(ctx.environment().LabelPrint(), owner);
    dialog.fill(ctx.establish(), ctx.environment().UserType() == utUsers);
    dialog.exec();
    if (dialog.Accepted)
        dialog.readInto(ctx.establish());
}

}  // namespace Jorv_GetData
