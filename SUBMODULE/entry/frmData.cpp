/*
 * Builds the delivery-data entry window in code and keeps its widgets in step with m_state, the
 * EntryForm object that holds the field values, locks and run position. A user's edit goes from a
 * widget signal into m_state, and refresh() writes the whole state back into the widgets, with
 * m_syncing set so that this writing is not taken for user input. Menu, tool-bar and push-button
 * commands pass through run(), which reports an exception and then refreshes. The widgets must
 * exist before the commands are wired, and both before the first refresh(), since the lookups
 * there are used without a null check. The two free functions at the end open the window modally,
 * one on a list of rows and one on a new row.
 */
#include "frmData.h"
#include "platform/printers/Printers.h"

#include "DeliveryLoad.h"
#include "EntryDivide.h"
#include "EntryRun.h"
#include "EntryWidgets.h"
#include "frmDivide.h"
#include "frmQuantity.h"
#include "OrderSearch.h"
#include "modDataInput.h"

#include "platform/ui/modCapture.h"
#include "common/ErrorHandling.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MsgBox.h"

#include "platform/ui/FieldValidator.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/Twips.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QRadioButton>
#include <QTabWidget>

namespace Jorv_Input {

namespace {
// Name of the dynamic property through which refresh() hands a list's lock to eventFilter().
// QComboBox has no read-only mode as QLineEdit has, so the lock has to be enforced on its events.
const char *const LockedProperty = "entryLocked";

// Takes the colours from the widget's palette, so they follow the desktop's scheme. The Active
// group is named outright, which keeps a field's colour the same when the window loses activation.
// The last return covers a value outside the enumeration and gives an invalid colour.
QColor backgroundColour(const QWidget *w, Background b)
{
    switch (b) {
    case Background::Window: return w->palette().color(QPalette::Active, QPalette::Base);
    case Background::ButtonFace: return w->palette().color(QPalette::Active, QPalette::Button);
    case Background::FormFace: return w->palette().color(QPalette::Active, QPalette::Window);
    }
    return {};
}

// The colour is looked up in the parent's palette because this function overwrites the widget's
// own Base. Once a box had been given the ButtonFace colour, its own palette would return that
// same colour for Window too, and the box could not go back to the normal background.
void setBackground(QWidget *w, Background b)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, backgroundColour(w->parentWidget() ? w->parentWidget() : w, b));
    w->setPalette(p);
}

// A control out of the tab order still takes the focus from a click, as a Windows control does.
void setTabStop(QWidget *w, bool on)
{
    w->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}
}  // namespace

// The order matters: makeBox() attaches fields to m_validator, so that comes before build(), and
// buildCommands() puts the m_client made by build() into the layout. The signals are connected
// once the widgets exist, so load() may already emit them. The closing refresh() fills the widgets
// whether or not load() reported a change.
frmData::frmData(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmData"));
    setWindowTitle(QStringLiteral("納品ﾃﾞｰﾀの入力"));
    setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    m_state.setOwner(this);
    m_validator = new vbform::FieldValidator(this);
    // Lets the state object have the focused field's leaving check run without knowing any
    // widgets. This is needed where a command starts without moving the focus, as from the tool
    // bars.
    m_state.checkFocusedField = [this] { return m_validator->checkFocused(); };
    build();
    buildCommands();
    connect(&m_state, &EntryForm::changed, this, &frmData::refresh);
    connect(&m_state, &EntryForm::focusRequested, this, &frmData::focusControl);
    m_state.load();
    refresh();
}

frmData::~frmData() = default;

// Callers give a label the same top as the box beside it. The label is 240 twips high and the box
// 300, so the extra 30 centres it: at top 480 the box covers 480 to 780 and the label 510 to 750.
QLabel *frmData::makeLabel(const QString &text, QWidget *parent, int left, int top, int width)
{
    auto *l = new QLabel(text, parent);
    placeTwips(l, left, top + 30, width, 240);
    return l;
}

// Creates the edit box of one field from its FieldDef and records it in m_boxes. refresh() walks
// that array from 0 to FieldCount and uses each pointer unchecked, so a new field also needs a
// call of this function in build().
QLineEdit *frmData::makeBox(Fld f, QWidget *parent, int left, int top, int width)
{
    const FieldDef &s = fieldDef(f);
    auto *b = new QLineEdit(parent);
    b->setObjectName(QString::fromLatin1(s.name));
    placeTwips(b, left, top, width, 300);
    m_boxes[size_t(f)] = b;
    if (s.maxLength > 0)
        b->setMaxLength(s.maxLength);
    if (s.rightAligned)
        b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The first character is read directly, so a field without a tool tip must carry an empty
    // string and not a null pointer.
    if (*s.toolTip)
        b->setToolTip(QString::fromUtf8(s.toolTip));
    // The input method cannot be forced into hiragana here; where it is disabled, it stays off.
    if (s.ime == InputMethod::Disabled)
        b->setAttribute(Qt::WA_InputMethodEnabled, false);
    // A display field stops here: it gets no key filter, no edit signal and no leaving check,
    // because its text comes from the state alone.
    if (s.kind == FieldKind::Display)
        return b;
    vbform::selectAllOnFocus(b);
    // A field gets one filter at most, and the key check wins over the mapping to capitals. The
    // capitals filter lets each character through and changes it on the way.
    if (EntryForm::hasKeyFilter(f))
        vbform::installKeyFilter(b, [f](QChar c) { return EntryForm::keyPasses(f, c); });
    else if (EntryForm::mapsToCapitals(f))
        vbform::installKeyFilter(b, [](QChar) { return true; }, false, toCapital);
    // textEdited reports typing and pasting but not setText(), so refresh() does not come back
    // through here; m_syncing is a second guard.
    connect(b, &QLineEdit::textEdited, this, [this, f](const QString &t) {
        if (!m_syncing)
            m_state.setText(f, t);
    });
    m_validator->attach(b, [this, f](QWidget *) { return m_state.validate(f); });
    // The delivered quantity is watched so that eventFilter() can reset bChangedAmount each time
    // the focus enters the box.
    if (f == Fld::AmountDelivery)
        b->installEventFilter(this);
    return b;
}

