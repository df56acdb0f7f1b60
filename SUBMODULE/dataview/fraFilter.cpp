/*
 * Collects the search conditions for the delivery list in a panel of boxes and hands them on as
 * one filter. Running the search takes a snapshot of the boxes, builds a condition from it and
 * offers that to the owner; the panel gives way to the list only when both steps succeed. Date
 * boxes are checked singly through a validator, while the free condition is limited in length as
 * it is entered. Own-code entries carry name and code in one string, so the painting helpers and
 * the code lookup depend on the same layout.
 */
#include "fraFilter.h"
#include "DeliveryFilter.h"
#include "JetCondition.h"
#include "viewDelivery.h"
#include "platform/ui/FieldValidator.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MsgBox.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QVBoxLayout>

namespace Jorv_DataView {

namespace {

// The free condition's box: an entry that would make its text longer than a condition may be
// (MaxConditionCharacters) is refused at once with a box, before this box lays any of it out.
class ConditionBox : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // Pasted and dropped text both arrive here. The length is tested before the base class inserts
    // anything, so a refused text leaves the box and its selection as they were.
    void insertFromMimeData(const QMimeData *source) override
    {
        if (source && source->hasText() && !fits(source->text().size())) {
            refuseLonger();
            return;
        }
        QPlainTextEdit::insertFromMimeData(source);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Only keys that produce a printable character are measured. Backspace and shortcuts such
        // as Ctrl+C carry a control character or no text and pass through, so a full box can still
        // be shortened or copied from.
        if (!e->text().isEmpty() && e->text().front().isPrint() && !fits(e->text().size())) {
            refuseLonger();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }

private:
    bool fits(qsizetype inserted) const
    {
        const QTextCursor c = textCursor();
        // characterCount includes the closing paragraph mark that every document has, hence the
        // minus one. Selected text is subtracted because the new text replaces it: a count of 101
        // with 10 characters selected keeps 90, so the insertion may add up to the limit less 90.
        const qsizetype kept = document()->characterCount() - 1 - (c.selectionEnd() - c.selectionStart());
        return kept + inserted <= MaxConditionCharacters;
    }
    void refuseLonger()
    {
        vbmsg::Beep();
        vbmsg::MsgBox(freeConditionMessage(ConditionFault::TextTooLong, QString::number(MaxConditionCharacters)),
                      vbmsg::vbExclamation, FreeConditionTitle, this);
    }
};

QLineEdit *plainBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    return box;
}

QComboBox *printedList(QWidget *parent, const char *name)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    return list;
}

// The code of an own-code entry: the text after its first TAB.
QString codeOfEntry(const QString &entry)
{
    // An entry without a TAB has no code and gives an empty string; without that test, mid(0)
    // would return the whole entry as the code.
    const qsizetype tab = entry.indexOf(u'\t');
    return tab < 0 ? QString() : entry.mid(tab + 1);
}

// Builds the layout that codeOfEntry and shownPartOfEntry take apart, so the three must change
// together. A name containing a TAB would break it, as both look for the first one.
QString ownCodeEntry(const QString &name, const QString &code)
{
    // The blanks push the code out of sight; the part after the TAB is the code.
    return name + QString(100, u' ') + u'\t' + code;
}

// What an own-code entry shows: the text before its blanks, as a box of that width showed it.
QString shownPartOfEntry(const QString &entry)
{
    // For "ABC" followed by 100 blanks, a TAB and "12", the TAB is at 103; stepping back over the
    // blanks ends at 3, which leaves "ABC". Without a TAB the whole text is used, less its
    // trailing blanks.
    qsizetype end = entry.indexOf(u'\t');
    if (end < 0)
        end = entry.size();
    while (end > 0 && entry[end - 1] == u' ')
        --end;
    return entry.left(end);
}

// Shortens the text only in the style option used for drawing the drop-down rows. The model keeps
// the full entry, from which onMyCodeChosen later reads the code.
class OwnCodeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = shownPartOfEntry(option->text);
    }
};

class OwnCodeBox : public QComboBox {
public:
    explicit OwnCodeBox(QWidget *parent) : QComboBox(parent) { setItemDelegate(new OwnCodeDelegate(this)); }
protected:
    // The delegate covers only the drop-down rows, so the closed box needs its own painting. This
    // replaces the base painting entirely: frame and arrow first, then the label with the
    // shortened text.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText = shownPartOfEntry(option.currentText);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

}  // namespace

