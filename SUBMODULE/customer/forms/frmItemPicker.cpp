/*
 * Builds a dialog of rows, each choosing an item from M_ItemDefinition and the part of it to take,
 * as a start position and a length. The constructor creates the controls, loads the same entries
 * into each list and then connects the signals. A new choice runs chooseEntry, which keeps the
 * item's data in txtSelect and proposes a range; leaving a box or closing the dialog corrects the
 * range through ItemPickerRules. SearchField sets a row from code. frmRemarks2 and frmUsed2 only
 * give the number of rows and the captions.
 */
#include "frmItemPicker.h"
#include "FormLayout.h"
#include "ItemPickerRules.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/customer/modErrorHandling.h"
#include "common/VbConv.h"
#include "platform/ui/KeyFilter.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Jorv_Customer {

namespace {
constexpr int ItemNoRole = Qt::UserRole;
constexpr int AttributeRole = Qt::UserRole + 1;
constexpr int LengthRole = Qt::UserRole + 2;

// One label for each row, so the constructor's rows must not exceed five.
const char *const RowLabels[] = {"一行目", "二行目", "三行目", "四行目", "五行目"};
}  // namespace

ItemPicker::ItemPicker(int rows, const QString &caption, const QString &frameCaption, QWidget *parent)
    : QDialog(parent), m_validator(this)
{
    setWindowTitle(caption);
    // A fixed dialog without minimise, maximise or close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    applyFormFont(this);

    fraData = new QGroupBox(frameCaption, this);
    auto *grid = new QGridLayout(fraData);
    grid->addWidget(new QLabel(QStringLiteral("開始位置"), fraData), 0, 2, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("文字数"), fraData), 0, 4, Qt::AlignCenter);
    // Flat storage by row: the texts of row r start at txtSelect[4r], its start and length boxes
    // are txtNum[2r] and txtNum[2r + 1]. Row 2 has texts from 8 on and boxes 4 and 5.
    txtSelect.assign(std::size_t(4 * rows), QString());
    QWidget *previous = nullptr;
    for (int r = 0; r < rows; ++r) {
        grid->addWidget(new QLabel(QString::fromUtf8(RowLabels[r]), fraData), r + 1, 0);
        auto *list = new QComboBox(fraData);
        list->setMinimumContentsLength(24);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        cobData.push_back(list);
        grid->addWidget(list, r + 1, 1);
        for (int k = 0; k < 2; ++k) {
            auto *box = new QLineEdit(fraData);
            box->setMaxLength(k == 0 ? 3 : 2);
            box->setAlignment(Qt::AlignRight);
            box->setAttribute(Qt::WA_InputMethodEnabled, false);
            box->setFixedWidth(twips(this, 495));
            vbform::selectAllOnFocus(box);
            txtNum.push_back(box);
            // k = 0 puts the start box in grid column 2, k = 1 the length box in column 4, under
            // their headings; the words after them take 3 and 5.
            grid->addWidget(box, r + 1, 2 + 2 * k);
            grid->addWidget(new QLabel(k == 0 ? QStringLiteral("文字目 ～") : QStringLiteral("文字"), fraData),
                            r + 1, 3 + 2 * k);
        }
        // Tab order: row by row, the list and its two boxes.
        for (QWidget *w : {static_cast<QWidget *>(list), static_cast<QWidget *>(txtNum[std::size_t(2 * r)]),
                           static_cast<QWidget *>(txtNum[std::size_t(2 * r + 1)])}) {
            if (previous)
                setTabOrder(previous, w);
            previous = w;
        }
    }
    cmdAction = new QPushButton(QStringLiteral("閉じる"), this);
    setTabOrder(previous, cmdAction);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdAction);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraData);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Loading comes before the signals are connected: the first entry added to an empty combo box
    // becomes current and would otherwise run chooseEntry.
    loadItems();

    for (int r = 0; r < rows; ++r) {
        connect(cobData[std::size_t(r)], &QComboBox::currentIndexChanged, this, [this, r] { chooseEntry(r); });
        // Leaving a box corrects its range; the focus always goes.
        m_validator.attach(txtNum[std::size_t(2 * r)], [this, r](QWidget *) { leaveStart(r); return true; });
        m_validator.attach(txtNum[std::size_t(2 * r + 1)], [this, r](QWidget *) { leaveLength(r); return true; });
    }
    for (int r = 0; r < rows; ++r) {
        // Entry 0 is already current after loading, so setCurrentIndex sends no signal; the direct
        // call gives the row its starting state.
        cobData[std::size_t(r)]->setCurrentIndex(0);
        chooseEntry(r);
    }
    connect(cmdAction, &QPushButton::clicked, this, &QDialog::accept);
}

