/*
 * Holds the state of the delivery entry form and applies the rules by which its parts affect each
 * other. setText and choose store the new value and pass it to onTextChanged or onListChosen,
 * which set the change flags and update what depends on it, such as the own company's name or the
 * currency name. Change scopes nest, and changed() is sent when the outermost one ends, so a chain
 * of updates is reported once. The validate methods adjust or refuse what was typed. load fills
 * the lists, which the choices and the currency search rely on.
 */
#include "EntryForm.h"

#include "EntryLibrary.h"
#include "modDataInput.h"

#include "SUBMODULE/environment/nlEnvironment.h"
#include "common/SjisText.h"
#include "platform/ui/MsgBox.h"

namespace Jorv_Input {

namespace {

constexpr const char *QtyTip = "入力可能範囲 ： 0.001 ～ 999999999.999";

const std::array<FieldDef, FieldCount> &fieldDefs()
{
    using K = FieldKind;
    using I = InputMethod;
    using L = LockGroup;
    // fieldDef uses the Fld value as the index, so the rows have to stand in the order of the
    // enum. The lengths count the decimal point: 13 fits 999999999.999 and 17 fits
    // 99999999999.99999.
    static const std::array<FieldDef, FieldCount> table = {{
        {Fld::IDData, "txtIDData", "IDData", K::Display, 0, I::Disabled, "", L::None, false},
        {Fld::CustomCode, "txtCustomCode", "F00004", K::Display, 0, I::Disabled, "得意先統一企業ｺｰﾄﾞ", L::None, false},
        {Fld::MyCode, "txtMyCode", "F00005", K::Display, 0, I::Disabled, "", L::None, false},
        {Fld::MyNameFix, "txtMyNameFix", "", K::Display, 0, I::Disabled, "", L::None, false},
        {Fld::OrderNo, "txtOrderNo", "F00007", K::HalfWidth, 23, I::Off, "", L::Order, false},
        {Fld::PaymentKeyNo, "txtPaymentKeyNo", "F00159", K::HalfWidth, 23, I::Off, "", L::Order, false},
        {Fld::TantoA, "txtTantoA", "F00018", K::HalfWidth, 7, I::Off, "購買担当 (半角： 7 文字)", L::Order, false},
        {Fld::TantoK, "txtTantoK", "F00260", K::FullWidth, 7, I::Hiragana, "購買担当 (漢字： 7 文字)", L::Order, false},
        {Fld::Kensa, "txtKensa", "F00029", K::HalfWidth, 3, I::Disabled, "", L::Order, false},
        {Fld::PlaceC, "txtPlaceC", "F00028", K::HalfWidth, 8, I::Off, "受渡場所ｺｰﾄﾞ (半角： 8 文字)", L::Order, false},
        {Fld::PlaceA, "txtPlaceA", "F00160", K::HalfWidth, 20, I::Off, "受渡場所名 (半角： 20 文字)", L::Order, false},
        {Fld::PlaceK, "txtPlaceK", "F00274", K::FullWidth, 20, I::Hiragana, "受渡場所名 (全角： 20 文字)", L::Order, false},
        {Fld::HCode, "txtHCode", "F00024", K::HalfWidth, 25, I::Off, "発注者品名ｺｰﾄﾞ (半角： 25 文字)", L::Order, false},
        {Fld::MyHCode, "txtMyHCode", "F00023", K::HalfWidth, 25, I::Off, "受注者品名ｺｰﾄﾞ (半角： 25 文字)", L::Supplier, false},
        {Fld::HinmeiA, "txtHinmeiA", "F00022", K::HalfWidth, 30, I::Off, "品名 (半角： 30 文字)", L::Order, false},
        {Fld::HinmeiK, "txtHinmeiK", "F00262", K::FullWidth, 30, I::Hiragana, "品名 (全角： 30 文字)", L::Order, false},
        {Fld::Date0, "txtDate0", "F00031", K::Date, 8, I::Disabled, "", L::Order, false},
        {Fld::Date1, "txtDate1", "F00039", K::Date, 8, I::Disabled, "", L::Supplier, false},
        {Fld::Date2, "txtDate2", "F00040", K::Date, 8, I::Disabled, "", L::Supplier, false},
        {Fld::AmountOrder, "txtAmountOrder", "F00015", K::Quantity, 13, I::Disabled, QtyTip, L::Order, true},
        {Fld::AmountIndicate, "txtAmountIndicate", "F00032", K::Quantity, 13, I::Disabled, QtyTip, L::Order, true},
        {Fld::AmountDelivery, "txtAmountDelivery", "F00036", K::Quantity, 13, I::Disabled, QtyTip, L::Supplier, true},
        {Fld::Unit, "txtUnit", "F00012", K::Capitals, 3, I::Disabled, "", L::Order, false},
        {Fld::UnitPrice, "txtUnitPrice", "F00013", K::UnitPrice, 17, I::Disabled, "入力可能範囲 ： 0 ～ 99999999999.99999", L::Supplier, true},
        {Fld::Quantity, "txtQuantity", "Quantity", K::PackageQuantity, 13, I::Disabled, QtyTip, L::None, true},
        {Fld::MyRemarksA, "txtMyRemarksA", "F00164", K::HalfWidth, 25, I::Off, "", L::None, false},
        {Fld::MyRemarksK, "txtMyRemarksK", "F00276", K::FullWidth, 25, I::Hiragana, "", L::None, false},
        {Fld::MyBar, "txtMyBar", "F00163", K::HalfWidth, 23, I::Off, "", L::None, false},
        {Fld::CustomRemarksA, "txtCustomRemarksA", "F00162", K::HalfWidth, 50, I::Off, "", L::Order, false},
        {Fld::CustomRemarksK, "txtCustomRemarksK", "F00275", K::FullWidth, 50, I::Hiragana, "", L::Order, false},
        {Fld::CustomBar, "txtCustomBar", "F00161", K::HalfWidth, 23, I::Off, "", L::Order, false},
    }};
    return table;
}

// The order-level text boxes in the order EnableEditing treats them.
const std::array<Fld, 18> &orderLevelFields()
{
    // These are the same fields that the table marks LockGroup::Order, but enableEditing reads
    // this list, so the two have to be changed together.
    static const std::array<Fld, 18> list = {
        Fld::OrderNo, Fld::PaymentKeyNo, Fld::PlaceC, Fld::PlaceA, Fld::PlaceK, Fld::TantoA, Fld::TantoK,
        Fld::HCode, Fld::HinmeiA, Fld::HinmeiK, Fld::Date0, Fld::AmountOrder, Fld::AmountIndicate,
        Fld::CustomRemarksA, Fld::CustomRemarksK, Fld::CustomBar, Fld::Kensa, Fld::Unit};
    return list;
}

constexpr int vbExclamationOk = vbmsg::vbOKOnly | vbmsg::vbExclamation;

}  // namespace

const FieldDef &fieldDef(Fld f)
{
    return fieldDefs()[size_t(f)];
}

QStringList ListState::texts() const
{
    // The order of the entries is kept, so a position found in this copy is valid for entries too.
    QStringList t;
    for (const ListEntry &e : entries)
        t << e.text;
    return t;
}

EntryForm::EntryForm(QObject *parent) : QObject(parent)
{
    for (int i = 0; i < FieldCount; ++i) {
        const FieldDef &s = fieldDefs()[size_t(i)];
        // Display fields belong to no lock group and are not among the order-level fields, so
        // neither applySupplierLock nor enableEditing unlocks them.
        if (s.kind == FieldKind::Display) {
            m_fields[size_t(i)].locked = true;
            m_fields[size_t(i)].tabStop = false;
            m_fields[size_t(i)].background = Background::ButtonFace;
        }
    }
    // The quantity per package opens only with the equal-packages option, in choosePackageOption.
    // The currency name follows the currency code, so its list is closed to the user.
    m_fields[size_t(Fld::Quantity)].enabled = false;
    ListState &names = m_lists[size_t(Lst::CurrencyName)];
    names.enabled = false;
    names.tabStop = false;
}

void EntryForm::endChange()
{
    // Counts the nested scopes down. ClearEntryForm makes over twenty setText calls, each with a
    // scope of its own, yet its outer scope holds changed() back until all are done.
    if (--m_depth == 0)
        emit changed();
}

int EntryForm::message(const QString &text, int style, const QString &title)
{
    return vbmsg::MsgBox(text, style, title, m_owner);
}

// ---- fields ------------------------------------------------------------------------------------

void EntryForm::setText(Fld f, const QString &text)
{
    ChangeScope scope(*this);
    FieldState &s = m_fields[size_t(f)];
    // Writing the same text again is no edit: no flag is set and nothing that depends on the field
    // is updated.
    if (s.text == text)
        return;
    // The text is stored first because onTextChanged reads it back through text(f).
    s.text = text;
    onTextChanged(f);
}

void EntryForm::onTextChanged(Fld f)
{
    // The id, the customer code and the own name do not count as edits here. The package quantity
    // has a flag of its own, so bChangedQTY can be set while bChanged is not. bChangedAmount tells
    // validateQuantity that the package settings have to follow the delivered quantity.
    switch (f) {
    case Fld::IDData:
    case Fld::CustomCode:
    case Fld::MyNameFix:
        return;
    case Fld::MyCode:
        myCodeChanged();
        return;
    case Fld::Quantity:
        bChangedQTY = true;
        return;
    case Fld::AmountDelivery:
        bChanged = true;
        bChangedAmount = true;
        // The package frame is usable only while the delivered quantity reads as something other
        // than zero.
        m_frameEnabled = !leadingNumber(text(f)).isZero();
        return;
    default:
        bChanged = true;
        return;
    }
}

bool EntryForm::severalOwnCodes() const
{
    const auto env = EntryEnvironment();
    if (!env)
        return false;
    const auto codes = env->MultiCodes();
    // Needs the MultiCode setting, the company code "*" and at least one listed code. A true
    // result also tells callers that MultiCodes() is not null, which load and myCodeChanged rely
    // on.
    return env->MultiCode() && env->MyCompanyCode() == QLatin1String("*") && codes && codes->Count() > 0;
}

void EntryForm::myCodeChanged()
{
    // While this is set, a choice in MyCodes does not write MyCode back, which would start this
    // method again and count as an edit.
    m_settingMyCode = true;
    const auto env = EntryEnvironment();
    QString name;
    if (env) {
        if (severalOwnCodes())
            name = env->MultiCodes()->Search(text(Fld::MyCode));
        // A code for which the search gives no name falls back to the company's own name.
        if (name.isEmpty())
            name = env->MyCompanyName();
    }
    setText(Fld::MyNameFix, name);
    const ListState &codes = list(Lst::MyCodes);
    if (!codes.entries.empty()) {
        // The first entry stays chosen if no entry begins with the name; otherwise the first one
        // that does wins.
        choose(Lst::MyCodes, 0);
        for (size_t i = 0; i < codes.entries.size(); ++i) {
            if (codes.entries[i].text.startsWith(name)) {
                choose(Lst::MyCodes, int(i));
                break;
            }
        }
    }
    m_settingMyCode = false;
}

// ---- lists -------------------------------------------------------------------------------------

void EntryForm::addEntry(Lst l, const QString &text, qint32 data)
{
    ChangeScope scope(*this);
    m_lists[size_t(l)].entries.push_back({text, data});
}

void EntryForm::removeEntry(Lst l, int index)
{
    ChangeScope scope(*this);
    ListState &s = m_lists[size_t(l)];
    if (index < 0 || index >= int(s.entries.size()))
        return;
    s.entries.erase(s.entries.begin() + index);
    // The choice stays on the same entry: with entry 5 chosen, removing entry 3 moves the index to
    // 4. Removing the chosen entry leaves none chosen, and as onListChosen is not run, the texts
    // and flags stay as they are.
    if (s.index == index)
        s.index = -1;
    else if (s.index > index)
        --s.index;
}

qint32 EntryForm::chosenData(Lst l) const
{
    const ListState &s = list(l);
    // 0 stands for no choice, but addEntry does not keep an entry from carrying 0, so
    // chooseOrderer looks at the index first.
    return s.index >= 0 ? s.entries[size_t(s.index)].data : 0;
}

void EntryForm::choose(Lst l, int index)
{
    ChangeScope scope(*this);
    ListState &s = m_lists[size_t(l)];
    // An index outside the list counts as no choice. Unlike setText, this goes on even if nothing
    // changes, so choosing the same entry again applies its effects again.
    s.index = (index >= 0 && index < int(s.entries.size())) ? index : -1;
    onListChosen(l);
}

void EntryForm::onListChosen(Lst l)
{
    const ListState &s = list(l);
    switch (l) {
    case Lst::Customer:
        bChanged = true;
        if (s.index >= 0)
            setText(Fld::CustomCode, ordererKeyOf(s.entries[size_t(s.index)].text));
        return;
    case Lst::MyCodes:
        // myCodeChanged is moving the choice to match a code that is already set, so nothing is
        // written back.
        if (m_settingMyCode)
            return;
        bChanged = true;
        if (s.index >= 0)
            setText(Fld::MyCode, ownCodeKeyOf(s.entries[size_t(s.index)].text));
        return;
    case Lst::Currency:
        if (s.index >= 0) {
            // The chosen code becomes the text, with all of it selected. With no choice the text
            // stays, and typeCurrency decides what it shows.
            m_currencyText = s.entries[size_t(s.index)].text;
            m_currencySelStart = 0;
            m_currencySelLength = int(m_currencyText.size());
        }
        currencyChosen();
        return;
    case Lst::CurrencyName:
        return;
    case Lst::Taxation:
        bChanged = true;
        return;
    case Lst::Count:
        return;
    }
}

// Applies the effects of the current own code once more without moving the choice.
void EntryForm::ownCodeChosen()
{
    ChangeScope scope(*this);
    onListChosen(Lst::MyCodes);
}

void EntryForm::currencyChosen()
{
    bChanged = true;
    const ListState &codes = list(Lst::Currency);
    const int names = int(list(Lst::CurrencyName).entries.size());
    // load gives the names the same order as the codes plus one more at the end, so both lists
    // share the index and the extra name serves codes that are not listed. With 10 codes, no
    // choice leads to name 10.
    choose(Lst::CurrencyName, codes.index >= 0 ? codes.index : names - 1);
}

// Completes a typed currency code from the list. Only the part before the caret is searched,
// ignoring case, and the first code that begins with it wins. If "us" is typed and USD is that
// code, the text becomes USD with one character selected from position 2, so the next key replaces
// the added D. An empty part matches the first entry.
void EntryForm::typeCurrency(const QString &typedText, int caret)
{
    ChangeScope scope(*this);
    bChanged = true;
    m_currencyText = typedText;
    ListState &codes = m_lists[size_t(Lst::Currency)];
    if (NotSeek) {
        // A stored code written back as it is: the list keeps no entry unless the code is one.
        codes.index = int(codes.texts().indexOf(typedText));
        m_currencySelStart = int(typedText.size());
        m_currencySelLength = 0;
        return;
    }
    // A remembered caret takes precedence over the one passed in and is used once, as it is reset
    // at the end of the search.
    if (m_rememberedCaret != 0)
        caret = m_rememberedCaret;
    // left and the selection length below need a caret within the text.
    caret = qBound(0, caret, int(typedText.size()));
    const QString typed = typedText.left(caret);
    int found = -1;
    for (size_t i = 0; i < codes.entries.size(); ++i) {
        if (codes.entries[i].text.startsWith(typed, Qt::CaseInsensitive)) {
            found = int(i);
            break;
        }
    }
    // A hit makes choose replace the text with the full code and select all of it, so the caret
    // and selection have to be set after this call.
    choose(Lst::Currency, found);
    if (found < 0) {
        // No code begins with what was typed: the typed part stays as the text, named "その他".
        m_currencyText = typed;
        choose(Lst::CurrencyName, int(list(Lst::CurrencyName).entries.size()) - 1);
    }
    m_currencySelStart = caret;
    m_currencySelLength = int(m_currencyText.size()) - caret;
    m_rememberedCaret = 0;
}

// ---- other controls ----------------------------------------------------------------------------

void EntryForm::setTaxIncluded(bool on)
{
    ChangeScope scope(*this);
    m_taxType = on;
    // The flag is set even when the value stays the same, so code that shows a stored row has to
    // reset it afterwards.
    bChanged = true;
}

void EntryForm::clearPackages()
{
    PackageQuantities.fill(Decimal());
}

void EntryForm::choosePackageOption(int n)
{
    ChangeScope scope(*this);
    // Any number other than the two named options falls back to one package.
    m_option = (n == EqualPackages || n == PackageList) ? n : OnePackage;
    m_fields[size_t(Fld::Quantity)].enabled = m_option == EqualPackages;
    m_cmdQuantityEnabled = m_option == PackageList;
    // The stored packages are dropped on every call, even if the option stays the same. The text
    // of Quantity is left alone, so callers write it themselves.
    clearPackages();
    if (m_option == PackageList)
        PackageQuantities[1] = leadingNumber(text(Fld::AmountDelivery)).roundedEven(4);
    bChangedQTY = true;
}

void EntryForm::setQuantityFrameVisible(bool v)
{
    ChangeScope scope(*this);
    m_frameVisible = v;
}

void EntryForm::setCaption(const QString &c)
{
    ChangeScope scope(*this);
    m_caption = c;
}

void EntryForm::applySupplierLock(bool locked)
{
    ChangeScope scope(*this);
    m_supplierLocked = locked;
    for (const FieldDef &s : fieldDefs()) {
        // The lock column of the table picks the text boxes, so a new supplier field needs no
        // change here.
        if (s.lock != LockGroup::Supplier)
            continue;
        FieldState &f = m_fields[size_t(s.field)];
        f.locked = locked;
        f.tabStop = !locked;
        f.background = locked ? Background::ButtonFace : Background::Window;
    }
    // Lists have no row in the table, so the two that belong to the supplier are named here.
    for (Lst l : {Lst::Currency, Lst::Taxation}) {
        ListState &s = m_lists[size_t(l)];
        s.locked = locked;
        s.tabStop = !locked;
        s.background = locked ? Background::ButtonFace : Background::Window;
    }
    m_taxTypeEnabled = !locked;
}

// Opens or closes the orderer, the own code and the order-level boxes. None of these is in the
// supplier group, so this and applySupplierLock can run in either order.
void EntryForm::enableEditing(bool enable)
{
    ChangeScope scope(*this);
    for (Lst l : {Lst::Customer, Lst::MyCodes}) {
        m_lists[size_t(l)].locked = !enable;
        m_lists[size_t(l)].tabStop = enable;
    }
    for (Fld f : orderLevelFields()) {
        m_fields[size_t(f)].locked = !enable;
        m_fields[size_t(f)].tabStop = enable;
        // MyBar is in no lock group and neither locking method recolours it, so its background
        // serves as the look of an open box.
        m_fields[size_t(f)].background = enable ? field(Fld::MyBar).background : Background::FormFace;
    }
}

void EntryForm::setNewRow(bool on)
{
    ChangeScope scope(*this);
    m_newRow = on;
}

void EntryForm::setFindEnabled(bool on)
{
    ChangeScope scope(*this);
    m_findEnabled = on;
}

// ---- key filters -------------------------------------------------------------------------------

bool EntryForm::hasKeyFilter(Fld f)
{
    // These are the kinds that keyPasses filters; a kind added to one method has to be added to
    // the other.
    const FieldKind k = fieldDef(f).kind;
    return k == FieldKind::Date || k == FieldKind::Quantity || k == FieldKind::PackageQuantity
           || k == FieldKind::UnitPrice;
}

bool EntryForm::keyPasses(Fld f, QChar c)
{
    switch (fieldDef(f).kind) {
    case FieldKind::Date:
        return dateKeyPasses(c);
    case FieldKind::Quantity:
    case FieldKind::PackageQuantity:
    case FieldKind::UnitPrice:
        return numericKeyPasses(c);
    default:
        return true;
    }
}

bool EntryForm::mapsToCapitals(Fld f)
{
    return fieldDef(f).kind == FieldKind::Capitals;
}

// ---- checks ------------------------------------------------------------------------------------

bool EntryForm::validate(Fld f)
{
    // Returns false when the text is refused, after a message. The width checks write their text
    // back even then, whereas a refused date or price stays as typed. Quantities are adjusted and
    // not refused.
    ChangeScope scope(*this);
    const FieldDef &s = fieldDef(f);
    switch (s.kind) {
    case FieldKind::Display:
        return true;
    case FieldKind::HalfWidth:
    case FieldKind::Capitals:
    case FieldKind::FullWidth: {
        const WidthResult r = s.kind == FieldKind::FullWidth                 ? checkFullWidth(text(f), s.maxLength)
                              : (f == Fld::OrderNo || f == Fld::PaymentKeyNo) ? checkKeyItem(text(f), s.maxLength)
                                                                              : checkHalfWidth(text(f), s.maxLength);
        setText(f, r.text);
        if (!r.ok)
            message(r.message, vbExclamationOk, r.title);
        return r.ok;
    }
    case FieldKind::Date:
        return validateDate(f);
    case FieldKind::Quantity:
        return validateQuantity(f);
    case FieldKind::PackageQuantity: {
        const PackageQuantityResult r = normalisePackageQuantity(text(f), text(Fld::AmountDelivery));
        setText(f, r.text);
        // A package quantity that amounts to the whole delivery ends the equal-packages option.
        if (r.wholeDelivery)
            choosePackageOption(OnePackage);
        return true;
    }
    case FieldKind::UnitPrice: {
        // The rule for the price depends on the currency, which is why validateCurrency checks the
        // price again for JPY.
        const UnitPriceResult r = checkUnitPrice(text(f), isYen(m_currencyText));
        if (!r.ok) {
            message(r.message, vbExclamationOk, r.title);
            return false;
        }
        setText(f, r.text);
        return true;
    }
    }
    return true;
}

bool EntryForm::validateQuantity(Fld f)
{
    // Without an edit the text stays exactly as it was, not even reformatted.
    if (!bChanged)
        return true;
    const QuantityResult r = normaliseQuantity(text(f));
    if (r.clamped)
        vbmsg::Beep();
    setText(f, r.text);
    if (f == Fld::AmountDelivery && bChangedAmount) {
        // The package settings follow the new delivered quantity.
        if (m_option == OnePackage) {
            setText(Fld::Quantity, text(f));
        } else if (m_option == EqualPackages) {
            const Decimal q = leadingNumber(text(Fld::Quantity));
            // With 30 per package, a delivery of 100 keeps the setting, while one of 30 or 20 fits
            // into a single package and switches to that.
            if (q.isZero() || q >= r.value) {
                setText(Fld::Quantity, text(f));
                choosePackageOption(OnePackage);
            }
        } else {
            // The list was made up for the earlier amount, so it gives way to one package with the
            // new one.
            setText(Fld::Quantity, text(f));
            choosePackageOption(OnePackage);
        }
        // Without this, a later check would reset the package list again although the delivered
        // quantity had not changed since.
        bChangedAmount = false;
    }
    return true;
}

bool EntryForm::validateDate(Fld f)
{
    const DateResult r = checkDate(text(f));
    if (!r.ok) {
        message(r.message, vbExclamationOk, dateCheckTitle());
        return false;
    }
    // An empty date passes and is not compared with the other one.
    if (r.text.isEmpty())
        return true;
    setText(f, r.text);
    if (f == Fld::Date0)
        return true;
    // Date1 is the shipment and Date2 the delivery. They are checked as a pair, whichever of them
    // was entered.
    const Fld other = f == Fld::Date1 ? Fld::Date2 : Fld::Date1;
    if (text(other).isEmpty())
        return true;
    // The other date passed its own check, so it holds eight digits; anything else is not compared.
    const QDate otherDate = readEightDigits(text(other));
    if (!otherDate.isValid())
        return true;
    const QDate shipment = f == Fld::Date1 ? r.date : otherDate;
    const QDate delivery = f == Fld::Date1 ? otherDate : r.date;
    if (shipment > delivery) {
        message(dateConflictMessage(), vbExclamationOk, dateCheckTitle());
        // The date just entered wins: a shipment on the 10th against a delivery on the 8th moves
        // the delivery to the 10th. That settles the conflict, so the check still passes.
        setText(other, r.text);
    }
    return true;
}

bool EntryForm::validateCurrency()
{
    ChangeScope scope(*this);
    const QString trimmed = m_currencyText.trimmed();
    if (trimmed.isEmpty()) {
        // A blank code becomes the first listed one, and the price test below then works with that
        // code.
        choose(Lst::Currency, 0);
    } else if (sjis::byteLength(trimmed) > 3) {
        // The limit counts Shift-JIS bytes, so two full-width letters take 4 and are refused
        // although they are only two characters.
        message(QStringLiteral("通貨 ｺｰﾄﾞ には、半角 3 文字まで入力可能です"), vbExclamationOk,
                QStringLiteral("通貨ｺｰﾄﾞ ﾁｪｯｸ..."));
        emit focusRequested(QStringLiteral("cobCurrency"));
        return false;
    } else if (!hasShiftJisCodes(trimmed)) {
        // It would be stored and exported as "?": refused as a half-width field refuses it.
        const WidthResult r = halfWidthRefusal(m_currencyText, 3);
        message(r.message, vbExclamationOk, r.title);
        emit focusRequested(QStringLiteral("cobCurrency"));
        return false;
    }
    // A price accepted under another currency may not suit yen, so it is checked again. validate
    // shows its own message first, and the one here then explains that the price has to be changed
    // before the currency.
    if (m_currencyText == QLatin1String("JPY") && !validate(Fld::UnitPrice)) {
        message(QStringLiteral("通貨を「日本円」に変更する場合は、\r\n単価を変更してから、通貨ｺｰﾄﾞを指定してください"),
                vbmsg::vbOKOnly | vbmsg::vbInformation, QStringLiteral("通貨ｺｰﾄﾞ & 単価 ﾁｪｯｸ..."));
        return false;
    }
    return true;
}

// ---- form load ---------------------------------------------------------------------------------

void EntryForm::load()
{
    // Entries are appended and nothing is emptied first, so a second call would double the lists.
    ChangeScope scope(*this);
    const auto env = EntryEnvironment();
    const QString companyName = env ? env->MyCompanyName() : QString();
    const QString companyCode = env ? env->MyCompanyCode() : QString();
    ListState &own = m_lists[size_t(Lst::MyCodes)];
    addEntry(Lst::MyCodes, ownCodeEntryText(companyName, companyCode));
    if (severalOwnCodes()) {
        const auto codes = env->MultiCodes();
        // The items of MultiCodes count from 1 up to and including Count().
        for (int i = 1; i <= codes->Count(); ++i) {
            const auto c = codes->Item(i);
            addEntry(Lst::MyCodes, ownCodeEntryText(c->mName, c->mCode));
        }
    } else {
        // With a single own code there is nothing to choose from.
        own.enabled = false;
    }
    // The list has to be filled before this, because choose turns an index beyond the entries into
    // no choice.
    choose(Lst::MyCodes, 0);
    setQuantityFrameVisible(env && env->LabelPrint());
    for (const CurrencyEntry &c : currencyTable()) {
        addEntry(Lst::Currency, c.code);
        addEntry(Lst::CurrencyName, c.name);
    }
    // This name has to come last, after one name per code: currencyChosen and typeCurrency take
    // the last entry for a code that is not listed.
    addEntry(Lst::CurrencyName, otherCurrencyName());
    choose(Lst::Currency, 0);
    for (const QString &t : taxClasses())
        addEntry(Lst::Taxation, t);
    choose(Lst::Taxation, 0);
    enableEditing(false);
    lngResult = 7;
    ClearEntryForm(*this);
}

// ---- emptying ----------------------------------------------------------------------------------

void ClearEntryForm(EntryForm &form)
{
    ChangeScope scope(form);
    // The focus request goes out at once, while changed() waits for the end of the outermost
    // scope.
    emit form.focusRequested(QStringLiteral("cobCustomer"));
    for (Fld f : {Fld::IDData, Fld::OrderNo, Fld::PaymentKeyNo, Fld::TantoA, Fld::TantoK, Fld::PlaceC, Fld::PlaceA,
                  Fld::PlaceK, Fld::Kensa, Fld::HCode, Fld::MyHCode, Fld::HinmeiA, Fld::HinmeiK, Fld::Date0,
                  Fld::Date1, Fld::Date2})
        form.setText(f, QString());
    for (Fld f : {Fld::AmountOrder, Fld::AmountIndicate, Fld::AmountDelivery})
        form.setText(f, QStringLiteral("0"));
    form.setText(Fld::Unit, QString());
    form.setText(Fld::UnitPrice, QStringLiteral("0"));
    form.setTaxIncluded(false);
    form.choose(Lst::Taxation, 0);
    // Choosing entry 0 also resets the currency text and name through onListChosen; choosing none
    // would leave the old text.
    form.choose(Lst::Currency, 0);
    for (Fld f : {Fld::CustomRemarksA, Fld::CustomRemarksK, Fld::MyRemarksA, Fld::MyRemarksK, Fld::CustomBar,
                  Fld::MyBar})
        form.setText(f, QString());
    form.choosePackageOption(OnePackage);
    // choosePackageOption does not touch this text, so it is reset separately.
    form.setText(Fld::Quantity, QStringLiteral("0"));
    form.setCaption(QStringLiteral("[手入力]"));
}

}  // namespace Jorv_Input
