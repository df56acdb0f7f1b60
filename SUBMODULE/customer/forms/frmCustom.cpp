#include "frmCustom.h"
#include "FormLayout.h"
#include "ItemPickerRules.h"
#include "frmBarCode.h"
#include "frmItemPicker.h"
#include "frmUsed1.h"
#include "SUBMODULE/customer/modErrorHandling.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "common/VbConv.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/MsgBox.h"
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QVBoxLayout>

namespace Jorv_Customer {

namespace {

constexpr int SubListTabStop = 15;   // characters

// Lines "code<TAB>name" drawn with the name at the list's tab stop.
class TabStopDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString line = opt.text;
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QRect r = opt.rect.adjusted(3, 0, -3, 0);
        const int stop = opt.fontMetrics.averageCharWidth() * SubListTabStop;
        painter->save();
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                             : QPalette::Text));
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, SubCodeEditor::codePart(line));
        painter->drawText(r.adjusted(stop, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, SubCodeEditor::namePart(line));
        painter->restore();
    }
};

void place(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(twips(w, left), twips(w, top), twips(w, width), twips(w, height));
}

// A frame that stands in a tab's place: no border of its own, painted over the frames behind it.
QGroupBox *tabFrame(const QString &caption, QWidget *parent)
{
    auto *f = new QGroupBox(parent);
    f->setAccessibleName(caption);
    f->setFlat(true);
    // Only the tab's own frame loses its border: the frames inside it keep theirs and their captions.
    f->setObjectName(QStringLiteral("tabFrame"));
    f->setStyleSheet(QStringLiteral("QGroupBox#tabFrame { border: none; margin: 0; padding: 0; }"));
    f->setAutoFillBackground(true);
    return f;
}

// The body of a tab strip under its tabs.
QFrame *tabPanel(QWidget *parent)
{
    auto *p = new QFrame(parent);
    p->setFrameShape(QFrame::StyledPanel);
    p->setFrameShadow(QFrame::Raised);
    return p;
}

QCheckBox *checkBox(const QString &caption, const QString &tip, QWidget *parent)
{
    auto *c = new QCheckBox(caption, parent);
    if (!tip.isEmpty())
        c->setToolTip(tip);
    return c;
}

void setIfDifferent(QLineEdit *box, const QString &text)
{
    if (box->text() != text)
        box->setText(text);
}

void fillRounding(QComboBox *list)
{
    list->addItems({QStringLiteral("切り上げ"), QStringLiteral("切り捨て"), QStringLiteral("四捨五入")});
}

}  // namespace

frmCustom::frmCustom(QWidget *parent) : QDialog(parent), m_validator(this)
{
    setWindowTitle(CustomDialogChecks::caption());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    applyFormFont(this);
    // Client area as drawn; the height ends 600 twips below the tab strip.
    setFixedSize(twips(this, 8625), twips(this, 1140 + 4875 + 150));

    buildTop();
    buildPrint();
    buildBarCode();
    buildSubCode();
    wire();

    // Initialization: first tabs shown, fixed lists, first states.
    showTab();
    showPrintTab();
    fillLists();
}

frmCustom::~frmCustom()
{
    // The child windows end with the dialog, in this order.
    delete m_remarks2;
    delete m_used2;
    delete m_used1;
}

