/*
 * Builds the customer dialog in code and keeps its widgets in step with rule objects: m_print for
 * the print options, m_bar for the bar codes, m_subs for the sub codes and m_checks for the
 * customer code. User changes go from a widget's signal to a rule object's setter; the sync
 * methods write that object's state back to the widgets while m_syncing mutes the handlers. The
 * constructor builds the top first, because the pages stand in its frames, then connects the
 * signals, then fills the lists. OK runs the checks before closing.
 */
#include "frmCustom.h"
#include "FormLayout.h"
#include "ItemPickerRules.h"
#include "frmBarCode.h"
#include "frmItemPicker.h"
#include "frmUsed1.h"
#include "SUBMODULE/customer/modErrorHandling.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "common/VbConv.h"
#include "platform/ui/FormBuilder.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/MsgBox.h"
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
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
#include <QValidator>

namespace Jorv_Customer {

namespace {

constexpr int SubListTabStop = 15;   // characters

// A box's maximum length in characters, a character outside the BMP counting one (a line edit's own
// maximum counts UTF-16 units). Typing or pasting past it is refused; a text set by the program is
// kept whole, so a longer stored value reaches the dialog's own check rather than being cut.
class CharacterLimit : public QValidator {
public:
    CharacterLimit(int limit, QObject *parent) : QValidator(parent), m_limit(limit) {}
    // The answer is Acceptable or Invalid, with no Intermediate, so the line edit refuses an edit
    // at once instead of waiting for the end of input. With a limit of 3, a third character passes
    // and a fourth is dropped.
    State validate(QString &input, int &) const override
    {
        return characterCount(input) <= m_limit ? Acceptable : Invalid;
    }

private:
    int m_limit;
};

void limitCharacters(QLineEdit *box, int limit)
{
    // A line edit does not take ownership of its validator, so the box is made its parent and both
    // are destroyed together.
    box->setValidator(new CharacterLimit(limit, box));
}

// Lines "code<TAB>name" drawn with the name at the list's tab stop.
class TabStopDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Works in two passes: the style draws the item without text, which gives the background,
    // selection and focus look, then the code and the name are drawn as two separate texts on top.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString line = opt.text;
        // Emptied so that the style does not draw the raw line, tab character included, under the
        // two parts drawn below. The line was copied first because the parts are cut from it.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QRect r = opt.rect.adjusted(3, 0, -3, 0);
        // The stop follows the font: with an average character width of 6 pixels the name starts
        // 15 * 6 = 90 pixels to the right of the code. A code wider than that runs into the name,
        // as the code is not clipped at the stop.
        const int stop = opt.fontMetrics.averageCharWidth() * SubListTabStop;
        // The view uses the same painter for the items that follow, so the pen colour must be put
        // back after this one.
        painter->save();
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                             : QPalette::Text));
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, SubCodeEditor::codePart(line));
        painter->drawText(r.adjusted(stop, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, SubCodeEditor::namePart(line));
        painter->restore();
    }
};

// One tab of a tab strip: caption, key, tooltip and, on the dialog's own strip, an icon.
struct TabDef {
    // The key is stored as the tab's data and is what showTab, showPrintTab and removePrintTab
    // compare, so a key changed here must be changed there too. Caption and tip are read as UTF-8,
    // the key as Latin-1.
    const char *caption, *key, *tip;
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;   // none
};

// A tab strip as drawn: its tabs keep their own widths and it draws no base line (the page under it
// does). Its height follows its font, so the page and the frames under it are placed from that height.
QTabBar *tabStrip(const vbform::FormBuilder &b, const char *name, std::initializer_list<TabDef> tabs, int left,
                  int top, int width)
{
    // Placed with height 0 because the real height is known only once the tabs exist; it is set
    // from the size hint after the loop. Callers read height() afterwards to place the body.
    auto *strip = b.place(new QTabBar(b.container()), name, left, top, width, 0);
    strip->setDrawBase(false);
    strip->setExpanding(false);
    for (const TabDef &t : tabs) {
        const QString caption = QString::fromUtf8(t.caption);
        const int i = t.icon == QStyle::SP_CustomBase
                          ? strip->addTab(caption)
                          : strip->addTab(b.container()->style()->standardIcon(t.icon), caption);
        strip->setTabData(i, QString::fromLatin1(t.key));
        strip->setTabToolTip(i, QString::fromUtf8(t.tip));
    }
    strip->resize(strip->width(), strip->sizeHint().height());
    return strip;
}

// The body of a tab strip under its tabs.
QFrame *tabPanel(const vbform::FormBuilder &b, const char *name, const QRect &pixels)
{
    auto *p = b.place(new QFrame(b.container()), name, pixels);
    p->setFrameShape(QFrame::StyledPanel);
    p->setFrameShadow(QFrame::Raised);
    return p;
}