fraFilter::fraFilter(viewDelivery *owner) : QWidget(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("fraFilter"));
    cmdReturn = new QPushButton(QStringLiteral("<  戻る"), this);
    cmdReturn->setObjectName(QStringLiteral("cmdReturn"));
    cmdFind = new QPushButton(QStringLiteral("実行"), this);
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    cmdReset = new QPushButton(QStringLiteral("ﾘｾｯﾄ"), this);
    cmdReset->setObjectName(QStringLiteral("cmdReset"));

    cobDP = printedList(this, "cobDP");
    cobLP = printedList(this, "cobLP");
    lblLabel = new QLabel(QStringLiteral("荷札印刷"), this);
    lblLabel->setObjectName(QStringLiteral("lblLabel"));
    txtOrder = plainBox(this, "txtOrder");
    txtPayment = plainBox(this, "txtPayment");
    txtCode = plainBox(this, "txtCode");
    txtCode2 = plainBox(this, "txtCode2");
    // Boxes 0 and 1 are the two ends of the 納期 range, 2 and 3 those of 出荷日. The same index is used
    // by the object names, the validator and FilterInput::dates.
    for (int i = 0; i < 4; ++i) {
        QLineEdit *box = plainBox(this, "txtDate");
        box->setObjectName(QStringLiteral("txtDate%1").arg(i));
        box->setMaxLength(6);
        // Printable 7-bit characters other than digits are refused; control keys pass.
        vbform::installKeyFilter(box, [](QChar c) { return c.unicode() < 32 || c.unicode() > 126 || vbform::isAsciiDigit(c); });
        txtDate[size_t(i)] = box;
    }
    m_validator = new vbform::FieldValidator(this);
    // Each check captures its box number by value, as the loop variable is gone by the time the
    // validator calls it.
    for (int i = 0; i < 4; ++i)
        m_validator->attach(txtDate[size_t(i)], [this, i](QWidget *) { return validateDateBox(i); });
    txtMyCode = plainBox(this, "txtMyCode");
    cobMyCode = new OwnCodeBox(this);
    cobMyCode->setObjectName(QStringLiteral("cobMyCode"));
    txtAny = new ConditionBox(this);
    txtAny->setObjectName(QStringLiteral("txtAny"));
    txtAny->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Tab moves on to the next control instead of entering a TAB character into the condition.
    txtAny->setTabChangesFocus(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdReturn);
    buttons->addWidget(cmdFind);
    buttons->addWidget(cmdReset);
    buttons->addStretch(1);

    auto *grid = new QGridLayout;
    int row = 0;
    // Adds one line to the grid and advances row, which it holds by reference. Without a tilde the
    // field spans columns 1 to 3, so it is as wide as a from-to pair; b is used only together with
    // a tilde.
    auto addRow = [&](QWidget *label, QWidget *a, QWidget *tilde = nullptr, QWidget *b = nullptr) {
        grid->addWidget(label, row, 0);
        if (tilde) {
            grid->addWidget(a, row, 1);
            grid->addWidget(tilde, row, 2);
            grid->addWidget(b, row, 3);
        } else {
            grid->addWidget(a, row, 1, 1, 3);
        }
        ++row;
    };
    addRow(new QLabel(QStringLiteral("納品書印刷"), this), cobDP);
    addRow(lblLabel, cobLP);
    addRow(new QLabel(QStringLiteral("注文番号"), this), txtOrder);
    addRow(new QLabel(QStringLiteral("納品ｷｰ番号"), this), txtPayment);
    addRow(new QLabel(QStringLiteral("品名ｺｰﾄﾞ"), this), txtCode);
    addRow(new QLabel(QStringLiteral("自社品名ｺｰﾄﾞ"), this), txtCode2);
    addRow(new QLabel(QStringLiteral("納期"), this), txtDate[0], new QLabel(QStringLiteral("～"), this), txtDate[1]);
    addRow(new QLabel(QStringLiteral("出荷日"), this), txtDate[2], new QLabel(QStringLiteral("～"), this), txtDate[3]);
    addRow(new QLabel(QStringLiteral("受注者"), this), txtMyCode, nullptr, nullptr);
    grid->addWidget(cobMyCode, row++, 1, 1, 3);
    // Column 4 holds nothing and takes up the spare width, which keeps the fields to the left.
    grid->setColumnStretch(4, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("任意条件 ："), this));
    layout->addWidget(txtAny, 1);

    connect(cmdReturn, &QPushButton::clicked, this, [this] { m_owner->selectTab(0); });
    connect(cmdFind, &QPushButton::clicked, this, [this] { find(); });
    connect(cmdReset, &QPushButton::clicked, this, &fraFilter::reset);
    // activated reports only choices made by the user, not setCurrentIndex in code, so reset has
    // to call onMyCodeChosen itself.
    connect(cobMyCode, &QComboBox::activated, this, &fraFilter::onMyCodeChosen);

    // The lists must be filled before reset, which selects their entries by index and reads the
    // code out of the first own-code entry.
    fillLists(nullptr);
    reset();
}