void frmCustom::buildTop()
{
    Label1 = new QLabel(QStringLiteral("統一企業ｺｰﾄﾞ(&C)"), this);
    place(Label1, 120, 180, 1500, 255);
    txtCode = new QLineEdit(this);
    txtCode->setMaxLength(12);
    txtCode->setAttribute(Qt::WA_InputMethodEnabled, false);
    txtCode->setToolTip(QStringLiteral("得意先の統一企業ｺｰﾄﾞを 12桁(半角のみ入力可) 以内で入力する"));
    place(txtCode, 1680, 120, 1800, 330);
    Label1->setBuddy(txtCode);

    Label2 = new QLabel(QStringLiteral("得意先名称(&N)"), this);
    place(Label2, 120, 600, 1500, 255);
    txtName = new QLineEdit(this);
    txtName->setMaxLength(30);
    txtName->setToolTip(QStringLiteral("得意先の名称を 30桁(半角文字の場合) 以内で入力する"));
    place(txtName, 1680, 540, 4500, 330);
    Label2->setBuddy(txtName);

    chkUnUsed = checkBox(QStringLiteral("使用しない(&U)"), QStringLiteral("この得意先を使用しないときに選択する"), this);
    place(chkUnUsed, 3720, 150, 2200, 300);

    txtSaveCode = new QLineEdit(this);
    txtSaveCode->hide();

    cmdAny[0] = new QPushButton(QStringLiteral("OK"), this);
    cmdAny[1] = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    place(cmdAny[0], 7140, 120, 1335, 375);
    place(cmdAny[1], 7140, 540, 1335, 375);
    cmdAny[0]->setDefault(true);
    // Cancel never waits for a field's check.
    vbform::FieldValidator::setCausesValidation(cmdAny[1], false);

    tabOption = new QTabBar(this);
    tabOption->setDrawBase(false);
    tabOption->setExpanding(false);
    QStyle *st = style();
    const struct {
        const char *caption, *key, *tip;
        QStyle::StandardPixmap icon;
    } tabs[] = {
        {" 印刷 ", "PrintOption", "印刷するときのｵﾌﾟｼｮﾝ設定 ", QStyle::SP_FileDialogDetailedView},
        {" ﾊﾞｰｺｰﾄﾞ ", "BarCode", "得意先ごとのﾊﾞｰｺｰﾄﾞ設定", QStyle::SP_FileDialogListView},
        {" ｻﾌﾞ ｺｰﾄﾞ ", "SubCode", "統一企業ｺｰﾄﾞの枝番を設定する", QStyle::SP_DialogSaveButton},
    };
    for (const auto &t : tabs) {
        const int i = tabOption->addTab(st->standardIcon(t.icon), QString::fromUtf8(t.caption));
        tabOption->setTabData(i, QString::fromLatin1(t.key));
        tabOption->setTabToolTip(i, QString::fromUtf8(t.tip));
    }
    const int tabHeight = tabOption->sizeHint().height();
    tabOption->setGeometry(twips(this, 120), twips(this, 1140), twips(this, 8355), tabHeight);
    QFrame *panel = tabPanel(this);
    panel->setGeometry(twips(this, 120), twips(this, 1140) + tabHeight - 1, twips(this, 8355),
                       twips(this, 4875) - tabHeight + 1);

    fraPrint = tabFrame(QStringLiteral("印刷ｵﾌﾟｼｮﾝ"), this);
    fraBarCode = tabFrame(QStringLiteral("ﾊﾞｰｺｰﾄﾞ"), this);
    fraSubCode = tabFrame(QStringLiteral("統一企業ｺｰﾄﾞ ｻﾌﾞ"), this);
    for (QGroupBox *f : {fraPrint, fraBarCode, fraSubCode})
        f->setGeometry(twips(this, 240), twips(this, 1140) + tabHeight + twips(this, 60), twips(this, 8115),
                       twips(this, 4875 - 180) - tabHeight);

    setTabOrder(txtCode, txtName);
    setTabOrder(txtName, chkUnUsed);
    setTabOrder(chkUnUsed, cmdAny[0]);
    setTabOrder(cmdAny[0], cmdAny[1]);
}

