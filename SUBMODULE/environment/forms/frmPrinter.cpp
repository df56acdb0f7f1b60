/*
 * Shows the printer settings held by the PrinterSettingsEditor m_ed and passes the user's actions
 * on to it. Most handlers follow one path: tell m_ed what happened, then call syncView, which
 * redraws the controls from m_ed; the widgets decide nothing about settings themselves. load has
 * to run before the window is shown, as it fills m_ed and creates the tabs. m_syncing and signal
 * blockers keep a redraw from being taken for user input. Boxes checked on leaving are handled
 * apart, so that a redraw does not wipe out half-typed text.
 */
#include "frmPrinter.h"
#include "frmBarCode.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/FormBuilder.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/Twips.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>

using namespace Jorv_Environment;
using Editor = PrinterSettingsEditor;

namespace {

// Sizes are in twips, 1440 to the inch: at 96 dpi the client area is 8160 / 15 = 544 by 5520 / 15
// = 368 pixels.
constexpr int ClientWidth = 8160, ClientHeight = 5520;
constexpr int PageTop = 2190, PageHeight = 3210;

// The sketch of a slip (a wide sheet) or of a label (a taller one), each with the guide lines of the
// left and top edges that the margins move.
class SlipSketch : public QWidget {
public:
    using QWidget::QWidget;
    // update only schedules a repaint, so calling this on each syncView costs little.
    void setLabel(bool label)
    {
        m_label = label;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRectF area = QRectF(rect()).adjusted(4, 4, -4, -4);
        // The sheet is a share of the widget less a 4-pixel rim. In a widget of 108 by 108 the
        // area is 100 by 100, giving a slip of 95 by 55 or a label of 55 by 90, centred in either
        // case.
        QSizeF size = m_label ? QSizeF(area.width() * 0.55, area.height() * 0.9)
                              : QSizeF(area.width() * 0.95, area.height() * 0.55);
        const QRectF sheet(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
        p.fillRect(sheet, Qt::white);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(sheet);
        p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
        // The guide lines keep a fixed distance in pixels from the sheet's edges; the margin
        // values do not reach this class.
        const qreal inset = m_label ? 10 : 12;
        p.drawLine(QPointF(sheet.left(), sheet.top() + inset), QPointF(sheet.right(), sheet.top() + inset));
        p.drawLine(QPointF(sheet.left() + inset, sheet.top()), QPointF(sheet.left() + inset, sheet.bottom()));
    }

private:
    bool m_label = false;
};

// Sheets of a print run, back to front, each with its page number: "123" is one collated set,
// "11" two copies of page 1.
class PagesPicture : public QWidget {
public:
    PagesPicture(const QString &pages, QWidget *parent) : QWidget(parent), m_pages(pages) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int n = int(m_pages.size());
        const qreal step = 5;
        // Each further sheet is shifted by 5 pixels right and down, and the size shrinks so that
        // the last still fits. With a width of 40 and three sheets a sheet is 40 - 2 - 10 = 28
        // wide, and the last runs from 11 to 39.
        const QSizeF sheet(width() - 2 - step * (n - 1), height() - 2 - step * (n - 1));
        // Drawn from the rearmost to the front, as each white fill covers part of the sheet behind
        // it. Only the front sheet gets its number written. With an empty string the loop does not
        // run, so at(0) is not reached.
        for (int i = n - 1; i >= 0; --i) {
            const QRectF r(QPointF(1 + step * i, 1 + step * i), sheet);
            p.fillRect(r, Qt::white);
            p.setPen(Qt::black);
            p.drawRect(r);
            if (i == 0)
                p.drawText(r, Qt::AlignCenter, m_pages.at(0));
        }
    }

private:
    QString m_pages;
};

// Brings a combo box in line with the editor's list without emitting its signals. The entries are
// rebuilt only when a text or the count differs, while the selection and the enabled state are set
// each time because they can change on their own.
void syncCombo(QComboBox *box, const ComboList &list)
{
    const QSignalBlocker block(box);
    bool same = box->count() == list.count();
    // Starting from equal counts keeps itemText and items in range; with different counts the loop
    // does not start, and it stops at the first difference.
    for (int i = 0; same && i < list.count(); ++i)
        same = box->itemText(i) == list.items[size_t(i)].text;
    if (!same) {
        box->clear();
        for (const auto &e : list.items)
            box->addItem(e.text);
    }
    box->setCurrentIndex(list.listIndex);
    box->setEnabled(list.enabled);
}

// Leaves an equal text alone, since setText would move the cursor to the end and drop the
// selection.
void putText(QLineEdit *box, const QString &text)
{
    if (box->text() != text)
        box->setText(text);
}

// A box that is checked when it is left shows what it was given only when that changed: what the
// user typed and has not yet left stays, whatever else the window shows anew meanwhile.
const char *const ShownProperty = "naloShownText";

// Compares with the text last handed to the box, not with what the box contains. If the editor
// holds "5" and the user has typed "12" without leaving, "5" equals the remembered "5" and the
// "12" stays; once the editor's text becomes "7", the box is overwritten.
void syncCheckedBox(QLineEdit *box, const QString &text)
{
    // A property not yet set reads as an empty string, so isValid tells the first call apart from
    // a remembered empty text.
    if (box->property(ShownProperty).toString() == text && box->property(ShownProperty).isValid())
        return;
    box->setProperty(ShownProperty, text);
    putText(box, text);
}

// For use once the editor has dealt with the typed text. If the editor still holds "5" after the
// user left "x" in the box, syncCheckedBox would see no change and leave the "x"; this puts the
// "5" back.
void showCheckedBox(QLineEdit *box, const QString &text)
{
    box->setProperty(ShownProperty, text);
    putText(box, text);
}

}  // namespace

