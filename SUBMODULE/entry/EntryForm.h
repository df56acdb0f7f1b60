#pragma once
// The entry form's state apart from its widgets: every field's text and lock state, the choice
// lists with their item data, the package settings, the caption and the form's flags, with the
// handling each change runs. Writing a field or choosing an entry from code runs that handling at
// once, as the user's typing or click does; the window (frmData) only mirrors this state and hands
// the user's actions to it.
#include "common/Decimal.h"
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class QWidget;

namespace Jorv_Input {

// The data fields, in tab order (the read-only displays first).
enum class Fld {
    IDData, CustomCode, MyCode, MyNameFix,
    OrderNo, PaymentKeyNo, TantoA, TantoK, Kensa, PlaceC, PlaceA, PlaceK, HCode, MyHCode, HinmeiA, HinmeiK,
    Date0, Date1, Date2, AmountOrder, AmountIndicate, AmountDelivery, Unit, UnitPrice, Quantity,
    MyRemarksA, MyRemarksK, MyBar, CustomRemarksA, CustomRemarksK, CustomBar,
    Count
};
constexpr int FieldCount = int(Fld::Count);

enum class Lst { Customer, MyCodes, Currency, CurrencyName, Taxation, Count };
constexpr int ListCount = int(Lst::Count);

// What a field takes and how it is checked when the focus leaves it.
enum class FieldKind { Display, HalfWidth, FullWidth, Date, Quantity, PackageQuantity, UnitPrice, Capitals };
enum class LockGroup { None, Order, Supplier };
enum class InputMethod { Off, Disabled, Hiragana };
enum class Background { Window, ButtonFace, FormFace };

struct FieldDef {
    Fld field;
    const char *name;      // control name
    const char *column;    // column of T_Delivery ("" for none)
    FieldKind kind;
    int maxLength;         // 0: no limit (displays)
    InputMethod ime;
    const char *toolTip;   // "" for none
    LockGroup lock;
    bool rightAligned;
};
const FieldDef &fieldDef(Fld f);

struct FieldState {
    QString text;
    bool locked = false;
    bool enabled = true;
    bool tabStop = true;
    Background background = Background::Window;
};

struct ListEntry {
    QString text;
    qint32 data = 0;
};

struct ListState {
    std::vector<ListEntry> entries;
    int index = -1;
    bool enabled = true;
    bool locked = false;
    bool tabStop = true;
    Background background = Background::Window;
    QStringList texts() const;
};

// Package kinds (QuantityType): the option buttons 1 to 3.
enum PackageKind { OnePackage = 1, EqualPackages = 2, PackageList = 3 };
constexpr int MaxPackages = 100;

class EntryForm : public QObject {
    Q_OBJECT
public:
    explicit EntryForm(QObject *parent = nullptr);

    // The owner of message boxes (the window; none in rule tests).
    void setOwner(QWidget *owner) { m_owner = owner; }
    QWidget *owner() const { return m_owner; }

    // ---- fields ----
    const FieldState &field(Fld f) const { return m_fields[size_t(f)]; }
    QString text(Fld f) const { return field(f).text; }
    // Writes a field's text; its change handling runs when the text changes, as a text box's does.
    void setText(Fld f, const QString &text);

    // ---- lists ----
    const ListState &list(Lst l) const { return m_lists[size_t(l)]; }
    void addEntry(Lst l, const QString &text, qint32 data = 0);
    void removeEntry(Lst l, int index);
    // Chooses an entry (-1: none) and runs the list's choice handling, from the user or from code.
    void choose(Lst l, int index);
    qint32 chosenData(Lst l) const;

    // The currency code box takes typed text: caret is where the typing stands.
    QString currencyText() const { return m_currencyText; }
    int currencySelectionStart() const { return m_currencySelStart; }
    int currencySelectionLength() const { return m_currencySelLength; }
    void typeCurrency(const QString &text, int caret);

    // ---- other controls ----
    bool taxIncluded() const { return m_taxType; }
    bool taxTypeEnabled() const { return m_taxTypeEnabled; }
    void setTaxIncluded(bool on);          // the click handling: marks the form changed

    int packageOption() const { return m_option; }
    void choosePackageOption(int n);       // runs the option handling for every choice
    bool quantityFrameVisible() const { return m_frameVisible; }
    void setQuantityFrameVisible(bool v);
    bool quantityFrameEnabled() const { return m_frameEnabled; }
    bool packageButtonEnabled() const { return m_cmdQuantityEnabled; }