void frmCustom::buildPrint()
{
    chkNonDelivery = checkBox(QStringLiteral("納品書を印刷する"), QStringLiteral("納品書を必要とする得意先の場合に選択する"), fraPrint);
    place(chkNonDelivery, 120, 60, 2400, 300);
    chkNonLabel = checkBox(QStringLiteral("荷札を印刷する"), QStringLiteral("荷札を必要とする得意先の場合に選択する"), fraPrint);
    place(chkNonLabel, 2640, 60, 2400, 300);
    chkUnity = checkBox(QStringLiteral("荷札付き標準納品書(一体型) を使用する"),
                        QStringLiteral("「標準納品書」 と 「標準荷札」 が一体化された用紙を使用するときに選択する"), fraPrint);
    place(chkUnity, 120, 420, 4200, 300);
    cobUnity = new QComboBox(fraPrint);
    place(cobUnity, 4440, 390, 3480, 330);
    cobUnity->hide();

    tabOptionPrint = new QTabBar(fraPrint);
    tabOptionPrint->setDrawBase(false);
    tabOptionPrint->setExpanding(false);
    const struct {
        const char *caption, *key, *tip;
    } tabs[] = {
        {" 納品書 ", "Delivery", "納品書に関する設定"},
        {" 荷札 ", "DLabel", "荷札に関する設定"},
        {" 共通 ", "Common", "その他共通設定"},
    };
    for (const auto &t : tabs) {
        const int i = tabOptionPrint->addTab(QString::fromUtf8(t.caption));
        tabOptionPrint->setTabData(i, QString::fromLatin1(t.key));
        tabOptionPrint->setTabToolTip(i, QString::fromUtf8(t.tip));
    }
    const int tabHeight = tabOptionPrint->sizeHint().height();
    const int tabTop = twips(this, 840);
    tabOptionPrint->setGeometry(twips(this, 120), tabTop, twips(this, 7875), tabHeight);
    QFrame *panel = tabPanel(fraPrint);
    panel->setGeometry(twips(this, 120), tabTop + tabHeight - 1, twips(this, 7875),
                       fraPrint->height() - tabTop - tabHeight - twips(this, 60));
    fraDelivery = tabFrame(QStringLiteral("納品書"), fraPrint);
    fraDLabel = tabFrame(QStringLiteral("荷札"), fraPrint);
    fraCommon = tabFrame(QStringLiteral("共通"), fraPrint);
    for (QGroupBox *f : {fraDelivery, fraDLabel, fraCommon})
        f->setGeometry(twips(this, 180), tabTop + tabHeight + twips(this, 30), twips(this, 7755),
                       panel->height() - twips(this, 90));

    // Slip options.
    auto *d = new QGridLayout(fraDelivery);
    d->setContentsMargins(twips(this, 60), 0, twips(this, 60), 0);
    d->setVerticalSpacing(1);
    const char *amounts[] = {"単価", "金額", "税額", "合計額"};
    for (int i = 0; i < 4; ++i) {
        chkAmount[std::size_t(i)] = checkBox(QString::fromUtf8(amounts[i]), QString(), fraDelivery);
        d->addWidget(chkAmount[std::size_t(i)], i, 0);
    }
    cobAmount = new QComboBox(fraDelivery);
    cobTax = new QComboBox(fraDelivery);
    cobAmount2 = new QComboBox(fraDelivery);
    d->addWidget(cobAmount, 1, 1);
    d->addWidget(cobTax, 2, 1);
    d->addWidget(cobAmount2, 3, 1);
    chkFollowOrder = checkBox(QStringLiteral("納品書価格表示区分 を優先"),
                              QStringLiteral("2E 以降の 注文情報 (0502) を取り込む場合で、「257 納品書価格表示区分」 を使用するときは選択する"),
                              fraDelivery);
    chkStamp = checkBox(QStringLiteral("印影を印刷する"), QString(), fraDelivery);
    chkOrgWord = checkBox(QStringLiteral("発注者使用欄に固定文言を印字する"), QString(), fraDelivery);
    chkDeliveryUsed = checkBox(QStringLiteral("発注者使用欄に印字する項目を指定"), QString(), fraDelivery);
    cmdDeliveryUsed[0] = new QPushButton(QStringLiteral("設定"), fraDelivery);
    cmdDeliveryUsed[1] = new QPushButton(QStringLiteral("設定"), fraDelivery);
    for (QPushButton *b : cmdDeliveryUsed) {
        b->setFixedWidth(twips(this, 615));
    }
    d->addWidget(chkFollowOrder, 0, 3);
    d->addWidget(chkStamp, 1, 3);
    d->addWidget(chkOrgWord, 2, 3);
    d->addWidget(cmdDeliveryUsed[1], 2, 4);
    d->addWidget(chkDeliveryUsed, 3, 3);
    d->addWidget(cmdDeliveryUsed[0], 3, 4);
    d->setColumnMinimumWidth(2, twips(this, 240));
    d->setColumnStretch(5, 1);

    auto *remarksRow = new QHBoxLayout;
    remarksRow->setSpacing(twips(this, 60));
    remarksRow->addWidget(new QLabel(QStringLiteral("受注者用備考欄に印字する項目"), fraDelivery));
    cobRemarks = new QComboBox(fraDelivery);
    cobRemarks->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cobRemarks->setMinimumContentsLength(16);
    // An entry carries its item number far to the right, out of sight: the list drops down as wide as
    // the box (never widened to the whole entry) and shows only the beginning of each entry.
    cobRemarks->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    cobRemarks->view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cobRemarks->view()->setTextElideMode(Qt::ElideNone);
    remarksRow->addWidget(cobRemarks, 1);
    for (int i = 0; i < 2; ++i) {
        auto *box = new QLineEdit(fraDelivery);
        box->setMaxLength(i == 0 ? 3 : 2);
        box->setAttribute(Qt::WA_InputMethodEnabled, false);
        box->setAlignment(Qt::AlignRight);
        box->setFixedWidth(twips(this, 420));
        txtByte[std::size_t(i)] = box;
    }
    txtByte[0]->setText(QStringLiteral("1"));
    txtByte[1]->setText(QStringLiteral("25"));
    txtByte[0]->setToolTip(QStringLiteral("項目中の開始文字位置 (項目長を超えている場合は無視されます)"));
    txtByte[1]->setToolTip(QStringLiteral("最大文字長は 25 文字"));
    remarksRow->addWidget(txtByte[0]);
    remarksRow->addWidget(new QLabel(QStringLiteral("文字目 ～"), fraDelivery));
    remarksRow->addWidget(txtByte[1]);
    remarksRow->addWidget(new QLabel(QStringLiteral("文字"), fraDelivery));
    d->addLayout(remarksRow, 4, 0, 1, 6);
    d->setRowStretch(5, 1);

    // Label options.
    auto *l = new QGridLayout(fraDLabel);
    chkLabelRemarks = checkBox(QStringLiteral("受注者用備考に印字する項目を指定"),
                               QStringLiteral("未ﾁｪｯｸの場合 納品書の受注者用備考と同内容が印字される"), fraDLabel);
    cmdLabelRemarks = new QPushButton(QStringLiteral("設定"), fraDLabel);
    cmdLabelRemarks->setFixedWidth(twips(this, 615));
    chkSequence = checkBox(QStringLiteral("均等割りのとき端数を一枚目に印刷"),
                           QStringLiteral("通常（未ﾁｪｯｸ）は均等割りの端数は、最終梱包になる。"), fraDLabel);
    l->addWidget(chkLabelRemarks, 0, 0);
    l->addWidget(cmdLabelRemarks, 0, 1);
    l->addWidget(chkSequence, 1, 0);
    l->setColumnStretch(2, 1);
    l->setRowStretch(2, 1);

    // Common options.
    auto *c = new QGridLayout(fraCommon);
    c->addWidget(new QLabel(QStringLiteral("納品書／荷札 ｵﾘｼﾞﾅﾙ ｵﾌﾟｼｮﾝ"), fraCommon), 0, 0);
    cobOptional = new QComboBox(fraCommon);
    cobOptional->setToolTip(QStringLiteral("この設定は他の ｵﾌﾟｼｮﾝ 設定より優先されます"));
    c->addWidget(cobOptional, 0, 1);
    c->addWidget(new QLabel(QStringLiteral("受注者名称 (印刷時のみ)"), fraCommon), 1, 0);
    txtVendor = new QLineEdit(fraCommon);
    txtVendor->setMaxLength(50);
    c->addWidget(txtVendor, 1, 1);
    c->setColumnStretch(1, 1);
    c->setRowStretch(2, 1);

    for (QLineEdit *box : txtByte) {
        vbform::selectAllOnFocus(box);
        vbform::installKeyFilter(box, PrintOptionRules::byteKeyAllowed);
    }
}