frmPrinter::frmPrinter(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmPrinter"));
    setWindowTitle(QStringLiteral("印刷の設定"));
    setModal(true);
    setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    // The controls have to exist before the callbacks below are set, because those call syncView,
    // which reaches into nearly all of them.
    buildControls();

    m_ed.messageParent = this;
    m_ed.caption = windowTitle();
    // The view is redrawn first, so the test below sees the enabled and visible state that belongs
    // to the editor's present values, not to the earlier ones.
    m_ed.focusControl = [this](Editor::Control c) {
        syncView();
        QWidget *w = c == Editor::Control::Paper ? static_cast<QWidget *>(cboPaper) : cboBin;
        if (w->isEnabled() && w->isVisible())
            w->setFocus(Qt::OtherFocusReason);
    };
    // Called with true and later with false around a lengthy step. Override cursors form a stack,
    // so each true needs its false or the wait cursor stays.
    m_ed.busy = [this](bool on) {
        if (on) {
            // Drawn before the window is disabled, so the user sees the current values while
            // waiting.
            syncView();
            setEnabled(false);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            // Enabling the dialog again leaves those children disabled that syncView had disabled
            // one by one, so their state needs no repair here.
            QApplication::restoreOverrideCursor();
            setEnabled(true);
        }
    };
}

frmPrinter::~frmPrinter() = default;

