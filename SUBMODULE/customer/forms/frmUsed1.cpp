/*
 * Edits a short fixed wording in a box without scroll bars and refuses typing beyond
 * WordMaxLength. Each text change runs keepWithinLimit, which measures the CR LF form given by
 * wordText and then either records it in m_accepted or puts the recorded text back. m_limiting is
 * set while the code itself replaces the text, so that this change does not start the check again.
 */
#include "frmUsed1.h"
#include "FormLayout.h"
#include "ItemPickerRules.h"
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

namespace Jorv_Customer {

frmUsed1::frmUsed1(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("固定文言 - 納品書 発注者使用欄"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    applyFormFont(this);

    txtWord = new QPlainTextEdit(this);
    txtWord->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtWord->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtWord->setTabChangesFocus(true);
    txtWord->setFixedSize(twips(this, 4800), twips(this, 1600));
    cmdAction = new QPushButton(QStringLiteral("閉じる"), this);
    setTabOrder(txtWord, cmdAction);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdAction);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtWord);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(txtWord, &QPlainTextEdit::textChanged, this, &frmUsed1::keepWithinLimit);
    connect(cmdAction, &QPushButton::clicked, this, &QDialog::accept);
}

QString frmUsed1::wordText() const { return ItemPickerRules::wordingOf(txtWord->toPlainText()); }

void frmUsed1::setWordText(const QString &text)
{
    // What the customer holds is shown as it is; only typing is held to the limit.
    m_limiting = true;
    txtWord->setPlainText(ItemPickerRules::plainTextOf(text));
    m_limiting = false;
    // Recorded even when it is over the limit, since later typing is measured against it.
    m_accepted = wordText();
}

void frmUsed1::keepWithinLimit()
{
    if (m_limiting)
        return;
    const QString wording = wordText();
    // A text over the limit still passes when it does not grow: a stored 200 can be cut to 199,
    // but not brought back to 200.
    if (wording.size() <= ItemPickerRules::WordMaxLength || wording.size() <= m_accepted.size()) {
        m_accepted = wording;
        return;
    }
    // An input that would pass the limit is not taken, as a box with a maximum length refuses it.
    const int position = txtWord->textCursor().position();
    m_limiting = true;
    txtWord->setPlainText(ItemPickerRules::plainTextOf(m_accepted));
    m_limiting = false;
    QTextCursor cursor = txtWord->textCursor();
    // setPlainText put the cursor at the start, and the old position may lie beyond the end of the
    // shorter restored text.
    cursor.setPosition(std::min(position, int(txtWord->toPlainText().size())));
    txtWord->setTextCursor(cursor);
}

}  // namespace Jorv_Customer