void frmCustom::buildBarCode()
{
    auto *v = new QVBoxLayout(fraBarCode);
    chkBarCode = checkBox(QStringLiteral("得意先ごとの設定を使用する"),
                          QStringLiteral("この得意先は個別のﾊﾞｰｺｰﾄﾞ設定を使用する場合は選択してください"), fraBarCode);
    v->addWidget(chkBarCode);
    const QString tips[] = {QStringLiteral("ｽﾍﾟｰｽ幅"), QStringLiteral("細ﾊﾞｰ または ｽﾍﾟｰｽ幅に対するﾊﾞｰ幅の相対値"),
                            QStringLiteral("狭ｽﾍﾟｰｽ"), QStringLiteral("太ﾊﾞｰ"), QStringLiteral("広ｽﾍﾟｰｽ"),
                            QStringLiteral("ｷﾞｬｯﾌﾟ"), QStringLiteral("最大桁数")};
    for (int f = 0; f < 2; ++f) {
        auto *frame = new QGroupBox(f == 0 ? QStringLiteral("納品書") : QStringLiteral("荷札"), fraBarCode);
        frame->setToolTip(QStringLiteral("ﾊﾞｰｺｰﾄﾞ設定を ﾋﾟｸｾﾙ で指定"));
        fraBarValue[std::size_t(f)] = frame;
        auto *g = new QGridLayout(frame);
        optBar[std::size_t(2 * f)] = new QRadioButton(QStringLiteral("絶対値"), frame);
        optBar[std::size_t(2 * f + 1)] = new QRadioButton(QStringLiteral("相対値"), frame);
        auto *options = new QHBoxLayout;
        options->addWidget(optBar[std::size_t(2 * f)]);
        options->addWidget(optBar[std::size_t(2 * f + 1)]);
        options->addStretch(1);
        g->addLayout(options, 0, 0, 1, 8);
        for (int i = 0; i < 7; ++i) {
            auto *box = new QLineEdit(frame);
            box->setMaxLength(2);
            box->setAlignment(Qt::AlignRight);
            box->setAttribute(Qt::WA_InputMethodEnabled, false);
            box->setToolTip(tips[i]);
            box->setFixedWidth(twips(this, 540));
            vbform::selectAllOnFocus(box);
            vbform::installKeyFilter(box, BarCodePage::keyAllowed);
            txtBar[std::size_t(7 * f + i)] = box;
            g->addWidget(box, 1, i);
        }
        cmdRefer[std::size_t(f)] = new QPushButton(QStringLiteral("参照"), frame);
        cmdRefer[std::size_t(f)]->setToolTip(QStringLiteral("ﾊﾞｰｺｰﾄﾞﾏｽﾀを参照します"));
        g->addWidget(cmdRefer[std::size_t(f)], 1, 8);
        g->setColumnStretch(7, 1);
        v->addWidget(frame);
    }
    v->addStretch(1);
    // As drawn, before the initialization switches them on.
    fraBarValue[0]->setEnabled(false);
    fraBarValue[1]->setEnabled(false);
}