// Creates the controls, then connects them, then sets the tab order. Values set while creating
// them, such as the slider ranges, reach no handler because nothing is connected yet.
// form.on(parent) gives a builder whose coordinates count from that parent.
void frmPrinter::buildControls()
{
    vbform::FormBuilder form(this);
    setFixedSize(form.px(ClientWidth), form.px(ClientHeight));
    // A list with its tip; a number box, right-aligned and without the input method.
    auto combo = [](vbform::FormBuilder on, const char *name, const QString &tip, int left, int top, int width) {
        QComboBox *c = on.comboBox(name, left, top, width);
        c->setToolTip(tip);
        return c;
    };
    auto box = [](vbform::FormBuilder on, const char *name, int left, int top, int width, int maxLength) {
        QLineEdit *b = on.textBox(name, left, top, width);
        b->setMaxLength(maxLength);
        b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        b->setAttribute(Qt::WA_InputMethodEnabled, false);
        return b;
    };

    // ---- printer, paper, resolution ----
    Label1 = form.label("Label1", QStringLiteral("通常使うﾌﾟﾘﾝﾀ"), 180, 195);
    cboPrinter = combo(form, "cboPrinter", QStringLiteral("Windowsの通常使うﾌﾟﾘﾝﾀです"), 1500, 150, 3900);
    cmdProperty = form.button("cmdProperty", QStringLiteral("ﾌﾟﾛﾊﾟﾃｨ(&P)"), 5520, 135, 1260, 330);
    cmdProperty->setToolTip(QStringLiteral("ﾌﾟﾘﾝﾀのﾌﾟﾛﾊﾟﾃｨを表示"));
    cmdProperty->setAutoDefault(true);
    Label2 = form.label("Label2", QStringLiteral("印刷先のﾎﾟｰﾄ"), 180, 615);
    lblPort = form.place(new QLabel(this), "lblPort", 1500, 570, 5280, 300);
    lblPort->setToolTip(QStringLiteral("ﾌﾟﾘﾝﾀの印刷先"));
    lblPort->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label12 = form.label("Label12", QStringLiteral("用紙"), 180, 1035);
    cboPaper = combo(form, "cboPaper", QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝで使用する用紙ｻｲｽﾞ"), 1500, 990, 2700);
    cobPaperSize = form.textBox("cobPaperSize", 4320, 990, 2460);
    // The box only displays the size of the chosen paper: it takes no input and no focus, and
    // wears the button colour instead of the white of an editable box.
    cobPaperSize->setReadOnly(true);
    cobPaperSize->setFocusPolicy(Qt::NoFocus);
    QPalette face = cobPaperSize->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    cobPaperSize->setPalette(face);
    Label13 = form.label("Label13", QStringLiteral("解像度"), 180, 1455);
    cboReso = combo(form, "cboReso", QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝで使用する解像度"), 1500, 1410, 2700);

    Command2[0] = new QPushButton(QStringLiteral("OK"), this);
    Command2[0]->setToolTip(QStringLiteral("設定を保存"));
    Command2[1] = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    Command2[1]->setToolTip(QStringLiteral("設定を破棄"));
    for (int i = 0; i < 2; ++i) {
        Command2[i]->setObjectName(QStringLiteral("Command2_%1").arg(i));
        Command2[i]->setGeometry(form.rect(6900, 135 + 420 * i, 1140, 360));
    }
    // OK answers Enter, except while another button has the focus: Enter then presses that one.
    Command2[0]->setDefault(true);
    Command2[1]->setAutoDefault(true);
    // Takes ｷｬﾝｾﾙ out of the checking, so a bad entry in a box does not hold back a user who wants
    // to discard everything.
    vbform::FieldValidator::setCausesValidation(Command2[1], false);

    // ---- the tabs and their pages ----
    auto *tabClient = new QFrame(this);
    tabClient->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    tabClient->setGeometry(form.rect(120, PageTop - 60, ClientWidth - 240, PageHeight + 60));
    tabSlip = new QTabBar(this);
    tabSlip->setObjectName(QStringLiteral("tabSlip"));
    tabSlip->setToolTip(QStringLiteral("帳票の種類"));
    tabSlip->setDrawBase(false);
    tabSlip->setExpanding(false);
    // A click on a tab takes the focus, so the box being left is checked (and kept) first.
    tabSlip->setFocusPolicy(Qt::StrongFocus);
    tabSlip->move(form.px(180), form.px(1860));

    fraSet = new QWidget(this);
    fraSet->setObjectName(QStringLiteral("fraSet"));
    fraOption = new QWidget(this);
    fraOption->setObjectName(QStringLiteral("fraOption"));
    // Both pages occupy the same rectangle, and syncView shows the one that m_ed.page names. They
    // are raised so that they lie above the tab frame.
    for (QWidget *page : {fraOption, fraSet}) {
        page->setGeometry(form.rect(180, PageTop + 60, ClientWidth - 360, PageHeight - 120));
        page->raise();
    }
    fraOption->hide();

    // Bin and copies.
    Frame1 = form.on(fraSet).frame("Frame1", QStringLiteral("印刷"), 0, 0, 3300, 1140);
    Label7 = form.on(Frame1).label("Label7", QStringLiteral("給紙方法"), 120, 375);
    cboBin = combo(form.on(Frame1), "cboBin", QStringLiteral("帳票を印刷する用紙のﾄﾚｲ"), 960, 330, 2220);
    Label10 = form.on(Frame1).label("Label10", QStringLiteral("部数"), 120, 780);
    txtCopies = box(form.on(Frame1), "txtCopies", 960, 735, 600, 2);
    txtCopies->setToolTip(QStringLiteral("帳票のｺﾋﾟｰ枚数"));
    vbform::installKeyFilter(txtCopies, vbform::isAsciiDigit);

    // Bar-code set.
    Frame2 = form.on(fraSet).frame("Frame2", QStringLiteral("ﾊﾞｰｺｰﾄﾞ情報"), 0, 1230, 3300, 1710);
    Frame2->setToolTip(QStringLiteral("ﾊﾞｰｺｰﾄﾞ設定を ﾋﾟｸｾﾙ で指定"));
    const QString options[3] = {QStringLiteral("既定値"), QStringLiteral("絶対値"), QStringLiteral("相対値")};
    for (int i = 0; i < 3; ++i) {
        // Radio buttons with the same parent exclude one another, so Frame2 as parent is all the
        // grouping they need.
        optBar[i] = new QRadioButton(options[i], Frame2);
        optBar[i]->setObjectName(QStringLiteral("optBar_%1").arg(i));
        optBar[i]->move(form.px(120 + 1020 * i), form.px(330));
        optBar[i]->adjustSize();
    }
    const QString barTips[7] = {QStringLiteral("ｽﾍﾟｰｽ幅"), QStringLiteral("細ﾊﾞｰ または ｽﾍﾟｰｽ幅に対するﾊﾞｰ幅の相対値"),
                                QStringLiteral("狭ｽﾍﾟｰｽ"), QStringLiteral("太ﾊﾞｰ"), QStringLiteral("広ｽﾍﾟｰｽ"),
                                QStringLiteral("ｷﾞｬｯﾌﾟ"), QStringLiteral("最大桁数")};
    for (int i = 0; i < 7; ++i) {
        // Seven boxes at a pitch of 435 twips: the last starts at 120 + 435 * 6 = 2730 and ends at
        // 3120, inside the frame's 3300.
        txtBar[i] = box(form.on(Frame2), "txtBar", 120 + 435 * i, 780, 390, 2);
        txtBar[i]->setObjectName(QStringLiteral("txtBar_%1").arg(i));
        txtBar[i]->setToolTip(barTips[i]);
        vbform::installKeyFilter(txtBar[i], BarCodeFrame::keyAllowed);
    }
    cmdRefer = form.on(Frame2).button("cmdRefer", QStringLiteral("参照"), 2160, 1260, 1020, 360);
    cmdRefer->setToolTip(QStringLiteral("ﾊﾞｰｺｰﾄﾞﾏｽﾀを参照します"));
    cmdRefer->setAutoDefault(true);

    // Print position.
    Frame3 = form.on(fraSet).frame("Frame3", QStringLiteral("印刷位置調整"), 3420, 0, 4380, 2940);
    Frame3->setToolTip(QStringLiteral("印刷位置を微調整できます。1/100mm単位で指定できます。"));
    Label3[1] = form.on(Frame3).label("Label3_1", QStringLiteral("横位置"), 120, 375);
    Label3[0] = form.on(Frame3).label("Label3_0", QStringLiteral("縦位置"), 120, 780);
    const QString marginTips[2] = {QStringLiteral("左端の位置を -1500 ～ 1500 の範囲で指定できます。"),
                                   QStringLiteral("上端の位置を -1500 ～ 1500 の範囲で指定できます。")};
    for (int i = 0; i < 2; ++i) {
        // Index 0 is the left margin and index 1 the top one, for texts and sliders alike. Five
        // characters are just enough for "-1500".
        txtMargin[i] = box(form.on(Frame3), "txtMargin", 720, 330 + 405 * i, 720, 5);
        txtMargin[i]->setObjectName(QStringLiteral("txtMargin_%1").arg(i));
        txtMargin[i]->setToolTip(marginTips[i]);
        vbform::installKeyFilter(txtMargin[i], BarCodeFrame::keyAllowed);
        sldMargin[i] = new QSlider(i == 0 ? Qt::Horizontal : Qt::Vertical, Frame3);
        sldMargin[i]->setObjectName(QStringLiteral("sldMargin_%1").arg(i));
        sldMargin[i]->setToolTip(QStringLiteral("指定可能範囲 ： -1500 ～ 1500"));
        sldMargin[i]->setRange(Editor::MarginMin, Editor::MarginMax);
        sldMargin[i]->setSingleStep(10);
        sldMargin[i]->setPageStep(100);
        sldMargin[i]->setTickPosition(QSlider::NoTicks);
    }
    sldMargin[0]->setGeometry(form.rect(1560, 315, 2640, 330));
    // The top edge moves down as the value grows.
    sldMargin[1]->setInvertedAppearance(true);
    sldMargin[1]->setGeometry(form.rect(3900, 780, 330, 2040));
    Label4 = form.on(Frame3).label("Label4", QStringLiteral("(1/100mm単位)"), 120, 1200);
    sketch = form.on(Frame3).place(new SlipSketch(Frame3), "sketch", 1560, 780, 2220, 2040);

    // ---- options page ----
    Frame5 = form.on(fraOption).frame("Frame5", QStringLiteral("複数部数時の印刷順序"), 0, 0, 3900, 1560);
    chkPrintOrder = new QCheckBox(QStringLiteral("部単位で印刷する"), Frame5);
    chkPrintOrder->setObjectName(QStringLiteral("chkPrintOrder"));
    chkPrintOrder->move(form.px(120), form.px(330));
    chkPrintOrder->adjustSize();
    auto picture = [&](const char *name, const QString &pages, int left) {
        return form.on(Frame5).place(new PagesPicture(pages, Frame5), name, 240 + left, 720, 600, 720);
    };
    // The pictures for both print orders share their places: "123" twice for collated sets, "11",
    // "22" and "33" for copies page by page. syncView shows one group and hides the other.
    img123_1 = picture("img123_1", QStringLiteral("123"), 0);
    img123_2 = picture("img123_2", QStringLiteral("123"), 780);
    img11 = picture("img11", QStringLiteral("11"), 0);
    img22 = picture("img22", QStringLiteral("22"), 780);
    img33 = picture("img33", QStringLiteral("33"), 1560);

    Frame4 = form.on(fraOption).frame("Frame4", QStringLiteral("納品書 Zﾊﾞｰｺｰﾄﾞ 左右位置調整"), 4020, 0, 3780, 900);
    txtZBar = box(form.on(Frame4), "txtZBar", 240, 405, 600, 3);
    vbform::selectAllOnFocus(txtZBar);
    udZBar = form.on(Frame4).place(new QWidget(Frame4), "udZBar", 840, 405, 240, 300);
    udZBarUp = new QToolButton(udZBar);
    udZBarDown = new QToolButton(udZBar);
    udZBarUp->setArrowType(Qt::UpArrow);
    udZBarDown->setArrowType(Qt::DownArrow);
    // The arrows take no focus, so pressing one does not count as leaving txtZBar; the step
    // handler below therefore reads the box itself. Holding an arrow down repeats the click.
    for (QToolButton *b : {udZBarUp, udZBarDown}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    udZBarUp->setGeometry(0, 0, udZBar->width(), udZBar->height() / 2);
    // The lower button takes what integer division leaves over: of 21 pixels the upper gets 10 and
    // the lower 11.
    udZBarDown->setGeometry(0, udZBar->height() / 2, udZBar->width(), udZBar->height() - udZBar->height() / 2);
    Label5 = form.on(Frame4).label("Label5", QStringLiteral("mm"), 1200, 450);

    const QString optionCaptions[4] = {
        QStringLiteral("罫線の印刷を行う (&L)"), QStringLiteral("切り取り線の印刷を行う (&F)"),
        QStringLiteral("「00030 : 納入指示有無区分」を反映する (&C)"),
        QStringLiteral("荷札の 「発注者用備考」が二段に印字されるとき、文字幅を拡大する (&W)")};
    for (int i = 0; i < 4; ++i) {
        chkOpt[i] = new QCheckBox(optionCaptions[i], fraOption);
        chkOpt[i]->setObjectName(QStringLiteral("chkOpt%1").arg(i + 1));
        chkOpt[i]->move(form.px(120), form.px(1740 + 360 * i));
        chkOpt[i]->adjustSize();
    }

    // ---- wiring ----
    connect(cboPrinter, &QComboBox::activated, this, [this](int i) {
        // activated is emitted only for a choice made by the user, so the setCurrentIndex calls in
        // syncView do not lead back here. The same goes for the three other lists.
        m_ed.clickPrinter(i);
        syncView();
    });
    connect(cboPaper, &QComboBox::activated, this, [this](int i) {
        m_ed.clickPaper(i);
        syncView();
    });
    connect(cboReso, &QComboBox::activated, this, [this](int i) {
        m_ed.clickResolution(i);
        syncView();
    });
    connect(cboBin, &QComboBox::activated, this, [this](int i) {
        m_ed.clickBin(i);
        syncView();
    });
    connect(tabSlip, &QTabBar::currentChanged, this, [this](int i) {
        // currentChanged also fires for changes made by the program, and reports -1 when no tab is
        // left.
        if (m_syncing || i < 0)
            return;
        m_ed.selectTab(tabSlip->tabData(i).toString());
        syncView();
    });
    // Runs when the box is about to be left. The editor judges the text, and its answer decides
    // whether the focus may go. The box is then given the editor's own text, whether the typed one
    // was taken or not.
    m_validator.attach(txtCopies, [this](QWidget *) {
        const bool ok = m_ed.leaveCopies(txtCopies->text());
        showCheckedBox(txtCopies, m_ed.copiesText);
        syncView();
        return ok;
    });
    for (int i = 0; i < 2; ++i) {
        m_validator.attach(txtMargin[i], [this, i](QWidget *) {
            const bool ok = m_ed.leaveMargin(i, txtMargin[i]->text());
            showCheckedBox(txtMargin[i], m_ed.marginTexts[size_t(i)]);
            syncView();
            return ok;
        });
        // valueChanged reports every change of the value, by mouse, keys or program, hence the
        // m_syncing test. The text box beside the slider follows through the editor's text.
        connect(sldMargin[i], &QSlider::valueChanged, this, [this, i](int v) {
            if (m_syncing)
                return;
            m_ed.moveSlider(i, v);
            showCheckedBox(txtMargin[i], m_ed.marginTexts[size_t(i)]);
            syncView();
        });
    }
    m_validator.attach(txtZBar, [this](QWidget *) {
        const bool ok = m_ed.leaveZBar(txtZBar->text());
        showCheckedBox(txtZBar, m_ed.zBarText);
        syncView();
        return ok;
    });
    for (int i = 0; i < 3; ++i)
        connect(optBar[i], &QRadioButton::clicked, this, [this, i] {
            // Only a change of the form writes its offered values.
            if (m_ed.bar.option() != i)
                m_ed.bar.chooseForm(i);
            syncView();
        });
    for (int i = 0; i < 7; ++i)
        connect(txtBar[i], &QLineEdit::textEdited, this, [this, i](const QString &t) {
            // The bar-code boxes have no check on leaving; each edit by the user goes straight to
            // the editor. textEdited stays silent on setText.
            if (!m_syncing)
                m_ed.bar.setText(i, t);
        });
    connect(cmdRefer, &QPushButton::clicked, this, &frmPrinter::onReferToMaster);
    auto step = [this](int delta) {
        // Takes over what was typed before stepping. With "10" typed but not yet left, the step
        // would otherwise start from the earlier value.
        m_ed.leaveZBar(txtZBar->text());
        m_ed.stepZBar(delta);
        showCheckedBox(txtZBar, m_ed.zBarText);
        syncView();
    };
    connect(udZBarUp, &QToolButton::clicked, this, [step] { step(1); });
    connect(udZBarDown, &QToolButton::clicked, this, [step] { step(-1); });
    connect(chkPrintOrder, &QCheckBox::clicked, this, [this](bool on) {
        m_ed.clickPrintOrder(on);
        syncView();
    });
    // No syncView is needed, as nothing else in the view is drawn from these options.
    for (int i = 0; i < 4; ++i)
        connect(chkOpt[i], &QCheckBox::clicked, this, [this, i](bool on) { m_ed.options[size_t(i)] = on; });
    connect(cmdProperty, &QPushButton::clicked, this, [this] { m_ed.showProperties(); });
    connect(Command2[0], &QPushButton::clicked, this, &frmPrinter::onOk);
    // Calls done directly and not reject, whose override would run m_ed.cancel a second time.
    connect(Command2[1], &QPushButton::clicked, this, [this] {
        m_ed.cancel();
        done(QDialog::Rejected);
    });

    QWidget *order[] = {cboPrinter, cmdProperty, cboPaper, cboReso, tabSlip, cboBin, txtCopies,
                        optBar[0], optBar[1], optBar[2], txtBar[0], txtBar[1], txtBar[2], txtBar[3],
                        txtBar[4], txtBar[5], txtBar[6], cmdRefer, txtMargin[0], sldMargin[0], txtMargin[1],
                        sldMargin[1], chkPrintOrder, chkOpt[0], chkOpt[1], chkOpt[2], chkOpt[3], txtZBar,
                        Command2[0], Command2[1]};
    // The links are made front to back, since each call inserts the second widget right after the
    // first.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Fills the window for one use. The editor loads first because the tabs are made from its tabKeys;
// syncView comes last and selects the tab the editor names.
void frmPrinter::load(bool labelPrint, dao::DatabasePtr db)
{
    m_ed.load(labelPrint);
    {
        // Removing and adding tabs changes the current one and would emit currentChanged, which
        // would make the editor switch tabs halfway through.
        const QSignalBlocker block(tabSlip);
        while (tabSlip->count() > 0)
            tabSlip->removeTab(0);
        for (const QString &key : m_ed.tabKeys) {
            const QString caption = key == Editor::DeliveryKey ? QStringLiteral(" 納品書 ")
                                    : key == Editor::LabelKey  ? QStringLiteral(" 荷札 ")
                                                               : QStringLiteral(" ｵﾌﾟｼｮﾝ");
            // The key travels as the tab's data, so a tab is known by its key and not by its
            // position, which depends on the tabs present.
            tabSlip->setTabData(tabSlip->addTab(caption), key);
        }
        // The bar stands in no layout, so it has to be resized by hand to its new tabs.
        tabSlip->adjustSize();
    }
    m_ed.db = std::move(db);
    syncView();
}

// Copies the editor's state into the controls and can be called at any time. A call made while
// another is running returns at once. There must be no way out between setting m_syncing and
// clearing it at the end, or later redraws and slider moves would be ignored.
void frmPrinter::syncView()
{
    if (m_syncing)
        return;
    m_syncing = true;
    syncCombo(cboPrinter, m_ed.cboPrinter);
    syncCombo(cboPaper, m_ed.cboPaper);
    syncCombo(cboReso, m_ed.cboReso);
    syncCombo(cboBin, m_ed.cboBin);
    putText(cobPaperSize, m_ed.cobPaperSize.selectedText());
    lblPort->setText(m_ed.port);

    // The tab is looked up by its key; if none matches, the current one stays.
    for (int i = 0; i < tabSlip->count(); ++i)
        if (tabSlip->tabData(i).toString() == m_ed.selectedTab) {
            const QSignalBlocker block(tabSlip);
            tabSlip->setCurrentIndex(i);
        }
    fraSet->setVisible(m_ed.page == Editor::Page::Set);
    fraOption->setVisible(m_ed.page == Editor::Page::Option);

    // These boxes go through syncCheckedBox, so text being typed survives a redraw started by
    // another control.
    syncCheckedBox(txtCopies, m_ed.copiesText);
    for (int i = 0; i < 2; ++i) {
        syncCheckedBox(txtMargin[i], m_ed.marginTexts[size_t(i)]);
        const QSignalBlocker block(sldMargin[i]);
        sldMargin[i]->setValue(m_ed.sliderPositions[size_t(i)]);
    }
    // The cast relies on buildControls having created sketch as a SlipSketch.
    static_cast<SlipSketch *>(sketch)->setLabel(m_ed.shownKind == Editor::LabelKey);

    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker block(optBar[i]);
        // Checking the right button makes Qt uncheck the one that was on before.
        optBar[i]->setChecked(m_ed.bar.option() == i);
    }
    for (int i = 0; i < 7; ++i) {
        // A plain putText is enough here, because each keystroke has already reached the editor
        // and the texts normally agree.
        putText(txtBar[i], m_ed.bar.text(i));
        const bool on = m_ed.bar.boxEnabled(i);
        txtBar[i]->setEnabled(on);
        // A disabled box takes the button face, as the frame's own background.
        QPalette pal = txtBar[i]->palette();
        pal.setColor(QPalette::Disabled, QPalette::Base, pal.color(QPalette::Active, QPalette::Button));
        txtBar[i]->setPalette(pal);
    }
    cmdRefer->setEnabled(m_ed.bar.referEnabled());

    for (int i = 0; i < 4; ++i) {
        const QSignalBlocker block(chkOpt[i]);
        chkOpt[i]->setChecked(m_ed.options[size_t(i)]);
    }
    {
        const QSignalBlocker block(chkPrintOrder);
        chkPrintOrder->setChecked(m_ed.printOrder);
    }
    for (QWidget *w : {img123_1, img123_2})
        w->setVisible(m_ed.printOrder);
    for (QWidget *w : {img11, img22, img33})
        w->setVisible(!m_ed.printOrder);
    syncCheckedBox(txtZBar, m_ed.zBarText);
    // Both states come from the editor. reject and closeEvent later ask the ｷｬﾝｾﾙ button, so this
    // line also rules whether the window can be closed without OK.
    Command2[0]->setEnabled(m_ed.okEnabled);
    Command2[1]->setEnabled(m_ed.cancelEnabled);
    m_syncing = false;
}

// Pressing Enter runs this without moving the focus, so the box being edited has not been left and
// its text has not reached the editor; checkFocused makes up for that.
void frmPrinter::onOk()
{
    // A box that refuses to be left keeps the dialog open.
    if (!m_validator.checkFocused())
        return;
    const bool ok = m_ed.ok();
    // Redrawn also when the editor refuses, so the window that stays open shows the editor's state
    // after the attempt.
    syncView();
    if (ok)
        done(QDialog::Accepted);
}

void frmPrinter::onReferToMaster()
{
    // The editor calls back with the presets and the bar-code form, and this side only lets the
    // user pick. The answer is a row number, or nothing if the pick dialog ended with any result
    // but 1.
    m_ed.referToMaster([this](const std::vector<BarCodePreset> &presets, int form) -> std::optional<int> {
        frmBarCode pick(this);
        pick.fill(presets, form);
        pick.exec();
        if (pick.pickResult() != 1)
            return std::nullopt;
        return pick.selectedRow();
    });
    syncView();
}

// QDialog calls this on Escape. The editor's cancel runs before the window closes, as it does for
// the ｷｬﾝｾﾙ button.
void frmPrinter::reject()
{
    // Escape acts as ｷｬﾝｾﾙ only while ｷｬﾝｾﾙ is enabled.
    if (!Command2[1]->isEnabled())
        return;
    m_ed.cancel();
    QDialog::reject();
}

void frmPrinter::closeEvent(QCloseEvent *event)
{
    // The window has no close box; a close from outside counts as neither OK nor Cancel, and is
    // refused once the default printer was changed.
    if (!Command2[1]->isEnabled()) {
        event->ignore();
        return;
    }
    // Ends the dialog without calling reject, so m_ed.cancel is not run. The closeEvent of QDialog
    // would go through reject, which is why it is not called here.
    QDialog::done(QDialog::Rejected);
    event->accept();
}

void frmPrinter::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The event comes both when the window gains and when it loses activation; only the gain
    // counts.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // The box the user is in has its whole text selected again. The other boxes get theirs
        // selected when the user tabs into them; selecting them now would paint every box of the
        // page highlighted at once, as a line edit draws its selection even without the focus.
        QLineEdit *boxes[] = {txtCopies, txtMargin[0], txtMargin[1], txtBar[0], txtBar[1], txtBar[2],
                              txtBar[3], txtBar[4], txtBar[5], txtBar[6]};
        // focusWidget names a single widget, so at most one box has its text selected.
        for (QLineEdit *b : boxes)
            if (focusWidget() == b)
                vbform::selectAllText(b);
    }
}

void frmPrinter::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Done once, so a window the user has moved keeps its place when shown again. If there is no
    // screen, m_centred stays false and the next showing tries again.
    if (!m_centred && screen()) {
        m_centred = true;
        // With 1920 by 1040 available the centre is (959, 519); a client area of 544 by 368 has
        // its centre at (271, 183), so the window moves to (688, 336).
        move(screen()->availableGeometry().center() - rect().center());
    }
}