// Creates the combo box of one list and records it in m_combos, which refresh() walks in full and
// uses unchecked; a new list therefore needs a call here too.
QComboBox *frmData::makeCombo(Lst l, const char *name, int left, int top, int width, int height)
{
    auto *c = new QComboBox(m_client);
    c->setObjectName(QString::fromLatin1(name));
    placeTwips(c, left, top, width, height);
    m_combos[size_t(l)] = c;
    c->installEventFilter(this);
    // activated comes from a user's choice and not from setCurrentIndex(). If the list is locked,
    // the widget may already show the new entry, so refresh() puts the state's index back instead
    // of storing the choice.
    connect(c, &QComboBox::activated, this, [this, l](int i) {
        if (m_syncing)
            return;
        if (m_state.list(l).locked)
            refresh();
        else
            m_state.choose(l, i);
    });
    return c;
}

// Positions and sizes are in twips, 1440 to the inch. At 96 dots per inch 15 twips make a pixel,
// so the client area of 10440 by 6960 comes to 696 by 464 pixels.
void frmData::build()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    m_client->setFixedSize(vbform::twipsToPixelsX(10440, this), vbform::twipsToPixelsY(6960, this));

    m_info = new QLabel(m_client);
    m_info->setObjectName(QStringLiteral("lblInfo"));
    placeTwips(m_info, 120, 120, 4000, 255);
    m_new = new QCheckBox(QStringLiteral("New"), m_client);
    m_new->setObjectName(QStringLiteral("chkNew"));
    // Disabled for good: the box merely displays isNewRow(), which refresh() copies into it.
    m_new->setEnabled(false);
    placeTwips(m_new, 8280, 120, 855, 255);
    makeBox(Fld::IDData, m_client, 9180, 120, 1035);

    makeLabel(QStringLiteral("発注者"), m_client, 120, 480, 1200);
    auto *customer = makeCombo(Lst::Customer, "cobCustomer", 1380, 480, 3675, 315);
    customer->setToolTip(QStringLiteral("得意先名称"));
    makeBox(Fld::CustomCode, m_client, 5100, 480, 1515);
    makeLabel(QStringLiteral("受注者"), m_client, 120, 840, 1200);
    makeCombo(Lst::MyCodes, "cobMyCodes", 1380, 840, 3675, 315);
    makeBox(Fld::MyCode, m_client, 5100, 840, 1515);
    QLineEdit *myName = makeBox(Fld::MyNameFix, m_client, 6780, 840, 1455);
    myName->setFrame(false);

    makeLabel(QStringLiteral("注文番号"), m_client, 120, 1200, 1200);
    makeBox(Fld::OrderNo, m_client, 1380, 1200, 2595);
    m_cmdFind = new QPushButton(QStringLiteral("参照"), m_client);
    m_cmdFind->setObjectName(QStringLiteral("cmdFind"));
    placeTwips(m_cmdFind, 4020, 1200, 735, 300);
    makeLabel(QStringLiteral("納品ｷｰ番号"), m_client, 5100, 1200, 1200);
    makeBox(Fld::PaymentKeyNo, m_client, 6420, 1200, 2595);

    makeLabel(QStringLiteral("購買担当"), m_client, 120, 1560, 1200);
    makeBox(Fld::TantoA, m_client, 1380, 1560, 1035);
    makeBox(Fld::TantoK, m_client, 2460, 1560, 1515);
    makeLabel(QStringLiteral("検査区分"), m_client, 5100, 1560, 1200);
    makeBox(Fld::Kensa, m_client, 6420, 1560, 495);

    makeLabel(QStringLiteral("受渡場所"), m_client, 120, 1920, 1200);
    makeBox(Fld::PlaceC, m_client, 1380, 1920, 1035);
    makeBox(Fld::PlaceA, m_client, 2460, 1920, 2595);
    makeLabel(QStringLiteral("(漢字)"), m_client, 5100, 1920, 1200);
    makeBox(Fld::PlaceK, m_client, 6420, 1920, 3015);

    makeLabel(QStringLiteral("発注者品名ｺｰﾄﾞ"), m_client, 120, 2280, 1260);
    makeBox(Fld::HCode, m_client, 1380, 2280, 3675);
    // Labels collected in m_supplierLabels are recoloured by refresh() according to the supplier's
    // lock; the other labels keep their colour.
    m_supplierLabels.push_back(makeLabel(QStringLiteral("受注者品名ｺｰﾄﾞ"), m_client, 5100, 2280, 1300));
    makeBox(Fld::MyHCode, m_client, 6420, 2280, 3675);

    makeLabel(QStringLiteral("品名"), m_client, 120, 2640, 1200);
    makeBox(Fld::HinmeiA, m_client, 1380, 2640, 3675);
    makeLabel(QStringLiteral("(漢字)"), m_client, 5100, 2640, 1200);
    makeBox(Fld::HinmeiK, m_client, 6420, 2640, 3675);

    makeLabel(QStringLiteral("納期"), m_client, 120, 3000, 1200);
    makeBox(Fld::Date0, m_client, 1380, 3000, 1095);
    m_supplierLabels.push_back(makeLabel(QStringLiteral("出荷日"), m_client, 2640, 3000, 780));
    makeBox(Fld::Date1, m_client, 3420, 3000, 1095);
    m_supplierLabels.push_back(makeLabel(QStringLiteral("納入(予定)日"), m_client, 5100, 3000, 1260));
    makeBox(Fld::Date2, m_client, 6420, 3000, 1095);

    makeLabel(QStringLiteral("注文数量"), m_client, 120, 3660, 1200);
    makeBox(Fld::AmountOrder, m_client, 1380, 3660, 1575);
    m_supplierLabels.push_back(makeLabel(QStringLiteral("単価"), m_client, 6300, 3660, 1000));
    makeBox(Fld::UnitPrice, m_client, 7380, 3660, 1875);
    m_taxType = new QCheckBox(QStringLiteral("税込み"), m_client);
    m_taxType->setObjectName(QStringLiteral("chkTaxType"));
    placeTwips(m_taxType, 9300, 3660, 855, 315);
    m_taxType->installEventFilter(this);
    connect(m_taxType, &QCheckBox::clicked, this, [this](bool on) {
        if (!m_syncing)
            m_state.setTaxIncluded(on);
    });

    makeLabel(QStringLiteral("納入指示数量"), m_client, 120, 4020, 1260);
    makeBox(Fld::AmountIndicate, m_client, 1380, 4020, 1575);
    makeLabel(QStringLiteral("単位"), m_client, 3180, 4020, 600);
    makeBox(Fld::Unit, m_client, 3780, 4020, 555);
    m_supplierLabels.push_back(makeLabel(QStringLiteral("通貨ｺｰﾄﾞ"), m_client, 6300, 4020, 1000));
    QComboBox *currency = makeCombo(Lst::Currency, "cobCurrency", 7380, 4020, 855, 300);
    // The list can be typed into, but the state decides what the typing selects. Qt's completer is
    // therefore removed, and NoInsert keeps Enter from adding the typed text to the entries.
    currency->setEditable(true);
    currency->setCompleter(nullptr);
    currency->setInsertPolicy(QComboBox::NoInsert);
    currency->setAttribute(Qt::WA_InputMethodEnabled, false);
    currency->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    // In an editable combo box the inner line edit receives the keys and clicks, so it needs the
    // event filter as well as the combo box itself.
    currency->lineEdit()->installEventFilter(this);
    vbform::installKeyFilter(currency->lineEdit(), [](QChar) { return true; }, false, toCapital);
    // The cursor position goes along with the text, because the text alone does not say where the
    // user is typing. refresh() later applies the selection that the state holds for this box.
    connect(currency->lineEdit(), &QLineEdit::textEdited, this, [this, currency](const QString &t) {
        if (!m_syncing)
            m_state.typeCurrency(t, currency->lineEdit()->cursorPosition());
    });
    m_validator->attach(currency, [this](QWidget *) { return m_state.validateCurrency(); });
    QComboBox *names = makeCombo(Lst::CurrencyName, "cobCurrencyName", 8280, 4020, 1515, 300);
    // The name list is for display. refresh() leaves out its enabled flag and tab stop, so this
    // setting lasts for the life of the window.
    names->setEnabled(false);

    // Index 3 puts this label before the unit price label. Three labels must already have been
    // added at this point, or the iterator would lie past the end; refresh() treats the labels
    // alike, so their order does not affect the colouring.
    m_supplierLabels.insert(m_supplierLabels.begin() + 3,
                            makeLabel(QStringLiteral("納入数量"), m_client, 120, 4380, 1200));
    makeBox(Fld::AmountDelivery, m_client, 1380, 4380, 1575);
    m_supplierLabels.push_back(makeLabel(QStringLiteral("課税区分"), m_client, 6300, 4380, 1000));
    makeCombo(Lst::Taxation, "cobTaxation", 7380, 4380, 1635, 300);

    m_frame = new QGroupBox(QStringLiteral("入数情報"), m_client);
    m_frame->setObjectName(QStringLiteral("fraQuantity"));
    placeTwips(m_frame, 120, 4860, 4935, 1455);
    const QString captions[] = {QStringLiteral("単梱包"), QStringLiteral("均等割梱包"), QStringLiteral("個別指定")};
    // Options are numbered 1 to 3 in the state and stored at 0 to 2. Their tops come to 300, 660
    // and 1020, which lines the second up with the quantity box and the third with the button for
    // single entry.
    for (int n = 1; n <= 3; ++n) {
        auto *o = new QRadioButton(captions[n - 1], m_frame);
        o->setObjectName(QStringLiteral("optQuantity%1").arg(n));
        placeTwips(o, 240, 300 + (n - 1) * 360, 1335, 300);
        m_options[size_t(n - 1)] = o;
        // toggled is emitted for the button that goes off as well as for the one that goes on, so
        // the off half is dropped. Unlike clicked it also follows setChecked(), which makes the
        // m_syncing test necessary here.
        connect(o, &QRadioButton::toggled, this, [this, n](bool on) {
            if (on && !m_syncing)
                m_state.choosePackageOption(n);
        });
    }
    makeBox(Fld::Quantity, m_frame, 1680, 660, 1575);
    m_cmdQuantity = new QPushButton(QStringLiteral("個別入力"), m_frame);
    m_cmdQuantity->setObjectName(QStringLiteral("cmdQuantity"));
    placeTwips(m_cmdQuantity, 1680, 1020, 1575, 300);

    m_tabs = new QTabWidget(m_client);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    placeTwips(m_tabs, 5160, 4860, 5160, 1815);
    // The two pages are made without a parent; addTab() hands them to the tab widget, which then
    // owns them.
    auto *my = new QWidget;
    my->setObjectName(QStringLiteral("fraInfoMy"));
    auto *cust = new QWidget;
    cust->setObjectName(QStringLiteral("fraInfoCust"));
    m_tabs->addTab(my, QStringLiteral("受注者用情報"));
    m_tabs->addTab(cust, QStringLiteral("発注者用情報"));
    makeLabel(QStringLiteral("備考"), my, 120, 120, 1000);
    makeBox(Fld::MyRemarksA, my, 1260, 120, 3735);
    makeLabel(QStringLiteral("(漢字)"), my, 120, 480, 1000);
    makeBox(Fld::MyRemarksK, my, 1260, 480, 3735);
    makeLabel(QStringLiteral("ﾊﾞｰｺｰﾄﾞ情報"), my, 120, 840, 1100);
    makeBox(Fld::MyBar, my, 1260, 840, 3735);
    makeLabel(QStringLiteral("備考"), cust, 120, 120, 1000);
    makeBox(Fld::CustomRemarksA, cust, 1260, 120, 3735);
    makeLabel(QStringLiteral("(漢字)"), cust, 120, 480, 1000);
    makeBox(Fld::CustomRemarksK, cust, 1260, 480, 3735);
    makeLabel(QStringLiteral("ﾊﾞｰｺｰﾄﾞ情報"), cust, 120, 840, 1100);
    makeBox(Fld::CustomBar, cust, 1260, 840, 3735);

    // Comes last because the chain needs the boxes, lists and buttons created above.
    setTabOrder();
}