void frmCustom::buildSubCode()
{
    auto *g = new QGridLayout(fraSubCode);
    auto *codeLabel = new QLabel(QStringLiteral("ｻﾌﾞｺｰﾄﾞ"), fraSubCode);
    codeLabel->setToolTip(QStringLiteral("統一企業ｺｰﾄﾞの下 ｎ 桁を入力する"));
    auto *nameLabel = new QLabel(QStringLiteral("ｻﾌﾞ名称"), fraSubCode);
    nameLabel->setToolTip(QStringLiteral("ｻﾌﾞｺｰﾄﾞ に対する工場名、ｸﾞﾙｰﾌﾟ会社名などを入力する"));
    txtSubCode = new QLineEdit(fraSubCode);
    txtSubCode->setAttribute(Qt::WA_InputMethodEnabled, false);
    txtSubCode->setMaxLength(12);
    txtSubCode->setFixedWidth(twips(this, 1800));
    txtSubName = new QLineEdit(fraSubCode);
    txtSubName->setMaxLength(SubCodeEditor::SubNameMaxLength);
    lstSubCode = new QListWidget(fraSubCode);
    lstSubCode->setSelectionMode(QAbstractItemView::SingleSelection);
    lstSubCode->setItemDelegate(new TabStopDelegate(lstSubCode));
    cmdSubAny[0] = new QPushButton(QStringLiteral("新規(&A)"), fraSubCode);
    cmdSubAny[1] = new QPushButton(QStringLiteral("保存(&S)"), fraSubCode);
    cmdSubAny[2] = new QPushButton(QStringLiteral("削除"), fraSubCode);
    for (QPushButton *b : cmdSubAny) {
        b->setFixedWidth(twips(this, 1215));
    }
    auto *combineLabel = new QLabel(QStringLiteral("名称印字方法(&P)："), fraSubCode);
    cobNameCombine = new QComboBox(fraSubCode);
    combineLabel->setBuddy(cobNameCombine);

    g->addWidget(codeLabel, 0, 0);
    g->addWidget(txtSubCode, 0, 1, Qt::AlignLeft);
    g->addWidget(nameLabel, 1, 0);
    g->addWidget(txtSubName, 1, 1);
    g->addWidget(lstSubCode, 2, 0, 1, 2);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : cmdSubAny)
        buttons->addWidget(b);
    buttons->addStretch(1);
    g->addLayout(buttons, 0, 2, 3, 1);
    auto *combine = new QHBoxLayout;
    combine->addWidget(combineLabel);
    combine->addWidget(cobNameCombine, 1);
    g->addLayout(combine, 3, 0, 1, 2);

    vbform::selectAllOnFocus(txtSubCode);
    vbform::selectAllOnFocus(txtSubName);
    vbform::selectAllOnFocus(txtCode);
    vbform::selectAllOnFocus(txtName);
}