// A frame that stands in a tab's place: no border of its own, painted over the frames behind it.
QGroupBox *tabFrame(const vbform::FormBuilder &b, const char *name, const QString &caption, const QRect &pixels)
{
    // The caption is given only as the accessible name and not as the title, so a screen reader
    // can announce the page while nothing is drawn. The style sheet below selects by object name,
    // so the frame has to carry its name before that line.
    auto *f = b.place(new QGroupBox(b.container()), name, pixels);
    f->setAccessibleName(caption);
    f->setFlat(true);
    // Only the tab's own frame loses its border: the frames inside it keep theirs and their captions.
    f->setStyleSheet(QStringLiteral("QGroupBox#%1 { border: none; margin: 0; padding: 0; }").arg(f->objectName()));
    // Without its own background the frame would let the panel and the other pages, which share
    // its rectangle, show through.
    f->setAutoFillBackground(true);
    return f;
}

// A check box of the usual height, with its tooltip.
QCheckBox *checkBox(vbform::FormBuilder &b, const char *name, const QString &caption, const QString &tip, int left,
                    int top, int width)
{
    QCheckBox *c = b.checkBox(name, caption, left, top, width, 300);
    if (!tip.isEmpty())
        c->setToolTip(tip);
    return c;
}

// Setting a text again would move the cursor to the end and drop the undo history. The sync
// methods run on each keystroke in the sub-code boxes, so an unchanged box must be left alone or
// typing in the middle of a text would break.
void setIfDifferent(QLineEdit *box, const QString &text)
{
    if (box->text() != text)
        box->setText(text);
}

// The order is part of the data: the index is what the rules receive and keep, 0 for rounding up,
// 1 for cutting off and 2 for rounding half up. Entries must not be reordered or sorted.
void fillRounding(QComboBox *list)
{
    list->addItems({QStringLiteral("切り上げ"), QStringLiteral("切り捨て"), QStringLiteral("四捨五入")});
}

}  // namespace

