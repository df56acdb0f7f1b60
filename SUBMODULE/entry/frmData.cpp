#include "frmData.h"

#include "modDataInput.h"

#include "platform/ui/FieldValidator.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace Jorv_Input {

namespace {
const char *const LockedProperty = "entryLocked";

int tw(const QWidget *w, int twips) { return vbform::twipsToPixelsX(twips, w); }

void placeTwips(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(tw(w, left), vbform::twipsToPixelsY(top, w), tw(w, width), vbform::twipsToPixelsY(height, w));
}

QColor backgroundColour(const QWidget *w, Background b)
{
    switch (b) {
    case Background::Window: return w->palette().color(QPalette::Active, QPalette::Base);
    case Background::ButtonFace: return w->palette().color(QPalette::Active, QPalette::Button);
    case Background::FormFace: return w->palette().color(QPalette::Active, QPalette::Window);
    }
    return {};
}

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

frmData::frmData(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmData"));
    setWindowTitle(QStringLiteral("納品ﾃﾞｰﾀの入力"));
    setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    m_state.setOwner(this);
    m_validator = new vbform::FieldValidator(this);
    m_state.checkFocusedField = [this] { return m_validator->checkFocused(); };
    build();
    connect(&m_state, &EntryForm::changed, this, &frmData::refresh);
    connect(&m_state, &EntryForm::focusRequested, this, &frmData::focusControl);
    m_state.load();
    refresh();
}

frmData::~frmData() = default;

QLabel *frmData::makeLabel(const QString &text, QWidget *parent, int left, int top, int width)
{
    auto *l = new QLabel(text, parent);
    placeTwips(l, left, top + 30, width, 240);
    return l;
}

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
    if (*s.toolTip)
        b->setToolTip(QString::fromUtf8(s.toolTip));
    // The input method cannot be forced into hiragana here; where it is disabled, it stays off.
    if (s.ime == InputMethod::Disabled)
        b->setAttribute(Qt::WA_InputMethodEnabled, false);
    if (s.kind == FieldKind::Display)
        return b;
    vbform::selectAllOnFocus(b);
    if (EntryForm::hasKeyFilter(f))
        vbform::installKeyFilter(b, [f](QChar c) { return EntryForm::keyPasses(f, c); });
    else if (EntryForm::mapsToCapitals(f))
        vbform::installKeyFilter(b, [](QChar) { return true; }, false, toCapital);
    connect(b, &QLineEdit::textEdited, this, [this, f](const QString &t) {
        if (!m_syncing)
            m_state.setText(f, t);
    });
    m_validator->attach(b, [this, f](QWidget *) { return m_state.validate(f); });
    if (f == Fld::AmountDelivery)
        b->installEventFilter(this);
    return b;
}