void frmCustom::fillLists()
{
    // Rounding lists and their first state, then the rest of the print options' first state.
    for (QComboBox *list : {cobAmount, cobTax, cobAmount2})
        fillRounding(list);

    cobNameCombine->addItems({QStringLiteral("得意先名称 と ｻﾌﾞ名称 を結合する"), QStringLiteral("ｻﾌﾞ名称 のみ使用"),
                              QStringLiteral("得意先名称 のみ使用")});
    cobNameCombine->setCurrentIndex(0);

    const dao::DatabasePtr db = nlCustoms::sharedDatabase();
    if (!db)
        raiseRunTimeError(vberr::ObjectNotSet);
    {
        auto rs = db->openRecordset(QStringLiteral("T_Report"), dao::RecordsetType::Table);
        for (; !rs->eof(); rs->moveNext())
            cobUnity->addItem(vb::Text(rs->field(QStringLiteral("ReportName"))),
                              QVariant(longOf(rs->field(QStringLiteral("IDReport")))));
        rs->close();
    }
    {
        cobRemarks->addItem(QStringLiteral("(受注者用備考)"));
        auto rs = db->openRecordset(QStringLiteral("M_ItemDefinition"), dao::RecordsetType::Table);
        for (; !rs->eof(); rs->moveNext()) {
            const QString itemNo = vb::Text(rs->field(QStringLiteral("ItemNo")));
            if (ItemPickerRules::remarksItem(itemNo, vb::Text(rs->field(QStringLiteral("ItemAttribute")))))
                cobRemarks->addItem(
                    ItemPickerRules::remarksEntryText(itemNo, vb::Text(rs->field(QStringLiteral("ItemName")))));
        }
        rs->close();
    }
    m_bar.setChecked(true);
    for (int i = 0; i < BarCodePage::Boxes; ++i)
        m_bar.setText(i, QString());
    {
        cobOptional->addItem(QStringLiteral("（なし）"), QVariant(0));
        auto rs = db->openRecordset(QStringLiteral("Select ID, Name From M_OriginalPrint Order By ID"),
                                    dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            cobOptional->addItem(vb::Text(rs->field(QStringLiteral("Name"))),
                                 QVariant(longOf(rs->field(QStringLiteral("ID")))));
        rs->close();
        cobOptional->setCurrentIndex(0);
    }
    m_print.initialize(cobUnity->count());
    if (cobUnity->count() > 0)
        m_print.setUnityIndex(0);
    m_print.setRemarksIndex(0);
    syncPrint();
    syncSubs();
    syncBar();
}

void frmCustom::wire()
{
    connect(tabOption, &QTabBar::currentChanged, this, &frmCustom::showTab);
    connect(tabOptionPrint, &QTabBar::currentChanged, this, &frmCustom::showPrintTab);

    connect(txtCode, &QLineEdit::textChanged, this, [this] { m_codeChanged = true; });
    connect(txtName, &QLineEdit::textChanged, this, [this] { m_nameChanged = true; });
    m_validator.attach(txtCode, [this](QWidget *) { return checkCodeField(); });
    // The boxes emptied and the codes cut show before the messages about duplicates.
    m_subs.setBeforeMessage([this] { syncSubs(); });
    m_validator.attach(txtName, [this](QWidget *) { return checkNameField(); });
    m_validator.attach(txtSubCode, [this](QWidget *) { return checkSubCodeField(); });
    connect(cmdAny[0], &QPushButton::clicked, this, &frmCustom::ok);
    connect(cmdAny[1], &QPushButton::clicked, this, &frmCustom::cancel);

    // Print options: every change goes through the rules, which decide what else changes.
    auto toggle = [this](QCheckBox *box, void (PrintOptionRules::*set)(bool)) {
        connect(box, &QCheckBox::toggled, this, [this, set](bool on) {
            if (m_syncing)
                return;
            (m_print.*set)(on);
            syncPrint();
        });
    };
    toggle(chkNonDelivery, &PrintOptionRules::setNonDelivery);
    toggle(chkNonLabel, &PrintOptionRules::setNonLabel);
    toggle(chkUnity, &PrintOptionRules::setUnity);
    toggle(chkFollowOrder, &PrintOptionRules::setFollowOrder);
    toggle(chkStamp, &PrintOptionRules::setStamp);
    toggle(chkOrgWord, &PrintOptionRules::setOrgWord);
    toggle(chkDeliveryUsed, &PrintOptionRules::setDeliveryUsed);
    toggle(chkLabelRemarks, &PrintOptionRules::setLabelRemarks);
    toggle(chkSequence, &PrintOptionRules::setSequence);
    for (int i = 0; i < 4; ++i)
        connect(chkAmount[std::size_t(i)], &QCheckBox::toggled, this, [this, i](bool on) {
            if (m_syncing)
                return;
            m_print.setAmount(i, on);
            syncPrint();
        });
    auto list = [this](QComboBox *box, void (PrintOptionRules::*set)(int)) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, set](int entry) {
            if (m_syncing)
                return;
            (m_print.*set)(entry);
            syncPrint();
        });
    };
    list(cobAmount, &PrintOptionRules::setAmountFraction);
    list(cobAmount2, &PrintOptionRules::setAmountFraction);
    list(cobTax, &PrintOptionRules::setTaxFraction);
    list(cobUnity, &PrintOptionRules::setUnityIndex);
    list(cobRemarks, &PrintOptionRules::setRemarksIndex);
    connect(cmdDeliveryUsed[0], &QPushButton::clicked, this, [this] { openChild(usedItems()); });
    connect(cmdDeliveryUsed[1], &QPushButton::clicked, this, [this] { openChild(usedWording()); });
    connect(cmdLabelRemarks, &QPushButton::clicked, this, [this] { openChild(labelRemarks()); });
    m_validator.attach(txtByte[0], [this](QWidget *) {
        setIfDifferent(txtByte[0], PrintOptionRules::clampStart(txtByte[0]->text()));
        return true;
    });
    m_validator.attach(txtByte[1], [this](QWidget *) {
        bool beep = false;
        setIfDifferent(txtByte[1], PrintOptionRules::clampLength(txtByte[1]->text(), beep));
        if (beep)
            vbmsg::Beep();
        return true;
    });

    // Sub codes.
    connect(txtSubCode, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_syncing)
            return;
        m_subs.setSubCode(t);
        syncSubs();
    });
    connect(txtSubName, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_syncing)
            return;
        m_subs.setSubName(t);
        syncSubs();
    });
    connect(lstSubCode, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_syncing)
            return;
        const QList<QListWidgetItem *> selected = lstSubCode->selectedItems();
        m_subs.select(selected.isEmpty() ? -1 : lstSubCode->row(selected.first()));
        syncSubs();
    });
    connect(cmdSubAny[0], &QPushButton::clicked, this, [this] {
        m_subs.newEntry();
        syncSubs();
    });
    connect(cmdSubAny[1], &QPushButton::clicked, this, [this] {
        m_subs.saveEntry();
        syncSubs();
    });
    connect(cmdSubAny[2], &QPushButton::clicked, this, [this] {
        m_subs.deleteSelected();
        syncSubs();
    });

    // Bar codes.
    connect(chkBarCode, &QCheckBox::toggled, this, [this](bool on) {
        if (m_syncing)
            return;
        m_bar.setChecked(on);
        syncBar();
    });
    for (int i = 0; i < 4; ++i)
        connect(optBar[std::size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (m_syncing || !on)
                return;
            m_bar.chooseForm(i);
            syncBar();
        });
    for (int i = 0; i < BarCodePage::Boxes; ++i)
        connect(txtBar[std::size_t(i)], &QLineEdit::textChanged, this, [this, i](const QString &t) {
            if (!m_syncing)
                m_bar.setText(i, t);
        });
    for (int i = 0; i < 2; ++i)
        connect(cmdRefer[std::size_t(i)], &QPushButton::clicked, this, [this, i] { refer(i); });
}