// Qt's default order is the order of creation, which differs from the one wanted: the unit box,
// for instance, is made before the delivered quantity but follows it here. Each call links one
// pair, so the pairs must run from the front. Controls whose tab stop is off at the moment are
// included too, so the order still holds when refresh() turns them on.
void frmData::setTabOrder()
{
    std::vector<QWidget *> chain = {combo(Lst::Customer), combo(Lst::MyCodes)};
    for (Fld f : {Fld::OrderNo, Fld::PaymentKeyNo, Fld::TantoA, Fld::TantoK, Fld::Kensa, Fld::PlaceC, Fld::PlaceA,
                  Fld::PlaceK, Fld::HCode, Fld::MyHCode, Fld::HinmeiA, Fld::HinmeiK, Fld::Date0, Fld::Date1, Fld::Date2,
                  Fld::AmountOrder, Fld::AmountIndicate, Fld::AmountDelivery, Fld::Unit, Fld::UnitPrice})
        chain.push_back(box(f));
    chain.push_back(m_taxType);
    chain.push_back(combo(Lst::Currency));
    chain.push_back(combo(Lst::Taxation));
    for (QRadioButton *o : m_options)
        chain.push_back(o);
    chain.push_back(box(Fld::Quantity));
    chain.push_back(m_cmdQuantity);
    for (Fld f : {Fld::MyRemarksA, Fld::MyRemarksK, Fld::MyBar, Fld::CustomRemarksA, Fld::CustomRemarksK, Fld::CustomBar})
        chain.push_back(box(f));
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Finds the control by its object name, so the names set in build() are what the state uses to ask
// for the focus. An unknown name is ignored, and so is a control that is not visible, such as a
// box on the tab page behind or any control before the window is shown.
void frmData::focusControl(const QString &name)
{
    if (auto *w = findChild<QWidget *>(name); w && w->isVisible())
        w->setFocus(Qt::OtherFocusReason);
}

bool frmData::eventFilter(QObject *watched, QEvent *event)
{
    // Focus changes are just observed: no branch returns here, so the event goes on to the lock
    // test and the base class.
    if (event->type() == QEvent::FocusIn) {
        if (watched == box(Fld::AmountDelivery))
            m_state.bChangedAmount = false;
        else if (watched == combo(Lst::Currency) || watched == combo(Lst::Currency)->lineEdit())
            vbform::selectAllText(combo(Lst::Currency)->lineEdit());
    }
    // A locked list or check box keeps its value: keys other than moving on, clicks and the wheel
    // do not reach it.
    auto *w = qobject_cast<QWidget *>(watched);
    // A widget on which the property was not set gives an invalid QVariant, which reads as false,
    // so it counts as unlocked.
    if (w && w->property(LockedProperty).toBool()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
            return true;
        case QEvent::KeyPress: {
            const int k = static_cast<QKeyEvent *>(event)->key();
            // Returning true swallows the key. Letters and arrow keys would change the entry of a
            // closed combo box, while Tab and Backtab must pass or the focus would be stuck in the
            // locked control.
            return k != Qt::Key_Tab && k != Qt::Key_Backtab;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Copies the complete state into the widgets and leaves alone texts, entries and indexes that
// already agree. It can therefore be called after any change without the caller saying what
// changed.
void frmData::refresh()
{
    m_syncing = true;
    for (int i = 0; i < FieldCount; ++i) {
        const FieldState &s = m_state.field(Fld(i));
        QLineEdit *b = m_boxes[size_t(i)];
        // setText() moves the cursor to the end, so writing an equal text would disturb a user
        // typing in the middle. When the text does differ, position 0 shows the beginning of a
        // value longer than the box.
        if (b->text() != s.text) {
            b->setText(s.text);
            b->setCursorPosition(0);
        }
        // Locked and disabled are separate states: a read-only box still takes the focus and lets
        // its text be copied, a disabled one does neither.
        b->setReadOnly(s.locked);
        b->setEnabled(s.enabled);
        setTabStop(b, s.tabStop);
        setBackground(b, s.background);
    }
    for (int i = 0; i < ListCount; ++i) {
        const ListState &s = m_state.list(Lst(i));
        QComboBox *c = m_combos[size_t(i)];
        const QStringList texts = s.texts();
        // The entries are rebuilt when the count or a text differs. A rebuild discards the current
        // choice, so doing it on each refresh would disturb a list in use.
        bool same = c->count() == texts.size();
        for (int k = 0; same && k < c->count(); ++k)
            same = c->itemText(k) == texts[k];
        if (!same) {
            c->clear();
            for (const ListEntry &e : s.entries)
                c->addItem(e.text, e.data);
        }
        // Follows the filling, because clear() and addItem() move the current index themselves.
        if (c->currentIndex() != s.index)
            c->setCurrentIndex(s.index);
        if (Lst(i) != Lst::CurrencyName)
            c->setEnabled(s.enabled);
        c->setProperty(LockedProperty, s.locked);
        if (Lst(i) != Lst::CurrencyName)
            setTabStop(c, s.tabStop);
    }
    // Must come after the loop over the lists: setCurrentIndex() writes the entry's text into the
    // line edit and would replace what the user has typed.
    QLineEdit *cur = combo(Lst::Currency)->lineEdit();
    if (cur->text() != m_state.currencyText())
        cur->setText(m_state.currencyText());
    // The selection is made backwards from its end, which leaves the cursor at its start. With
    // "USD", start 1 and length 2 the call is setSelection(3, -2): "SD" is selected and the cursor
    // stands behind the "U", where the next letter goes. Length 0 just places the cursor.
    if (cur->hasFocus())
        cur->setSelection(m_state.currencySelectionStart() + m_state.currencySelectionLength(),
                          -m_state.currencySelectionLength());
    cur->setReadOnly(m_state.list(Lst::Currency).locked);
    setBackground(cur, m_state.list(Lst::Currency).background);

    m_taxType->setChecked(m_state.taxIncluded());
    m_taxType->setEnabled(m_state.taxTypeEnabled());
    setTabStop(m_taxType, m_state.taxTypeEnabled());
    for (int n = 1; n <= 3; ++n)
        m_options[size_t(n - 1)]->setChecked(m_state.packageOption() == n);
    m_frame->setVisible(m_state.quantityFrameVisible());
    m_frame->setEnabled(m_state.quantityFrameEnabled());
    m_cmdQuantity->setEnabled(m_state.packageButtonEnabled());
    m_info->setText(m_state.caption());
    refreshCommands();
    m_new->setChecked(m_state.isNewRow());
    m_cmdFind->setEnabled(m_state.findEnabled());
    // Highlighted labels mark the supplier's fields while the supplier's lock is off. The colour
    // comes from the window's palette, since the label's own is overwritten here.
    for (QLabel *l : m_supplierLabels) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, palette().color(m_state.supplierLocked() ? QPalette::WindowText
                                                                                   : QPalette::Highlight));
        l->setPalette(p);
    }
    m_syncing = false;
}


// ---- menus and tool bars ----

namespace {
// One entry of a menu. The name becomes the action's object name, by which action() finds it again
// for wiring and enabling.
struct MenuItem {
    const char *name;      // "" for a separator
    const char *caption;
    QKeySequence shortcut;
};

// One button of a tool bar. The key becomes the action's object name and is what toolButton()
// searches for; it is not shown, so only the tool tip is text for the user.
struct ToolButtonDef {
    const char *key;       // "" for a separator
    const char *toolTip;
    QStyle::StandardPixmap picture;
};
}  // namespace

// Makes the menus, tool bars and layout, then connects each action to its command. It relies on
// m_client, m_cmdFind and m_cmdQuantity from build().
void frmData::buildCommands()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window takes the size its contents ask for and cannot be resized by the user, so it
    // adapts when a tool bar is shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *bar = new QMenuBar(this);
    layout->setMenuBar(bar);

    const auto addItems = [this](QMenu *menu, std::initializer_list<MenuItem> items) {
        // Separators are numbered from 1 within their menu, so the third one of mnuData is named
        // "mnuDataDummy3". refreshCommands() looks that name up, and a separator inserted above it
        // would shift the number.
        int separators = 0;
        for (const MenuItem &m : items) {
            QAction *a = *m.name ? menu->addAction(QString::fromUtf8(m.caption)) : menu->addSeparator();
            a->setObjectName(*m.name ? QString::fromUtf8(m.name)
                                     : QStringLiteral("%1Dummy%2").arg(menu->objectName()).arg(++separators));
            if (!m.shortcut.isEmpty())
                a->setShortcut(m.shortcut);
        }
    };
    m_mnuData = bar->addMenu(QStringLiteral("納品ﾃﾞｰﾀ(&D)"));
    m_mnuData->setObjectName(QStringLiteral("mnuData"));
    addItems(m_mnuData, {{"mnuDataNew", "新規作成(&N)", {}},
                         {"mnuDataSave", "保存(&S)", QKeySequence(Qt::CTRL | Qt::Key_S)},
                         {"", "", {}},
                         {"mnuDataPrevious", "前へ(&P)", {}},
                         {"mnuDataNext", "次へ(&N)", {}},
                         {"", "", {}},
                         {"mnuDataDivide", "分割", {}},
                         {"mnuDataDetail", "詳細変更", {}},
                         {"", "", {}},
                         {"mnuDataPrint", "ﾊｰﾄﾞ ｺﾋﾟｰ", {}},
                         {"", "", {}},
                         {"mnuExitCancel", "変更を破棄して閉じる", {}},
                         {"mnuDataExit", "閉じる(&X)", {}}});
    m_mnuNewData = bar->addMenu(QStringLiteral("新規作成中..."));
    m_mnuNewData->setObjectName(QStringLiteral("mnuNewData"));
    addItems(m_mnuNewData, {{"mnuNewDataSave", "保存", QKeySequence(Qt::CTRL | Qt::Key_N)},
                            {"mnuNewDataCancel", "破棄して戻る", QKeySequence(Qt::CTRL | Qt::Key_E)}});

    const auto makeToolbar = [this, layout](const char *name, std::initializer_list<ToolButtonDef> buttons) {
        auto *t = new QToolBar(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setMovable(false);
        t->setFloatable(false);
        t->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(t);
        for (const ToolButtonDef &b : buttons) {
            if (!*b.key) {
                t->addSeparator();
                continue;
            }
            // The action has no text, so the button shows the icon with the tool tip as its
            // explanation.
            QAction *a = t->addAction(style()->standardIcon(b.picture), QString());
            a->setObjectName(QString::fromUtf8(b.key));
            a->setToolTip(QString::fromUtf8(b.toolTip));
            // Tool-bar buttons take no focus, so they run no field's leaving check.
            t->widgetForAction(a)->setFocusPolicy(Qt::NoFocus);
        }
        return t;
    };
    m_toolbar1 = makeToolbar("Toolbar1", {{"新規作成", "新規作成", QStyle::SP_FileIcon},
                                          {"変更保存", "変更を保存", QStyle::SP_DialogSaveButton},
                                          {"", "", {}},
                                          {"戻る", "前へ", QStyle::SP_ArrowBack},
                                          {"進む", "次へ", QStyle::SP_ArrowForward},
                                          {"一覧選択", "一覧 (納品ｷｰ番号) から選択", QStyle::SP_FileDialogContentsView},
                                          {"", "", {}},
                                          {"分割", "数量分割", QStyle::SP_FileDialogNewFolder},
                                          {"詳細変更", "詳細を変更", QStyle::SP_FileDialogDetailedView}});
    m_toolbar2 = makeToolbar("Toolbar2", {{"新規保存", "新規入力ﾃﾞｰﾀの保存", QStyle::SP_DialogSaveButton}});
    layout->addWidget(m_client);

    // "一覧選択" drops down the run's rows; its face does nothing.
    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("listMenu"));
    auto *listButton = qobject_cast<QToolButton *>(m_toolbar1->widgetForAction(toolButton(QStringLiteral("一覧選択"))));
    listButton->setMenu(m_listMenu);
    listButton->setPopupMode(QToolButton::MenuButtonPopup);

    // An error that ends a command is shown under the command's own title, whichever way it started.
    const std::pair<void (frmData::*)(), const char *> titles[] = {
        {&frmData::cmdNew, "新規作成..."},        {&frmData::cmdSave, "ﾃﾞｰﾀの保存"},
        {&frmData::cmdPrevious, "前へ..."},        {&frmData::cmdNext, "次へ..."},
        {&frmData::cmdDivide, "数量分割..."},      {&frmData::cmdDetail, "詳細変更..."},
        {&frmData::cmdHardCopy, "ﾊｰﾄﾞ ｺﾋﾟｰ"},     {&frmData::cmdExitCancel, "変更を破棄して閉じる..."},
        {&frmData::cmdExit, "閉じる..."},          {&frmData::cmdNewSave, "ﾃﾞｰﾀの保存"},
        {&frmData::cmdNewCancel, "破棄して戻る..."}};
    // Finds the title by comparing member pointers; a command absent from the table would get an
    // empty title, so a new one needs a row there as well. The title is captured by value because
    // the table ends with this function, while the connection lives on.
    const auto wire = [this, &titles](QAction *a, void (frmData::*command)()) {
        QString title;
        for (const auto &[c, t] : titles)
            if (c == command)
                title = QString::fromUtf8(t);
        connect(a, &QAction::triggered, this, [this, command, title] { run(title, [&] { (this->*command)(); }); });
    };
    const std::pair<const char *, void (frmData::*)()> items[] = {
        {"mnuDataNew", &frmData::cmdNew},       {"mnuDataSave", &frmData::cmdSave},
        {"mnuDataPrevious", &frmData::cmdPrevious}, {"mnuDataNext", &frmData::cmdNext},
        {"mnuDataDivide", &frmData::cmdDivide}, {"mnuDataDetail", &frmData::cmdDetail},
        {"mnuDataPrint", &frmData::cmdHardCopy},
        {"mnuExitCancel", &frmData::cmdExitCancel}, {"mnuDataExit", &frmData::cmdExit},
        {"mnuNewDataSave", &frmData::cmdNewSave}, {"mnuNewDataCancel", &frmData::cmdNewCancel}};
    for (const auto &[name, command] : items)
        wire(action(QString::fromLatin1(name)), command);
    const std::pair<const char *, void (frmData::*)()> buttons[] = {
        {"新規作成", &frmData::cmdNew}, {"変更保存", &frmData::cmdSave}, {"戻る", &frmData::cmdPrevious},
        {"進む", &frmData::cmdNext},    {"分割", &frmData::cmdDivide},     {"詳細変更", &frmData::cmdDetail},
        {"新規保存", &frmData::cmdNewSave}};
    for (const auto &[key, command] : buttons)
        wire(toolButton(QString::fromUtf8(key)), command);
    connect(m_cmdQuantity, &QPushButton::clicked, this,
            [this] { run(QStringLiteral("個別入数入力..."), [&] { cmdQuantity(); }); });
    connect(m_cmdFind, &QPushButton::clicked, this,
            [this] { run(QStringLiteral("注文番号 検索..."), [&] { FindOrderNumber(m_state); }); });
    // The row is identified by its place in the menu, counted from 1: the first action has index 0
    // and gives 1. The menu must therefore keep the order of the state's dropDown list.
    connect(m_listMenu, &QMenu::triggered, this, [this](QAction *a) {
        const int index = int(m_listMenu->actions().indexOf(a)) + 1;
        run(QStringLiteral("一覧選択..."), [&] { cmdChosen(index); });
    });

    // Start with the commands for existing rows; from the first refresh() on, refreshCommands()
    // decides which set is visible.
    m_toolbar2->hide();
    m_mnuNewData->menuAction()->setVisible(false);
}

// Searches the direct entries of both menus by object name and gives null for an unknown name.
// refreshCommands() uses the result unchecked, so a renamed entry must be renamed there too.
QAction *frmData::action(const QString &name) const
{
    for (QMenu *menu : {m_mnuData, m_mnuNewData})
        for (QAction *a : menu->actions())
            if (a->objectName() == name)
                return a;
    return nullptr;
}

// The same search over both tool bars, by key. It also works for a bar that is hidden at the
// moment.
QAction *frmData::toolButton(const QString &key) const
{
    for (QToolBar *t : {m_toolbar1, m_toolbar2})
        for (QAction *a : t->actions())
            if (a->objectName() == key)
                return a;
    return nullptr;
}

// Shows one of two complete sets of menu and tool bar, depending on whether a new row is being
// entered, and then sets the buttons of the visible or hidden sets alike.
void frmData::refreshCommands()
{
    const bool newRow = m_state.isNewRow();
    m_mnuData->menuAction()->setVisible(!newRow);
    m_mnuNewData->menuAction()->setVisible(newRow);
    m_toolbar1->setVisible(!newRow);
    m_toolbar2->setVisible(newRow);
    toolButton(QStringLiteral("戻る"))->setEnabled(m_state.backEnabled);
    toolButton(QStringLiteral("進む"))->setEnabled(m_state.forwardEnabled);
    toolButton(QStringLiteral("一覧選択"))->setEnabled(m_state.listEnabled);
    // Starting a new row, splitting and changing the details belong to the supplier's lock.
    const bool free = !m_state.supplierLocked();
    for (const char *name : {"mnuDataNew", "mnuDataDivide", "mnuDataDetail", "mnuDataDummy3"})
        action(QString::fromLatin1(name))->setEnabled(free);
    for (const char *key : {"新規作成", "分割", "詳細変更"})
        toolButton(QString::fromUtf8(key))->setEnabled(free);

    QStringList texts;
    for (const auto &entry : m_state.dropDown)
        texts << entry.text;
    // clear() deletes the menu's actions, so the list is rebuilt just when its texts differ from
    // those last put in. m_listMenuTexts remembers them for the next comparison.
    if (texts != m_listMenuTexts) {
        m_listMenu->clear();
        for (const auto &entry : m_state.dropDown)
            m_listMenu->addAction(entry.text)->setData(entry.key);
        m_listMenuTexts = texts;
    }
}

// ---- commands ----

void frmData::run(const QString &title, const std::function<void()> &command)
{
    // Exceptions must not leave a slot called by Qt's event loop, so those derived from
    // std::exception end here in a message. The refresh() that follows runs after success and
    // failure alike, as a command may have changed part of the state before it failed.
    try {
        command();
    } catch (const std::exception &e) {
        vbmsg::showError(toNlError(e, QStringLiteral("frmData")), vbmsg::vbExclamation, title, this);
    }
    refresh();
}

void frmData::cmdNew()
{
    // The question about unsaved changes stands last, so it is not asked when the command could
    // not run anyway. A false answer from ConfirmSaveChanges() ends the command with the row as it
    // is.
    if (m_state.isNewRow() || m_state.supplierLocked() || !ConfirmSaveChanges(m_state))
        return;
    gNewStart(m_state);
    focusControl(QStringLiteral("cobCustomer"));
}

void frmData::cmdSave()
{
    // cmdSave() and cmdNewSave() call the same SaveCommand(), with opposite tests of isNewRow(),
    // so each command acts just in the mode its menu belongs to.
    if (!m_state.isNewRow())
        SaveCommand(m_state);
}

void frmData::cmdPrevious()
{
    // Moving replaces the row in the window, so unsaved changes are settled before another record
    // is loaded; the next and chosen records follow the same rule.
    if (!m_state.isNewRow() && ConfirmSaveChanges(m_state))
        ShowPreviousRecord(m_state);
}

void frmData::cmdNext()
{
    if (!m_state.isNewRow() && ConfirmSaveChanges(m_state))
        ShowNextRecord(m_state);
}

void frmData::cmdChosen(int index)
{
    if (!m_state.isNewRow() && ConfirmSaveChanges(m_state))
        ShowChosenRecord(m_state, index);
}

// Splits the current row in two: it settles unsaved changes, lets frmDivide collect the second key
// number and quantity, stores them, and loads the row again.
void frmData::cmdDivide()
{
    if (m_state.isNewRow() || m_state.supplierLocked())
        return;
    // The limit is mantissa 1 with three decimals, 0.001, and the comparison is strict: 0.001 is
    // refused and 0.002 accepted. An amount of one smallest step could not be shared between two
    // rows.
    if (!(Decimal::fromMantissa(1, 3) < leadingNumber(m_state.text(Fld::AmountDelivery)))) {
        vbmsg::Beep();
        vbmsg::MsgBox(QStringLiteral("分割できる納入数量がありません"), vbmsg::vbOKOnly | vbmsg::vbExclamation,
                      QStringLiteral("数量分割..."), this);
        return;
    }
    // EntryPosition counts from 1, and a value below 1 means there is no current row. The test
    // guards the at() below, where position 1 reads the key at index 0.
    if (!ConfirmSaveChanges(m_state) || !m_state.EntryKeys || m_state.EntryPosition < 1)
        return;
    const qint32 id = rowIdOfKey(m_state.EntryKeys->at(m_state.EntryPosition - 1));
    // The split acts on the stored row: edits declined at the question are dropped first.
    if (m_state.hasChanges())
        LoadDeliveryRecord(m_state, id);
    {
        frmDivide dialog(this);
        // Index 0 receives the current row's values, and index 1 holds the part that
        // SaveDividedRecord() is given. Both key numbers start out equal, so the user changes the
        // second from the first.
        dialog.txtDelivery()->setText(m_state.text(Fld::AmountIndicate));
        dialog.txtPayment(0)->setText(m_state.text(Fld::PaymentKeyNo));
        dialog.txtPayment(1)->setText(m_state.text(Fld::PaymentKeyNo));
        dialog.txtAmount(0)->setText(m_state.text(Fld::AmountDelivery));
        dialog.exec();
        // A result other than 1 stores nothing. The quantity is rounded to three decimals with
        // halves going to the even digit: 1.0005 becomes 1.000 and 1.0015 becomes 1.002.
        if (dialog.Result == 1)
            SaveDividedRecord(m_state, id, dialog.txtPayment(1)->text(),
                              leadingNumber(dialog.txtAmount(1)->text()).roundedEven(3));
    }
    // Runs after a cancelled split too. The key is looked up again rather than taken from id, so a
    // change of the keys or the position during the save is followed.
    LoadDeliveryRecord(m_state, rowIdOfKey(m_state.EntryKeys->at(m_state.EntryPosition - 1)));
}

// Opens the window for single package quantities, under the same lower limit on the delivered
// quantity as cmdDivide().
void frmData::cmdQuantity()
{
    if (!(Decimal::fromMantissa(1, 3) < leadingNumber(m_state.text(Fld::AmountDelivery)))) {
        vbmsg::Beep();
        vbmsg::MsgBox(QStringLiteral("個別設定できる納入数量がありません"), vbmsg::vbOKOnly | vbmsg::vbExclamation,
                      QStringLiteral("個別入数入力..."), this);
        return;
    }
    frmQuantity dialog(m_state.PackageQuantities, m_state.bChangedQTY, this);
    // Over the right-hand part of the entry window, as high as it.
    dialog.setGeometry(geometry().x() + width() - dialog.width(), geometry().y(), dialog.width(), height());
    dialog.txtDelivery()->setText(m_state.text(Fld::AmountDelivery));
    dialog.txtEquality()->setText(m_state.text(Fld::Quantity));
    dialog.exec();
    // The per-package text is taken back however the window was closed, since the result of exec()
    // is not consulted.
    m_state.setText(Fld::Quantity, dialog.txtEquality()->text());
}

void frmData::cmdDetail()
{
    if (!m_state.isNewRow() && !m_state.supplierLocked())
        m_state.enableEditing(m_state.field(Fld::OrderNo).locked);
}

void frmData::cmdHardCopy()
{
    // Chosen from the menu, the picture is taken once the menu has closed and the form repainted.
    modCapture::whenMenusClosed(this, [this] {
        // This block runs later than the command, outside the try of run(), so it needs its own
        // handler. Both the normal path and the handled error reach the restore call, which must
        // match this one because Qt stacks override cursors.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            const QImage picture = modCapture::CopyFormImage(this);
            modCapture::PrintPictureScaledToPage(picture, windowTitle());
        } catch (const std::exception &e) {
            const NlError error = printers::printoutError(e, QStringLiteral("JORVINPT"));
            vbmsg::showError(error, vbmsg::vbExclamation, QStringLiteral("ﾊｰﾄﾞ ｺﾋﾟｰ - ") + error.source(), this);
        }
        QApplication::restoreOverrideCursor();
    });
}