QComboBox *frmData::makeCombo(Lst l, const char *name, int left, int top, int width, int height)
{
    auto *c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    placeTwips(c, left, top, width, height);
    m_combos[size_t(l)] = c;
    c->installEventFilter(this);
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

void frmData::build()
{
    resize(tw(this, 10440), vbform::twipsToPixelsY(6960, this));

    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lblInfo"));
    placeTwips(m_info, 120, 120, 4000, 255);
    m_new = new QCheckBox(QStringLiteral("New"), this);
    m_new->setObjectName(QStringLiteral("chkNew"));
    m_new->setEnabled(false);
    placeTwips(m_new, 8280, 120, 855, 255);
    makeBox(Fld::IDData, this, 9180, 120, 1035);

    makeLabel(QStringLiteral("発注者"), this, 120, 480, 1200);
    auto *customer = makeCombo(Lst::Customer, "cobCustomer", 1380, 480, 3675, 315);
    customer->setToolTip(QStringLiteral("得意先名称"));
    makeBox(Fld::CustomCode, this, 5100, 480, 1515);
    makeLabel(QStringLiteral("受注者"), this, 120, 840, 1200);
    makeCombo(Lst::MyCodes, "cobMyCodes", 1380, 840, 3675, 315);
    makeBox(Fld::MyCode, this, 5100, 840, 1515);
    QLineEdit *myName = makeBox(Fld::MyNameFix, this, 6780, 840, 1455);
    myName->setFrame(false);

    makeLabel(QStringLiteral("注文番号"), this, 120, 1200, 1200);
    makeBox(Fld::OrderNo, this, 1380, 1200, 2595);
    m_cmdFind = new QPushButton(QStringLiteral("参照"), this);
    m_cmdFind->setObjectName(QStringLiteral("cmdFind"));
    placeTwips(m_cmdFind, 4020, 1200, 735, 300);
    makeLabel(QStringLiteral("納品ｷｰ番号"), this, 5100, 1200, 1200);
    makeBox(Fld::PaymentKeyNo, this, 6420, 1200, 2595);

    makeLabel(QStringLiteral("購買担当"), this, 120, 1560, 1200);
    makeBox(Fld::TantoA, this, 1380, 1560, 1035);
    makeBox(Fld::TantoK, this, 2460, 1560, 1515);
    makeLabel(QStringLiteral("検査区分"), this, 5100, 1560, 1200);
    makeBox(Fld::Kensa, this, 6420, 1560, 495);

    makeLabel(QStringLiteral("受渡場所"), this, 120, 1920, 1200);
    makeBox(Fld::PlaceC, this, 1380, 1920, 1035);
    makeBox(Fld::PlaceA, this, 2460, 1920, 2595);
    makeLabel(QStringLiteral("(漢字)"), this, 5100, 1920, 1200);
    makeBox(Fld::PlaceK, this, 6420, 1920, 3015);

    makeLabel(QStringLiteral("発注者品名ｺｰﾄﾞ"), this, 120, 2280, 1260);
    makeBox(Fld::HCode, this, 1380, 2280, 3675);
    m_supplierLabels.push_back(makeLabel(QStringLiteral("受注者品名ｺｰﾄﾞ"), this, 5100, 2280, 1300));
    makeBox(Fld::MyHCode, this, 6420, 2280, 3675);

    makeLabel(QStringLiteral("品名"), this, 120, 2640, 1200);
    makeBox(Fld::HinmeiA, this, 1380, 2640, 3675);
    makeLabel(QStringLiteral("(漢字)"), this, 5100, 2640, 1200);
    makeBox(Fld::HinmeiK, this, 6420, 2640, 3675);

    makeLabel(QStringLiteral("納期"), this, 120, 3000, 1200);
    makeBox(Fld::Date0, this, 1380, 3000, 1095);
    m_supplierLabels.push_back(makeLabel(QStringLiteral("出荷日"), this, 2640, 3000, 780));
    makeBox(Fld::Date1, this, 3420, 3000, 1095);
    m_supplierLabels.push_back(makeLabel(QStringLiteral("納入(予定)日"), this, 5100, 3000, 1260));
    makeBox(Fld::Date2, this, 6420, 3000, 1095);

    makeLabel(QStringLiteral("注文数量"), this, 120, 3660, 1200);
    makeBox(Fld::AmountOrder, this, 1380, 3660, 1575);
    m_supplierLabels.push_back(makeLabel(QStringLiteral("単価"), this, 6300, 3660, 1000));
    makeBox(Fld::UnitPrice, this, 7380, 3660, 1875);
    m_taxType = new QCheckBox(QStringLiteral("税込み"), this);
    m_taxType->setObjectName(QStringLiteral("chkTaxType"));
    placeTwips(m_taxType, 9300, 3660, 855, 315);
    m_taxType->installEventFilter(this);
    connect(m_taxType, &QCheckBox::clicked, this, [this](bool on) {
        if (!m_syncing)
            m_state.setTaxIncluded(on);
    });

    makeLabel(QStringLiteral("納入指示数量"), this, 120, 4020, 1260);
    makeBox(Fld::AmountIndicate, this, 1380, 4020, 1575);
    makeLabel(QStringLiteral("単位"), this, 3180, 4020, 600);
    makeBox(Fld::Unit, this, 3780, 4020, 555);
    m_supplierLabels.push_back(makeLabel(QStringLiteral("通貨ｺｰﾄﾞ"), this, 6300, 4020, 1000));
    QComboBox *currency = makeCombo(Lst::Currency, "cobCurrency", 7380, 4020, 855, 300);
    currency->setEditable(true);
    currency->setCompleter(nullptr);
    currency->setInsertPolicy(QComboBox::NoInsert);
    currency->setAttribute(Qt::WA_InputMethodEnabled, false);
    currency->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    currency->lineEdit()->installEventFilter(this);
    vbform::installKeyFilter(currency->lineEdit(), [](QChar) { return true; }, false, toCapital);
    connect(currency->lineEdit(), &QLineEdit::textEdited, this, [this, currency](const QString &t) {
        if (!m_syncing)
            m_state.typeCurrency(t, currency->lineEdit()->cursorPosition());
    });
    m_validator->attach(currency, [this](QWidget *) { return m_state.validateCurrency(); });
    QComboBox *names = makeCombo(Lst::CurrencyName, "cobCurrencyName", 8280, 4020, 1515, 300);
    names->setEnabled(false);

    m_supplierLabels.insert(m_supplierLabels.begin() + 3,
                            makeLabel(QStringLiteral("納入数量"), this, 120, 4380, 1200));
    makeBox(Fld::AmountDelivery, this, 1380, 4380, 1575);
    m_supplierLabels.push_back(makeLabel(QStringLiteral("課税区分"), this, 6300, 4380, 1000));
    makeCombo(Lst::Taxation, "cobTaxation", 7380, 4380, 1635, 300);

    m_frame = new QGroupBox(QStringLiteral("入数情報"), this);
    m_frame->setObjectName(QStringLiteral("fraQuantity"));
    placeTwips(m_frame, 120, 4860, 4935, 1455);
    const QString captions[] = {QStringLiteral("単梱包"), QStringLiteral("均等割梱包"), QStringLiteral("個別指定")};
    for (int n = 1; n <= 3; ++n) {
        auto *o = new QRadioButton(captions[n - 1], m_frame);
        o->setObjectName(QStringLiteral("optQuantity%1").arg(n));
        placeTwips(o, 240, 300 + (n - 1) * 360, 1335, 300);
        m_options[size_t(n - 1)] = o;
        connect(o, &QRadioButton::toggled, this, [this, n](bool on) {
            if (on && !m_syncing)
                m_state.choosePackageOption(n);
        });
    }
    makeBox(Fld::Quantity, m_frame, 1680, 660, 1575);
    m_cmdQuantity = new QPushButton(QStringLiteral("個別入力"), m_frame);
    m_cmdQuantity->setObjectName(QStringLiteral("cmdQuantity"));
    placeTwips(m_cmdQuantity, 1680, 1020, 1575, 300);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    placeTwips(m_tabs, 5160, 4860, 5160, 1815);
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

    setTabOrder();
}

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

void frmData::focusControl(const QString &name)
{
    if (auto *w = findChild<QWidget *>(name); w && w->isVisible())
        w->setFocus(Qt::OtherFocusReason);
}

bool frmData::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == box(Fld::AmountDelivery))
            m_state.bChangedAmount = false;
        else if (watched == combo(Lst::Currency) || watched == combo(Lst::Currency)->lineEdit())
            vbform::selectAllText(combo(Lst::Currency)->lineEdit());
    }
    // A locked list or check box keeps its value: keys other than moving on, clicks and the wheel
    // do not reach it.
    auto *w = qobject_cast<QWidget *>(watched);
    if (w && w->property(LockedProperty).toBool()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
            return true;
        case QEvent::KeyPress: {
            const int k = static_cast<QKeyEvent *>(event)->key();
            return k != Qt::Key_Tab && k != Qt::Key_Backtab;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmData::refresh()
{
    m_syncing = true;
    for (int i = 0; i < FieldCount; ++i) {
        const FieldState &s = m_state.field(Fld(i));
        QLineEdit *b = m_boxes[size_t(i)];
        if (b->text() != s.text) {
            b->setText(s.text);
            b->setCursorPosition(0);
        }
        b->setReadOnly(s.locked);
        b->setEnabled(s.enabled);
        setTabStop(b, s.tabStop);
        setBackground(b, s.background);
    }
    for (int i = 0; i < ListCount; ++i) {
        const ListState &s = m_state.list(Lst(i));
        QComboBox *c = m_combos[size_t(i)];
        const QStringList texts = s.texts();
        bool same = c->count() == texts.size();
        for (int k = 0; same && k < c->count(); ++k)
            same = c->itemText(k) == texts[k];
        if (!same) {
            c->clear();
            for (const ListEntry &e : s.entries)
                c->addItem(e.text, e.data);
        }
        if (c->currentIndex() != s.index)
            c->setCurrentIndex(s.index);
        if (Lst(i) != Lst::CurrencyName)
            c->setEnabled(s.enabled);
        c->setProperty(LockedProperty, s.locked);
        if (Lst(i) != Lst::CurrencyName)
            setTabStop(c, s.tabStop);
    }
    QLineEdit *cur = combo(Lst::Currency)->lineEdit();
    if (cur->text() != m_state.currencyText())
        cur->setText(m_state.currencyText());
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
    m_new->setChecked(m_state.isNewRow());
    m_cmdFind->setEnabled(m_state.findEnabled());
    for (QLabel *l : m_supplierLabels) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, palette().color(m_state.supplierLocked() ? QPalette::WindowText
                                                                                   : QPalette::Highlight));
        l->setPalette(p);
    }
    m_syncing = false;
}

}  // namespace Jorv_Input