void frmCustom::showTab()
{
    const QString key = tabOption->tabData(tabOption->currentIndex()).toString();
    QGroupBox *frame = key == QLatin1String("SubCode") ? fraSubCode
                       : key == QLatin1String("BarCode") ? fraBarCode
                                                          : fraPrint;
    // The frames not shown stay where they are, disabled, out of sight behind the shown one.
    for (QGroupBox *f : {fraSubCode, fraBarCode, fraPrint}) {
        f->setEnabled(f == frame);
        f->setVisible(f == frame);
    }
    frame->raise();
}

void frmCustom::showPrintTab()
{
    const QString key = tabOptionPrint->tabData(tabOptionPrint->currentIndex()).toString();
    QGroupBox *frame = key == QLatin1String("DLabel") ? fraDLabel
                       : key == QLatin1String("Common") ? fraCommon
                                                         : fraDelivery;
    for (QGroupBox *f : {fraDelivery, fraDLabel, fraCommon}) {
        f->setEnabled(f == frame);
        f->setVisible(f == frame);
    }
    frame->raise();
}

void frmCustom::removePrintTab(const QString &key)
{
    for (int i = 0; i < tabOptionPrint->count(); ++i) {
        if (tabOptionPrint->tabData(i).toString() == key) {
            tabOptionPrint->removeTab(i);
            return;
        }
    }
}

void frmCustom::showEvent(QShowEvent *event)
{
    if (!m_shownOnce) {
        m_shownOnce = true;
        vbform::selectTextOnFirstFocus(this);
    }
    QDialog::showEvent(event);
    activated();
}

void frmCustom::activated() { m_checks.PreviousCode = txtCode->text(); }