// Can be called again with an environment to add the own codes; with null only "すべて" is offered.
// txtMyCode is not touched here, so after a refill it keeps its text until an entry is chosen,
// reset runs or the user types.
void fraFilter::fillLists(nlEnvironment *environment)
{
    // The order is part of the meaning: input passes on the bare index of the chosen entry, and
    // reset selects psAll.
    const QStringList states = {QStringLiteral("すべて"), QStringLiteral("印刷済"), QStringLiteral("未印刷")};
    cobDP->clear();
    cobDP->addItems(states);
    cobLP->clear();
    cobLP->addItems(states);

    cobMyCode->clear();
    cobMyCode->addItem(ownCodeEntry(QStringLiteral("すべて"), QStringLiteral("*")));
    if (!environment)
        return;
    try {
        const Jorv_Environment::MultiCodesPtr codes = environment->MultiCodes();
        // Own codes are listed only when the environment works with several codes, its own company
        // code is "*" and the collection is there and not empty.
        if (environment->MultiCode() && environment->MyCompanyCode() == QStringLiteral("*") && codes
            && codes->Count() > 0) {
            for (const Jorv_Environment::CodesPtr &c : *codes)
                cobMyCode->addItem(ownCodeEntry(c->mName, c->mCode));
        }
    } catch (const NlError &) {
        // Without readable own codes the list offers "すべて" alone.
    }
}

void fraFilter::reset()
{
    cobDP->setCurrentIndex(psAll);
    cobLP->setCurrentIndex(psAll);
    txtOrder->clear();
    txtPayment->clear();
    txtCode->clear();
    txtCode2->clear();
    for (QLineEdit *box : txtDate)
        box->clear();
    txtAny->clear();
    cobMyCode->setCurrentIndex(0);
    onMyCodeChosen(0);
}

// Copies the code of the chosen entry over whatever was typed in txtMyCode; "すべて" puts "*" there.
// The filter reads the text box and not the list, so a code typed by hand counts as well. A
// negative index means no entry and changes nothing.
void fraFilter::onMyCodeChosen(int index)
{
    if (index >= 0)
        txtMyCode->setText(codeOfEntry(cobMyCode->itemText(index)));
}

// Only greys out the label choice. Its index is not reset, and input still reads it while it is
// disabled.
void fraFilter::setLabelEnabled(bool on)
{
    cobLP->setEnabled(on);
    lblLabel->setEnabled(on);
}

// Takes the texts exactly as they stand, without trimming or checking; interpreting them is left
// to buildFilter.
FilterInput fraFilter::input() const
{
    FilterInput in;
    in.deliveryPrinted = cobDP->currentIndex();
    in.labelPrinted = cobLP->currentIndex();
    in.order = txtOrder->text();
    in.payment = txtPayment->text();
    in.code = txtCode->text();
    in.code2 = txtCode2->text();
    for (size_t i = 0; i < 4; ++i)
        in.dates[i] = txtDate[i]->text();
    in.myCode = txtMyCode->text();
    in.freeCondition = txtAny->toPlainText();
    return in;
}

bool fraFilter::find()
{
    SqlCondition condition;
    try {
        // Building comes before anything is applied, so a condition that cannot be built throws
        // here and the current list stays as it is. The cursor then goes to the free condition for
        // a correction.
        condition = buildFilter(input(), m_owner->database().get());
    } catch (const NlError &e) {
        vbmsg::Beep();
        vbmsg::showError(e, vbmsg::vbExclamation, FreeConditionTitle, this);
        txtAny->setFocus();
        return false;
    }
    if (!m_owner->tryFilter(condition))
        return false;   // the error has been shown; the panel stays for a correction
    m_owner->selectTab(0);
    return true;
}

// Passes all four texts together with the number of the box, so the check has the other boxes at
// hand when it judges this one. Returns false after a beep and a message when the entry is not
// accepted.
bool fraFilter::validateDateBox(int index)
{
    std::array<QString, 4> boxes;
    for (size_t i = 0; i < 4; ++i)
        boxes[i] = txtDate[i]->text();
    const DateCheck result = checkDateBox(boxes, index);
    if (result == DateCheck::Accepted)
        return true;
    vbmsg::Beep();
    vbmsg::MsgBox(dateCheckMessage(result), vbmsg::vbExclamation, DateCheckTitle, this);
    return false;
}

}  // namespace Jorv_DataView