// The signals are connected before the lists are filled, so adding the first entry to an empty
// list already reaches the rules. That does no harm to the first state because fillLists calls
// m_print.initialize after the filling and then syncs the pages.
frmCustom::frmCustom(QWidget *parent) : QDialog(parent), m_validator(this)
{
    setWindowTitle(CustomDialogChecks::caption());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    applyFormFont(this);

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

// A child window that was never opened is still null, and deleting null does nothing. Each deleted
// window takes itself off the dialog's child list, so the base class does not destroy it a second
// time.
frmCustom::~frmCustom()
{
    // The child windows end with the dialog, in this order.
    delete m_remarks2;
    delete m_used2;
    delete m_used1;
}

// Has to run before the other build methods: it creates fraPrint, fraBarCode and fraSubCode, which
// they use as containers.
void frmCustom::buildTop()
{
    vbform::FormBuilder b(this);
    // Client area as drawn; the height ends 150 twips below the tab strip's body.
    setFixedSize(b.px(8625), b.px(1140 + 4875 + 150));

    Label1 = b.label("Label1", QStringLiteral("統一企業ｺｰﾄﾞ(&C)"), 120, 180, 1500, 255);
    txtCode = b.textBox("txtCode", 1680, 120, 1800, 330);
    limitCharacters(txtCode, CustomDialogChecks::CodeMaxLength);
    // Turns off input-method composition, so kana and kanji cannot be composed in this box. Pasted
    // text does not pass through the input method and is not held back by this.
    txtCode->setAttribute(Qt::WA_InputMethodEnabled, false);
    txtCode->setToolTip(QStringLiteral("得意先の統一企業ｺｰﾄﾞを 12桁(半角のみ入力可) 以内で入力する"));
    Label1->setBuddy(txtCode);

    Label2 = b.label("Label2", QStringLiteral("得意先名称(&N)"), 120, 600, 1500, 255);
    txtName = b.textBox("txtName", 1680, 540, 4500, 330);
    limitCharacters(txtName, CustomDialogChecks::NameMaxLength);
    txtName->setToolTip(QStringLiteral("得意先の名称を 30桁(半角文字の場合) 以内で入力する"));
    Label2->setBuddy(txtName);

    chkUnUsed = checkBox(b, "chkUnUsed", QStringLiteral("使用しない(&U)"), QStringLiteral("この得意先を使用しないときに選択する"),
                         3720, 150, 2200);

    // Never shown, so never placed.
    txtSaveCode = new QLineEdit(this);
    // Holds the text that checkCodeField hands to the code check beside the typed code. It is a
    // child of the dialog, so it is destroyed with it although it is never on screen.
    txtSaveCode->setObjectName(QStringLiteral("txtSaveCode"));
    txtSaveCode->hide();

    cmdAny[0] = b.button("cmdAny0", QStringLiteral("OK"), 7140, 120, 1335, 375);
    cmdAny[1] = b.button("cmdAny1", QStringLiteral("ｷｬﾝｾﾙ"), 7140, 540, 1335, 375);
    cmdAny[0]->setDefault(true);
    // Cancel never waits for a field's check.
    vbform::FieldValidator::setCausesValidation(cmdAny[1], false);

    tabOption = tabStrip(b, "tabOption",
                         {{" 印刷 ", "PrintOption", "印刷するときのｵﾌﾟｼｮﾝ設定 ", QStyle::SP_FileDialogDetailedView},
                          {" ﾊﾞｰｺｰﾄﾞ ", "BarCode", "得意先ごとのﾊﾞｰｺｰﾄﾞ設定", QStyle::SP_FileDialogListView},
                          {" ｻﾌﾞ ｺｰﾄﾞ ", "SubCode", "統一企業ｺｰﾄﾞの枝番を設定する", QStyle::SP_DialogSaveButton}},
                         120, 1140, 8355);
    // The strip with its body is 4875 twips high; the pages stand inside the body.
    const int tabTop = b.px(1140);
    const int tabHeight = tabOption->height();
    // The body starts one pixel inside the strip and is one pixel taller, which cancels out: its
    // bottom stays 4875 twips below the strip's top whatever the tab height. With 15 twips to a
    // pixel and tabs 25 pixels high, it starts at 76 + 25 - 1 = 100, is 325 - 25 + 1 = 301 high
    // and ends at 401 = 76 + 325.
    tabPanel(b, "tabOptionPanel", QRect(b.px(120), tabTop + tabHeight - 1, b.px(8355), b.px(4875) - tabHeight + 1));
    const QRect page(b.px(240), tabTop + tabHeight + b.px(60), b.px(8115), b.px(4875 - 180) - tabHeight);
    // The three pages get the same rectangle and lie on top of each other; showTab decides which
    // one is seen.
    fraPrint = tabFrame(b, "fraPrint", QStringLiteral("印刷ｵﾌﾟｼｮﾝ"), page);
    fraBarCode = tabFrame(b, "fraBarCode", QStringLiteral("ﾊﾞｰｺｰﾄﾞ"), page);
    fraSubCode = tabFrame(b, "fraSubCode", QStringLiteral("統一企業ｺｰﾄﾞ ｻﾌﾞ"), page);

    // Each call places its second widget right after its first, so the calls must run in this
    // order to form the chain code, name, not used, OK, Cancel.
    setTabOrder(txtCode, txtName);
    setTabOrder(txtName, chkUnUsed);
    setTabOrder(chkUnUsed, cmdAny[0]);
    setTabOrder(cmdAny[0], cmdAny[1]);
}

// Coordinates are relative to fraPrint from here on, and relative to the inner page for the
// builders made with on().
void frmCustom::buildPrint()
{
    vbform::FormBuilder b = vbform::FormBuilder(this).on(fraPrint);
    chkNonDelivery = checkBox(b, "chkNonDelivery", QStringLiteral("納品書を印刷する"),
                              QStringLiteral("納品書を必要とする得意先の場合に選択する"), 120, 60, 2400);
    chkNonLabel = checkBox(b, "chkNonLabel", QStringLiteral("荷札を印刷する"),
                           QStringLiteral("荷札を必要とする得意先の場合に選択する"), 2640, 60, 2400);
    chkUnity = checkBox(b, "chkUnity", QStringLiteral("荷札付き標準納品書(一体型) を使用する"),
                        QStringLiteral("「標準納品書」 と 「標準荷札」 が一体化された用紙を使用するときに選択する"), 120, 420, 4200);
    cobUnity = b.comboBox("cobUnity", 4440, 390, 3480, 330);
    // Hidden but still in use: fillLists loads it, its entry count goes into m_print.initialize,
    // and syncPrint keeps its index and enabled state.
    cobUnity->hide();

    tabOptionPrint = tabStrip(b, "tabOptionPrint",
                              {{" 納品書 ", "Delivery", "納品書に関する設定"},
                               {" 荷札 ", "DLabel", "荷札に関する設定"},
                               {" 共通 ", "Common", "その他共通設定"}},
                              120, 840, 7875);
    // The strip's body reaches 60 twips above the bottom of the frame.
    const int tabTop = b.px(840);
    const int tabHeight = tabOptionPrint->height();
    // Derived from the frame's real height rather than from a fixed number, because the
    // font-dependent tab height has already been taken out of fraPrint. A taller strip makes the
    // body shorter instead of pushing it out of the frame.
    const int panelHeight = fraPrint->height() - tabTop - tabHeight - b.px(60);
    tabPanel(b, "tabOptionPrintPanel", QRect(b.px(120), tabTop + tabHeight - 1, b.px(7875), panelHeight));
    // Starts 30 twips below the tabs and is 90 shorter than the body, which leaves 60 twips free
    // at the bottom.
    const QRect page(b.px(180), tabTop + tabHeight + b.px(30), b.px(7755), panelHeight - b.px(90));
    fraDelivery = tabFrame(b, "fraDelivery", QStringLiteral("納品書"), page);
    fraDLabel = tabFrame(b, "fraDLabel", QStringLiteral("荷札"), page);
    fraCommon = tabFrame(b, "fraCommon", QStringLiteral("共通"), page);

    // Slip options: the money columns with their roundings on the left, the other choices on the right,
    // the supplier-remarks item below.
    vbform::FormBuilder d = b.on(fraDelivery);
    const char *amounts[] = {"単価", "金額", "税額", "合計額"};
    // Tops of the four rows, shared by the left and the right column so that they stay aligned.
    // The first row, the unit price, has no rounding list; the lists belong to rows 1 to 3, for
    // example cobAmount at 420 - 15 = 405.
    const int rows[] = {90, 420, 765, 1110};
    for (int i = 0; i < 4; ++i)
        chkAmount[std::size_t(i)] = d.checkBox(QStringLiteral("chkAmount%1").arg(i).toLatin1().constData(),
                                               QString::fromUtf8(amounts[i]), 105, rows[i], 915, 300);
    // A list or a button stands 15 twips above the check box of its row.
    cobAmount = d.comboBox("cobAmount", 1110, rows[1] - 15, 1185, 330);
    cobTax = d.comboBox("cobTax", 1110, rows[2] - 15, 1185, 330);
    cobAmount2 = d.comboBox("cobAmount2", 1110, rows[3] - 15, 1185, 330);
    chkFollowOrder = checkBox(d, "chkFollowOrder", QStringLiteral("納品書価格表示区分 を優先"),
                              QStringLiteral("2E 以降の 注文情報 (0502) を取り込む場合で、「257 納品書価格表示区分」 を使用するときは選択する"),
                              2715, rows[0], 3255);
    chkStamp = checkBox(d, "chkStamp", QStringLiteral("印影を印刷する"), QString(), 2715, rows[1], 3255);
    chkOrgWord = checkBox(d, "chkOrgWord", QStringLiteral("発注者使用欄に固定文言を印字する"), QString(), 2715, rows[2], 3255);
    chkDeliveryUsed = checkBox(d, "chkDeliveryUsed", QStringLiteral("発注者使用欄に印字する項目を指定"), QString(), 2715,
                               rows[3], 3255);
    // The indexes run against the screen order: button 0 is on the lowest row and opens the item
    // choice, button 1 is on the row above and opens the fixed wording. wire() relies on these
    // indexes.
    cmdDeliveryUsed[0] = d.button("cmdDeliveryUsed0", QStringLiteral("設定"), 6060, rows[3] - 15, 615, 330);
    cmdDeliveryUsed[1] = d.button("cmdDeliveryUsed1", QStringLiteral("設定"), 6060, rows[2] - 15, 615, 330);

    d.label("Label5", QStringLiteral("受注者用備考欄に印字する項目"), 105, 1440, 2520, 360);
    cobRemarks = d.comboBox("cobRemarks", 2685, 1440, 2745, 360);
    // The box's own size hint never follows its long entries.
    cobRemarks->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cobRemarks->setMinimumContentsLength(16);
    // An entry carries its item number far to the right, out of sight: the list drops down as wide as
    // the box (never widened to the whole entry) and shows only the beginning of each entry.
    cobRemarks->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    cobRemarks->view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cobRemarks->view()->setTextElideMode(Qt::ElideNone);
    txtByte[0] = d.textBox("txtByte0", 5490, 1455, 420, 330);
    txtByte[1] = d.textBox("txtByte1", 6810, 1455, 420, 330);
    for (int i = 0; i < 2; ++i) {
        QLineEdit *box = txtByte[std::size_t(i)];
        box->setMaxLength(i == 0 ? 3 : 2);
        box->setAttribute(Qt::WA_InputMethodEnabled, false);
        box->setAlignment(Qt::AlignRight);
    }
    // First values: start at character 1, print 25 characters. syncPrint sets only the enabled
    // state of these two boxes, so their texts are kept in the boxes themselves and must be given
    // here.
    txtByte[0]->setText(QStringLiteral("1"));
    txtByte[1]->setText(QStringLiteral("25"));
    txtByte[0]->setToolTip(QStringLiteral("項目中の開始文字位置 (項目長を超えている場合は無視されます)"));
    txtByte[1]->setToolTip(QStringLiteral("最大文字長は 25 文字"));
    d.label("Label6", QStringLiteral("文字目 ～"), 5970, 1440, 780, 360);
    d.label("Label7", QStringLiteral("文字"), 7290, 1440, 360, 360);

    // Label options.
    vbform::FormBuilder l = b.on(fraDLabel);
    chkLabelRemarks = checkBox(l, "chkLabelRemarks", QStringLiteral("受注者用備考に印字する項目を指定"),
                               QStringLiteral("未ﾁｪｯｸの場合 納品書の受注者用備考と同内容が印字される"), 180, 240, 3255);
    cmdLabelRemarks = l.button("cmdLabelRemarks", QStringLiteral("設定"), 3525, 225, 615, 330);
    chkSequence = checkBox(l, "chkSequence", QStringLiteral("均等割りのとき端数を一枚目に印刷"),
                           QStringLiteral("通常（未ﾁｪｯｸ）は均等割りの端数は、最終梱包になる。"), 180, 645, 3255);

    // Common options.
    vbform::FormBuilder c = b.on(fraCommon);
    c.label("Label8", QStringLiteral("納品書／荷札 ｵﾘｼﾞﾅﾙ ｵﾌﾟｼｮﾝ"), 180, 225, 2310, 330);
    cobOptional = c.comboBox("cobOptional", 2580, 225, 4995, 330);
    cobOptional->setToolTip(QStringLiteral("この設定は他の ｵﾌﾟｼｮﾝ 設定より優先されます"));
    c.label("Label9", QStringLiteral("受注者名称 (印刷時のみ)"), 180, 645, 2310, 330);
    txtVendor = c.textBox("txtVendor", 2580, 645, 4995, 330);
    txtVendor->setMaxLength(50);

    // The key filter judges single key presses. The text as a whole is corrected when the box is
    // checked, by the clamps attached in wire().
    for (QLineEdit *box : txtByte) {
        vbform::selectAllOnFocus(box);
        vbform::installKeyFilter(box, PrintOptionRules::byteKeyAllowed);
    }
}

// Slip and label share flat arrays: box i of set f is txtBar[7 * f + i] and its form buttons are
// optBar[2 * f] for absolute and optBar[2 * f + 1] for relative. Box 2 of the label is txtBar[9],
// at left 180 + 2 * 630 = 1440 in a frame whose top is 525 + 1425 = 1950. wire, syncBar and refer
// use the same arithmetic.
void frmCustom::buildBarCode()
{
    vbform::FormBuilder b = vbform::FormBuilder(this).on(fraBarCode);
    chkBarCode = checkBox(b, "chkBarCode", QStringLiteral("得意先ごとの設定を使用する"),
                          QStringLiteral("この得意先は個別のﾊﾞｰｺｰﾄﾞ設定を使用する場合は選択してください"), 135, 135, 7845);
    // One tip for each of the seven boxes, in box order; the loop below indexes this array with
    // the box number, so both must keep the same length.
    const QString tips[] = {QStringLiteral("ｽﾍﾟｰｽ幅"), QStringLiteral("細ﾊﾞｰ または ｽﾍﾟｰｽ幅に対するﾊﾞｰ幅の相対値"),
                            QStringLiteral("狭ｽﾍﾟｰｽ"), QStringLiteral("太ﾊﾞｰ"), QStringLiteral("広ｽﾍﾟｰｽ"),
                            QStringLiteral("ｷﾞｬｯﾌﾟ"), QStringLiteral("最大桁数")};
    // The slip's set in the upper frame, the label's in the lower one; in each the two forms above
    // the seven values and the preset button.
    for (int f = 0; f < 2; ++f) {
        // Returns a byte array by value. The callers take constData() of that temporary, which
        // stays valid only until the end of the statement that makes the call.
        const auto name = [f](const char *control, int index) {
            return QStringLiteral("%1%2").arg(QLatin1String(control)).arg(index).toLatin1();
        };
        QGroupBox *frame = b.frame(name("fraBarValue", f).constData(), f == 0 ? QStringLiteral("納品書") : QStringLiteral("荷札"),
                                   135, 525 + f * 1425, 7845, 1335);
        frame->setToolTip(QStringLiteral("ﾊﾞｰｺｰﾄﾞ設定を ﾋﾟｸｾﾙ で指定"));
        fraBarValue[std::size_t(f)] = frame;
        vbform::FormBuilder in = b.on(frame);
        // Radio buttons exclude each other among those with the same parent. Parenting each pair
        // to its own frame keeps the choice for the slip independent of the one for the label.
        for (int o = 0; o < 2; ++o)
            optBar[std::size_t(2 * f + o)] =
                in.place(new QRadioButton(o == 0 ? QStringLiteral("絶対値") : QStringLiteral("相対値"), frame),
                         name("optBar", 2 * f + o).constData(), 180 + o * 1005, 435, 915, 300);
        for (int i = 0; i < 7; ++i) {
            QLineEdit *box = in.textBox(name("txtBar", 7 * f + i).constData(), 180 + i * 630, 825, 540, 330);
            box->setMaxLength(2);
            box->setAlignment(Qt::AlignRight);
            box->setAttribute(Qt::WA_InputMethodEnabled, false);
            box->setToolTip(tips[i]);
            vbform::selectAllOnFocus(box);
            vbform::installKeyFilter(box, BarCodePage::keyAllowed);
            txtBar[std::size_t(7 * f + i)] = box;
        }
        cmdRefer[std::size_t(f)] = in.button(name("cmdRefer", f).constData(), QStringLiteral("参照"), 6465, 825, 1200, 330);
        cmdRefer[std::size_t(f)]->setToolTip(QStringLiteral("ﾊﾞｰｺｰﾄﾞﾏｽﾀを参照します"));
    }
    // As drawn, before the initialization switches them on.
    fraBarValue[0]->setEnabled(false);
    fraBarValue[1]->setEnabled(false);
}

void frmCustom::buildSubCode()
{
    vbform::FormBuilder b = vbform::FormBuilder(this).on(fraSubCode);
    QLabel *codeLabel = b.label("Label4_0", QStringLiteral("ｻﾌﾞｺｰﾄﾞ"), 135, 135, 630, 330);
    codeLabel->setToolTip(QStringLiteral("統一企業ｺｰﾄﾞの下 ｎ 桁を入力する"));
    QLabel *nameLabel = b.label("Label4_1", QStringLiteral("ｻﾌﾞ名称"), 135, 555, 630, 330);
    nameLabel->setToolTip(QStringLiteral("ｻﾌﾞｺｰﾄﾞ に対する工場名、ｸﾞﾙｰﾌﾟ会社名などを入力する"));
    txtSubCode = b.textBox("txtSubCode", 855, 135, 1800, 330);
    txtSubCode->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Only a starting value: syncSubs replaces it with the maximum that m_subs works out.
    txtSubCode->setMaxLength(12);
    txtSubName = b.textBox("txtSubName", 855, 555, 5820, 330);
    txtSubName->setMaxLength(SubCodeEditor::SubNameMaxLength);
    lstSubCode = b.place(new QListWidget(fraSubCode), "lstSubCode", 135, 975, 6540, 2745);
    lstSubCode->setSelectionMode(QAbstractItemView::SingleSelection);
    // A view does not own its delegate, so the list is made the parent and destroys it.
    lstSubCode->setItemDelegate(new TabStopDelegate(lstSubCode));
    const QString captions[] = {QStringLiteral("新規(&A)"), QStringLiteral("保存(&S)"), QStringLiteral("削除")};
    // Index 0 is new, 1 is save and 2 is delete, placed 420 twips apart at 135, 555 and 975.
    // wire() and syncSubs use the same indexes.
    for (int i = 0; i < 3; ++i)
        cmdSubAny[std::size_t(i)] = b.button(QStringLiteral("cmdSubAny%1").arg(i).toLatin1().constData(), captions[i],
                                             6765, 135 + i * 420, 1215, 330);
    QLabel *combineLabel = b.label("Label3", QStringLiteral("名称印字方法(&P)："), 135, 3810, 1515, 330);
    cobNameCombine = b.comboBox("cobNameCombine", 1740, 3810, 4935, 330);
    combineLabel->setBuddy(cobNameCombine);

    vbform::selectAllOnFocus(txtSubCode);
    vbform::selectAllOnFocus(txtSubName);
    vbform::selectAllOnFocus(txtCode);
    vbform::selectAllOnFocus(txtName);
}

// Fills the lists and then sets the first state. The lists come first because the rules need the
// number of unity entries, and the three sync calls come last because the rule objects do not
// touch the widgets themselves.
void frmCustom::fillLists()
{
    // Rounding lists and their first state, then the rest of the print options' first state.
    for (QComboBox *list : {cobAmount, cobTax, cobAmount2})
        fillRounding(list);

    cobNameCombine->addItems({QStringLiteral("得意先名称 と ｻﾌﾞ名称 を結合する"), QStringLiteral("ｻﾌﾞ名称 のみ使用"),
                              QStringLiteral("得意先名称 のみ使用")});
    cobNameCombine->setCurrentIndex(0);

    // The tables below cannot be read without a database, so a missing one is raised as the
    // object-not-set error before the first recordset is opened.
    const dao::DatabasePtr db = nlCustoms::sharedDatabase();
    if (!db)
        raiseRunTimeError(vberr::ObjectNotSet);
    {
        // Each entry carries the report's ID as item data, so the report is known by ID and not by
        // its place in the list. An empty table leaves the list empty, which is why index 0 is set
        // further down only when there is an entry.
        auto rs = db->openRecordset(QStringLiteral("T_Report"), dao::RecordsetType::Table);
        for (; !rs->eof(); rs->moveNext())
            cobUnity->addItem(vb::Text(rs->field(QStringLiteral("ReportName"))),
                              QVariant(longOf(rs->field(QStringLiteral("IDReport")))));
        rs->close();
    }
    {
        // A standing entry that takes index 0, so the items from the table start at 1. Index 0 is
        // chosen again at the end of this method.
        cobRemarks->addItem(QStringLiteral("(受注者用備考)"));
        auto rs = db->openRecordset(QStringLiteral("M_ItemDefinition"), dao::RecordsetType::Table);
        for (; !rs->eof(); rs->moveNext()) {
            const QString itemNo = vb::Text(rs->field(QStringLiteral("ItemNo")));
            // Not every definition is offered: the picker's rule decides from item number and
            // attribute. List positions therefore do not match the table's rows.
            if (ItemPickerRules::remarksItem(itemNo, vb::Text(rs->field(QStringLiteral("ItemAttribute")))))
                cobRemarks->addItem(
                    ItemPickerRules::remarksEntryText(itemNo, vb::Text(rs->field(QStringLiteral("ItemName")))));
        }
        rs->close();
    }
    // The page starts with the customer's own settings switched on and all boxes empty. This
    // changes the rule object only; syncBar at the end brings it to the screen.
    m_bar.setChecked(true);
    for (int i = 0; i < BarCodePage::Boxes; ++i)
        m_bar.setText(i, QString());
    {
        // The "none" entry carries ID 0 as its data and stands before the rows of the table, which
        // follow in ascending ID order.
        cobOptional->addItem(QStringLiteral("（なし）"), QVariant(0));
        auto rs = db->openRecordset(QStringLiteral("Select ID, Name From M_OriginalPrint Order By ID"),
                                    dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            cobOptional->addItem(vb::Text(rs->field(QStringLiteral("Name"))),
                                 QVariant(longOf(rs->field(QStringLiteral("ID")))));
        rs->close();
        cobOptional->setCurrentIndex(0);
    }
    // Runs after all lists are filled, because it needs the count and because filling has already
    // sent index changes through the handlers.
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

    // These marks are set by any change of text, including one made by the program, and do not
    // look at m_syncing. After loading a customer they have to be reset with clearChangedMarks.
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
        // The signal toggled comes for program changes as well as clicks. Without the m_syncing
        // test, syncPrint would call the rules again for each box it writes, with only half of the
        // new state on screen.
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
        // Same path as for the check boxes: the index goes to the rule's setter, then the whole
        // print state is written back.
        connect(box, &QComboBox::currentIndexChanged, this, [this, set](int entry) {
            if (m_syncing)
                return;
            (m_print.*set)(entry);
            syncPrint();
        });
    };
    // Both amount lists feed one rounding value. Choosing entry 2 in one of them makes syncPrint
    // move the other to 2 as well.
    list(cobAmount, &PrintOptionRules::setAmountFraction);
    list(cobAmount2, &PrintOptionRules::setAmountFraction);
    list(cobTax, &PrintOptionRules::setTaxFraction);
    list(cobUnity, &PrintOptionRules::setUnityIndex);
    list(cobRemarks, &PrintOptionRules::setRemarksIndex);
    connect(cmdDeliveryUsed[0], &QPushButton::clicked, this, [this] { openChild(usedItems()); });
    connect(cmdDeliveryUsed[1], &QPushButton::clicked, this, [this] { openChild(usedWording()); });
    connect(cmdLabelRemarks, &QPushButton::clicked, this, [this] { openChild(labelRemarks()); });
    // Returns true whatever was typed: the text is corrected instead of refused, so the check of
    // this box does not fail.
    m_validator.attach(txtByte[0], [this](QWidget *) {
        setIfDifferent(txtByte[0], PrintOptionRules::clampStart(txtByte[0]->text()));
        return true;
    });
    m_validator.attach(txtByte[1], [this](QWidget *) {
        // The clamp reports through this flag whether the user should hear that the length was
        // corrected.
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
        // An empty selection is passed on as -1; otherwise the row in the list is the index of the
        // line in m_subs, as syncSubs adds the items in that order.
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
            // Choosing one button of a pair sends two signals, one for the button going off and
            // one for the button going on. Only the second carries the new choice.
            if (m_syncing || !on)
                return;
            m_bar.chooseForm(i);
            syncBar();
        });
    for (int i = 0; i < BarCodePage::Boxes; ++i)
        connect(txtBar[std::size_t(i)], &QLineEdit::textChanged, this, [this, i](const QString &t) {
            // Typing only stores the text. No sync follows, so enabled states and colours are not
            // worked out again for each digit.
            if (!m_syncing)
                m_bar.setText(i, t);
        });
    for (int i = 0; i < 2; ++i)
        connect(cmdRefer[std::size_t(i)], &QPushButton::clicked, this, [this, i] { refer(i); });
}

// Picks the page by the tab's key and not by its position. A tab without a known key, or no
// current tab, falls back to the print page.
void frmCustom::showTab()
{
    const QString key = tabOption->tabData(tabOption->currentIndex()).toString();
    QGroupBox *frame = key == QLatin1String("SubCode") ? fraSubCode
                       : key == QLatin1String("BarCode") ? fraBarCode
                                                          : fraPrint;
    // The frames not shown stay where they are, disabled, out of sight behind the shown one.
    for (QGroupBox *f : {fraSubCode, fraBarCode, fraPrint}) {
        // The enabled state does more than block input: syncSubs reads it from fraSubCode to
        // decide whether focus may move there.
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

// Removes the first tab with this key and stops, as the indexes after it have shifted; an unknown
// key changes nothing. If the removed tab was current, the strip reports its new current tab and
// showPrintTab changes the page.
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
    // The first selection of text is arranged once, while the code is recorded again each time the
    // window is shown.
    if (!m_shownOnce) {
        m_shownOnce = true;
        vbform::selectTextOnFirstFocus(this);
    }
    QDialog::showEvent(event);
    activated();
}

// Records the code as it stands when the window becomes active, for use by the code check. Called
// on showing and after each child window closes.
void frmCustom::activated() { m_checks.PreviousCode = txtCode->text(); }

void frmCustom::keyPressEvent(QKeyEvent *event)
{
    // Esc is the Cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Goes through the button so that cancel() runs and sets DialogResult; the base class
        // would only reject the dialog.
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

// Writes the whole print state from m_print to the widgets. m_syncing is a plain flag and not a
// counter, so a sync method must not call another one between setting and clearing it, and an
// early return there would leave the handlers muted.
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

// Brings list, boxes and buttons in line with m_subs, then carries out a requested focus move. It
// also runs before the messages about duplicates, so it must work in the middle of a check.
void frmCustom::syncSubs()
{
    m_syncing = true;
    const auto &lines = m_subs.lines();
    // The list is rebuilt only when the number of lines or one of the texts differs. That keeps
    // the scroll position, and a mere change of selection does not destroy the items whose signal
    // is still being handled.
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
    // Follows the new maximum length, because a line edit cuts a text to the maximum in force at
    // that moment. In the other order, a longer code could be cut by the previous limit.
    setIfDifferent(txtSubCode, m_subs.subCode());
    setIfDifferent(txtSubName, m_subs.subName());
    txtSubCode->setEnabled(m_subs.boxesEnabled());
    txtSubName->setEnabled(m_subs.boxesEnabled());
    cmdSubAny[0]->setEnabled(m_subs.newEnabled());
    cmdSubAny[1]->setEnabled(m_subs.saveEnabled());
    cmdSubAny[2]->setEnabled(m_subs.deleteEnabled());
    m_syncing = false;

    // Focus is handled last: a box has to be enabled before it can take focus, and with m_syncing
    // cleared the handlers set off by the move are not muted.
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
        // Without a chosen form the radio buttons stay as they are, since setting one of a pair
        // cannot clear both. For a relative label the index is 2 * 1 + 1 = 3, and checking it
        // switches off button 2.
        const BarCodePage::Form form = m_bar.form[std::size_t(f)];
        if (form != BarCodePage::NoForm)
            optBar[std::size_t(2 * f + (form == BarCodePage::Absolute ? 0 : 1))]->setChecked(true);
    }
    for (int i = 0; i < BarCodePage::Boxes; ++i) {
        QLineEdit *box = txtBar[std::size_t(i)];
        setIfDifferent(box, m_bar.texts[std::size_t(i)]);
        box->setEnabled(m_bar.enabled[std::size_t(i)]);
        // Starts from the box's own palette but takes the colours from the dialog's. The box's
        // base colour may already have been replaced by the button colour, so it could not serve
        // to restore the normal look.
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

// The check works on a copy of the text, and a corrected code is written back only if it differs.
// m_inCodeCheck covers the whole check, including a sync made before a message, so that syncSubs
// does not pull the focus away from the code box meanwhile.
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
    // The name is checked only if the code has passed, so the user deals with one problem at a
    // time.
    return m_validator.check(txtCode) && m_validator.check(txtName);
}

void frmCustom::ok()
{
    // An entry still waiting to be saved is settled before the fields are checked. If the offer
    // returns false, the dialog stays open; the sync comes before that test because the page has
    // to show the result either way.
    if (m_subs.saveEnabled()) {
        const bool saved = m_subs.offerSaveOnClose();
        syncSubs();
        if (!saved)
            return;
    }
    if (!ValidateCustomInput())
        return;
    // Set before accept(), which ends the modal loop, and only after every check has passed. A
    // refused OK leaves DialogResult as it was.
    DialogResult = 1;
    accept();
}

// Closes without checking any field and without offering to save a pending sub code.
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
    // A new picker is made for each use and destroyed on return, so no earlier choice is carried
    // over; its results have to be read before the method ends.
    frmBarCode picker(this);
    picker.BarTarget = qint16(index);
    // Looks only at the absolute button of the set, optBar[0] for the slip and optBar[2] for the
    // label. Anything else, including no choice at all, asks for the relative presets.
    picker.BarMode = optBar[std::size_t(2 * index)]->isChecked() ? 1 : 2;
    picker.exec();
    // Unless a preset was accepted, the boxes keep their values. m_syncing is off here, so each
    // setText reaches m_bar through the textChanged handler; for the label the values go to
    // txtBar[7] to txtBar[13].
    if (picker.Accepted)
        for (int i = 0; i < 7; ++i)
            txtBar[std::size_t(7 * index + i)]->setText(QString::number(picker.PickedValues[std::size_t(i)]));
    activated();
}

// Created at the first use and then kept, so what was set in the window is still there when it is
// opened again. The same holds for the two methods below; the destructor ends all three.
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