void frmCustom::keyPressEvent(QKeyEvent *event)
{
    // Esc is the Cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdAny[1]->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmCustom::clearChangedMarks()
{
    m_codeChanged = false;
    m_nameChanged = false;
}

void frmCustom::refreshSubCodes() { syncSubs(); }

void frmCustom::syncPrint()
{
    m_syncing = true;
    auto show = [](QCheckBox *box, const PrintOptionRules::Toggle &t) {
        box->setChecked(t.value);
        box->setEnabled(t.enabled);
    };
    show(chkNonDelivery, m_print.nonDelivery);
    show(chkNonLabel, m_print.nonLabel);
    show(chkUnity, m_print.unity);
    show(chkFollowOrder, m_print.followOrder);
    show(chkStamp, m_print.stamp);
    show(chkOrgWord, m_print.orgWord);
    show(chkDeliveryUsed, m_print.deliveryUsed);
    show(chkLabelRemarks, m_print.labelRemarks);
    show(chkSequence, m_print.sequence);
    for (int i = 0; i < 4; ++i)
        show(chkAmount[std::size_t(i)], m_print.amount[std::size_t(i)]);
    cobAmount->setCurrentIndex(m_print.amountFraction);
    cobAmount2->setCurrentIndex(m_print.amountFraction);
    cobTax->setCurrentIndex(m_print.taxFraction);
    cobAmount->setEnabled(m_print.cobAmountEnabled);
    cobTax->setEnabled(m_print.cobTaxEnabled);
    cobAmount2->setEnabled(m_print.cobAmount2Enabled);
    cobUnity->setCurrentIndex(m_print.unityIndex);
    cobUnity->setEnabled(m_print.cobUnityEnabled);
    cmdDeliveryUsed[0]->setEnabled(m_print.deliveryUsedButtonEnabled[0]);
    cmdDeliveryUsed[1]->setEnabled(m_print.deliveryUsedButtonEnabled[1]);
    cmdLabelRemarks->setEnabled(m_print.labelRemarksButtonEnabled);
    cobRemarks->setCurrentIndex(m_print.remarksIndex);
    txtByte[0]->setEnabled(m_print.byteBoxesEnabled);
    txtByte[1]->setEnabled(m_print.byteBoxesEnabled);
    m_syncing = false;
}

void frmCustom::syncSubs()
{
    m_syncing = true;
    const auto &lines = m_subs.lines();
    bool same = lstSubCode->count() == int(lines.size());
    for (int i = 0; same && i < lstSubCode->count(); ++i)
        same = lstSubCode->item(i)->text() == lines[std::size_t(i)].text;
    if (!same) {
        lstSubCode->clear();
        for (const SubCodeEditor::Line &line : lines) {
            auto *item = new QListWidgetItem(line.text, lstSubCode);
            item->setData(Qt::UserRole, line.sequence);
        }
    }
    const int selected = m_subs.selectedIndex();
    if (selected < 0) {
        lstSubCode->clearSelection();
    } else {
        lstSubCode->setCurrentRow(selected);
        lstSubCode->item(selected)->setSelected(true);
    }
    // A maximum of 0 is no limit (the box is then empty and disabled).
    txtSubCode->setMaxLength(m_subs.subCodeMaxLength() > 0 ? m_subs.subCodeMaxLength() : 32767);
    setIfDifferent(txtSubCode, m_subs.subCode());
    setIfDifferent(txtSubName, m_subs.subName());
    txtSubCode->setEnabled(m_subs.boxesEnabled());
    txtSubName->setEnabled(m_subs.boxesEnabled());
    cmdSubAny[0]->setEnabled(m_subs.newEnabled());
    cmdSubAny[1]->setEnabled(m_subs.saveEnabled());
    cmdSubAny[2]->setEnabled(m_subs.deleteEnabled());
    m_syncing = false;

    const SubCodeEditor::Focus focus = m_subs.takeFocusRequest();
    QLineEdit *target = focus == SubCodeEditor::Focus::SubCode   ? txtSubCode
                        : focus == SubCodeEditor::Focus::SubName ? txtSubName
                                                                 : nullptr;
    // A focus move into a tab that is not shown is skipped, and none happens inside the code check.
    if (target && !m_inCodeCheck && fraSubCode->isEnabled() && target->isEnabled() && target->isVisible())
        target->setFocus(Qt::OtherFocusReason);
}

void frmCustom::syncBar()
{
    m_syncing = true;
    chkBarCode->setChecked(m_bar.checked);
    fraBarValue[0]->setEnabled(m_bar.framesEnabled);
    fraBarValue[1]->setEnabled(m_bar.framesEnabled);
    for (int f = 0; f < 2; ++f) {
        const BarCodePage::Form form = m_bar.form[std::size_t(f)];
        if (form != BarCodePage::NoForm)
            optBar[std::size_t(2 * f + (form == BarCodePage::Absolute ? 0 : 1))]->setChecked(true);
    }
    for (int i = 0; i < BarCodePage::Boxes; ++i) {
        QLineEdit *box = txtBar[std::size_t(i)];
        setIfDifferent(box, m_bar.texts[std::size_t(i)]);
        box->setEnabled(m_bar.enabled[std::size_t(i)]);
        QPalette p = box->palette();
        p.setColor(QPalette::Base, palette().color(m_bar.windowColour[std::size_t(i)] ? QPalette::Base : QPalette::Button));
        box->setPalette(p);
    }
    m_syncing = false;
}

void frmCustom::SetBarcodeView()
{
    m_bar.SetBarcodeView();
    syncBar();
}

bool frmCustom::checkCodeField()
{
    QString code = txtCode->text();
    m_inCodeCheck = true;
    const bool ok = m_checks.checkCode(code, txtSaveCode->text());
    setIfDifferent(txtCode, code);
    syncSubs();
    m_inCodeCheck = false;
    return ok;
}

bool frmCustom::checkNameField()
{
    QString name = txtName->text();
    const bool ok = CustomDialogChecks::checkName(name);
    setIfDifferent(txtName, name);
    return ok;
}

bool frmCustom::checkSubCodeField()
{
    const bool ok = m_subs.checkSubCodeOnLeave();
    syncSubs();
    return ok;
}

bool frmCustom::ValidateCustomInput()
{
    return m_validator.check(txtCode) && m_validator.check(txtName);
}

void frmCustom::ok()
{
    if (m_subs.saveEnabled()) {
        const bool saved = m_subs.offerSaveOnClose();
        syncSubs();
        if (!saved)
            return;
    }
    if (!ValidateCustomInput())
        return;
    DialogResult = 1;
    accept();
}

void frmCustom::cancel()
{
    DialogResult = 2;
    reject();
}

void frmCustom::openChild(QDialog &child)
{
    child.exec();
    // Coming back from a child window activates this one again.
    activated();
}

void frmCustom::refer(int index)
{
    frmBarCode picker(this);
    picker.BarTarget = qint16(index);
    picker.BarMode = optBar[std::size_t(2 * index)]->isChecked() ? 1 : 2;
    picker.exec();
    if (picker.Accepted)
        for (int i = 0; i < 7; ++i)
            txtBar[std::size_t(7 * index + i)]->setText(QString::number(picker.PickedValues[std::size_t(i)]));
    activated();
}

frmUsed2 &frmCustom::usedItems()
{
    if (!m_used2)
        m_used2 = new frmUsed2(this);
    return *m_used2;
}

frmUsed1 &frmCustom::usedWording()
{
    if (!m_used1)
        m_used1 = new frmUsed1(this);
    return *m_used1;
}

frmRemarks2 &frmCustom::labelRemarks()
{
    if (!m_remarks2)
        m_remarks2 = new frmRemarks2(this);
    return *m_remarks2;
}

}  // namespace Jorv_Customer