// Entry 0 carries no item data and stands for no choice. The offered items follow from entry 1 in
// ItemNo order, the same in every list. Without a database it raises an error, which leaves the
// constructor too.
void ItemPicker::loadItems()
{
    for (QComboBox *list : cobData)
        list->addItem(QStringLiteral("(指定なし)"));
    const dao::DatabasePtr db = nlCustoms::sharedDatabase();
    if (!db)
        raiseRunTimeError(vberr::ObjectNotSet);
    auto rs = db->openRecordset(QStringLiteral("Select * From M_ItemDefinition Order By ItemNo"),
                                dao::RecordsetType::Snapshot);
    for (; !rs->eof(); rs->moveNext()) {
        const QString itemNo = vb::Text(rs->field(QStringLiteral("ItemNo")));
        if (!ItemPickerRules::offered(itemNo))
            continue;
        const QString text = ItemPickerRules::entryText(itemNo, vb::Text(rs->field(QStringLiteral("ItemName"))));
        const QString attribute = vb::Text(rs->field(QStringLiteral("ItemAttribute")));
        const QString length = vb::Text(rs->field(QStringLiteral("ItemLength")));
        for (QComboBox *list : cobData) {
            list->addItem(text);
            const int at = list->count() - 1;
            list->setItemData(at, itemNo, ItemNoRole);
            list->setItemData(at, attribute, AttributeRole);
            list->setItemData(at, length, LengthRole);
        }
    }
}

QString ItemPicker::startText(int r) const { return txtNum[std::size_t(2 * r)]->text(); }
QString ItemPicker::lengthText(int r) const { return txtNum[std::size_t(2 * r + 1)]->text(); }

// Replaces whatever the row's boxes held. For entry 0, or no entry, the three texts stay empty,
// and proposedRange decides from them what the boxes show and whether they are enabled.
void ItemPicker::chooseEntry(int row)
{
    QComboBox *list = cobData[std::size_t(row)];
    const int entry = list->currentIndex();
    QString &itemNo = txtSelect[std::size_t(4 * row)];
    QString &attribute = txtSelect[std::size_t(4 * row + 1)];
    QString &length = txtSelect[std::size_t(4 * row + 2)];
    itemNo.clear();
    attribute.clear();
    length.clear();
    if (entry > 0) {
        itemNo = list->itemData(entry, ItemNoRole).toString();
        attribute = list->itemData(entry, AttributeRole).toString();
        length = list->itemData(entry, LengthRole).toString();
    }
    const ItemPickerRules::Range range = ItemPickerRules::proposedRange(attribute, length);
    txtNum[std::size_t(2 * row)]->setText(range.start);
    txtNum[std::size_t(2 * row + 1)]->setText(range.length);
    txtNum[std::size_t(2 * row)]->setEnabled(range.enabled);
    txtNum[std::size_t(2 * row + 1)]->setEnabled(range.enabled);
}

void ItemPicker::SearchField(qint32 Index, const QString &FieldName, qint32 Start, qint32 Length)
{
    if (Index < 0 || Index >= rowCount())
        raiseRunTimeError(vberr::SubscriptOutOfRange);
    QComboBox *list = cobData[std::size_t(Index)];
    auto select = [this, list, Index](int entry) {
        // Selecting the entry already shown still sets its defaults again.
        if (list->currentIndex() == entry)
            chooseEntry(Index);
        else
            list->setCurrentIndex(entry);
    };
    // Starting from entry 0 leaves the row without an item when nothing matches FieldName. On a
    // match the entry is selected first, because chooseEntry would overwrite Start and Length.
    // Zero or less keeps the proposal: Start 3 with Length 0 changes the start box alone.
    select(0);
    for (int entry = 1; entry < list->count(); ++entry) {
        if (list->itemData(entry, ItemNoRole).toString() != FieldName)
            continue;
        select(entry);
        if (Start > 0)
            txtNum[std::size_t(2 * Index)]->setText(QString::number(Start));
        if (Length > 0)
            txtNum[std::size_t(2 * Index + 1)]->setText(QString::number(Length));
    }
}

// Both texts go into the rule and both are written back, since it may correct either one.
void ItemPicker::leaveStart(int row)
{
    QLineEdit *start = txtNum[std::size_t(2 * row)];
    QLineEdit *length = txtNum[std::size_t(2 * row + 1)];
    const auto t = ItemPickerRules::leaveStart(itemLength(row), start->text(), length->text());
    start->setText(t.start);
    length->setText(t.length);
}

void ItemPicker::leaveLength(int row)
{
    QLineEdit *start = txtNum[std::size_t(2 * row)];
    QLineEdit *length = txtNum[std::size_t(2 * row + 1)];
    const auto t = ItemPickerRules::leaveLength(itemLength(row), start->text(), length->text());
    start->setText(t.start);
    length->setText(t.length);
}

// accept and reject both end here. The check must run before the dialog closes, as the focus may
// still be in a box whose range was not yet corrected.
void ItemPicker::done(int r)
{
    // Any way of closing leaves the rows as "閉じる" does, the box being left corrected.
    m_validator.checkFocused();
    QDialog::done(r);
}

frmRemarks2::frmRemarks2(QWidget *parent)
    : ItemPicker(5, QStringLiteral("受注者用備考の設定"), QStringLiteral("荷札の受注者用備考欄に印刷する項目"), parent)
{
}

// Four rows make 8 number boxes and 16 texts, against 10 and 20 for the five rows above.
frmUsed2::frmUsed2(QWidget *parent)
    : ItemPicker(4, QStringLiteral("発注者使用欄の設定"), QStringLiteral("納品書の発注者使用欄に印刷する項目"), parent)
{
}

}  // namespace Jorv_Customer