void frmData::cmdExitCancel()
{
    // The value 2 makes closeEvent() skip the question about unsaved changes, and unloadForm()
    // passes it on as the window's result.
    m_state.lngResult = 2;
    unloadForm();
}

void frmData::cmdExit()
{
    if (ConfirmSaveChanges(m_state))
        unloadForm();
}

void frmData::cmdNewSave()
{
    if (m_state.isNewRow())
        SaveCommand(m_state);
}

void frmData::cmdNewCancel()
{
    // The window stays open when LeaveNewRow() returns true and closes when it returns false.
    // Outside a new row the call is not made at all.
    if (m_state.isNewRow() && !LeaveNewRow(m_state))
        unloadForm();
}

// done() hides the window and ends exec(), which returns lngResult.
void frmData::unloadForm() { done(m_state.lngResult); }

// Handles closing by the window frame, which does not pass through cmdExit() and so has to ask for
// itself.
void frmData::closeEvent(QCloseEvent *event)
{
    bool go = true;
    if (m_state.lngResult != 2) {
        // Set to false beforehand because run() catches an exception from the question: the
        // assignment is then skipped, and the window stays open instead of losing the changes.
        go = false;
        run(QStringLiteral("閉じる..."), [&] { go = ConfirmSaveChanges(m_state); });
    }
    if (!go) {
        event->ignore();
        return;
    }
    event->accept();
    unloadForm();
}

// ---- runs ----

void EditSelectedRecords(QStringList &Items)
{
    if (Items.isEmpty())
        return;
    // The window lives on the stack until exec() returns, so commands may still refresh it after
    // it has been hidden. The run is started outside run(), so an exception from it goes to the
    // caller.
    frmData form;
    StartEditingRun(form.state(), Items);
    // Shows the state that the start of the run has set up; the constructor's refresh() came
    // before it.
    form.refresh();
    form.exec();
}

// Opens the same window on a new row. As in EditSelectedRecords(), the run must be started and
// shown by refresh() before exec(), which blocks until the window closes.
void EnterNewRecord()
{
    frmData form;
    StartNewRun(form.state());
    form.refresh();
    form.exec();
}

}  // namespace Jorv_Input