    QString caption() const { return m_caption; }
    void setCaption(const QString &c);

    // The supplier's lock: labels in the highlight colour while free, commands enabled while free.
    bool supplierLocked() const { return m_supplierLocked; }
    void applySupplierLock(bool locked);
    // Locks (false) or frees (true) the order-level fields.
    void enableEditing(bool enable);
    bool isNewRow() const { return m_newRow; }
    void setNewRow(bool on);
    bool findEnabled() const { return m_findEnabled; }
    void setFindEnabled(bool on);

    // ---- flags ----
    bool bChanged = false;
    bool bChangedAmount = false;
    bool bChangedQTY = false;
    bool NotSeek = false;
    qint32 lngResult = 0;
    bool hasChanges() const { return bChanged || bChangedQTY; }
    // The entry run: its row keys ("<IDData>Key"; the caller's own list in an editing run), the
    // position of the row shown (1-based, 0 without a list), the drop-down of "一覧選択" (key and
    // delivery key number) and the navigation buttons.
    struct DropDownEntry { QString key; QString text; };
    QStringList *EntryKeys = nullptr;
    QStringList newRunKeys;
    int EntryPosition = 0;
    std::vector<DropDownEntry> dropDown;
    bool backEnabled = false;
    bool forwardEnabled = false;
    bool listEnabled = false;

    // Runs the check of the field that holds the focus, as a save command does first (the window
    // sets it; without a window there is nothing to check).
    std::function<bool()> checkFocusedField;

    // The orderer entry added for a loaded row whose customer the list does not hold (-1: none).
    int addedOrdererEntry = -1;

    // The stored row as it was loaded or last saved here (storedRowState, EntrySave.h): a save
    // refuses to write over a row that another user changed since. Id 0: no row loaded.
    qint32 loadedRowId = 0;
    QString loadedRowState;

    // Individual package quantities of the row shown, [1] to [100]; the first 0 ends the list.
    std::array<Decimal, MaxPackages + 1> PackageQuantities{};
    void clearPackages();

    // ---- checks as the focus leaves a field; false keeps the focus there ----
    bool validate(Fld f);
    bool validateCurrency();
    // The key filter and mapping of a field (numeric, date, capitals); nullptr when it takes any key.
    static bool keyPasses(Fld f, QChar c);
    static bool hasKeyFilter(Fld f);
    static bool mapsToCapitals(Fld f);

    // ---- form set-up ----
    // The form's load handling: own codes, currencies, tax classes, locks, the empty form.
    void load();
    bool severalOwnCodes() const;
    // Runs the own-code list's choice handling for its current entry (a new row does this).
    void ownCodeChosen();

signals:
    // After every change of the state, once the outermost change is done.
    void changed();
    // The form asks for the focus on a control (by its name).
    void focusRequested(const QString &controlName);

public:
    // Changes made between these two are announced once, at the end.
    void beginChange() { ++m_depth; }
    void endChange();

private:
    void onTextChanged(Fld f);
    void onListChosen(Lst l);
    void myCodeChanged();
    void currencyChosen();
    bool validateQuantity(Fld f);
    bool validateDate(Fld f);
    int message(const QString &text, int style, const QString &title);

    QPointer<QWidget> m_owner;
    std::array<FieldState, FieldCount> m_fields;
    std::array<ListState, ListCount> m_lists;
    QString m_currencyText;
    int m_currencySelStart = 0;
    int m_currencySelLength = 0;
    int m_rememberedCaret = 0;
    bool m_taxType = false;
    bool m_taxTypeEnabled = true;
    int m_option = OnePackage;
    bool m_frameVisible = false;
    bool m_frameEnabled = false;
    bool m_cmdQuantityEnabled = false;
    QString m_caption;
    bool m_supplierLocked = false;
    bool m_newRow = false;
    bool m_findEnabled = false;
    bool m_settingMyCode = false;
    int m_depth = 0;
};

// Holds the change notification of a form until the outermost change is done.
class ChangeScope {
public:
    explicit ChangeScope(EntryForm &f) : m_f(f) { m_f.beginChange(); }
    ~ChangeScope() { m_f.endChange(); }
    ChangeScope(const ChangeScope &) = delete;
    ChangeScope &operator=(const ChangeScope &) = delete;
private:
    EntryForm &m_f;
};

// Empties the data fields for another row (the orderer, own code, mode and commands stay).
void ClearEntryForm(EntryForm &form);

}  // namespace Jorv_Input
