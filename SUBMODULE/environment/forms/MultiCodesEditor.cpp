/*
 * Edits a list of code and name pairs in memory and touches the table only when opening and in
 * writeBack. m_rows is the working list and m_opened the snapshot it is compared with; m_current
 * is the row held in the boxes and m_selected the highlighted one, both 1-based with 0 for none.
 * Text reaches the boxes through putCode and putName, which raise m_storeEnabled, the pending flag
 * that makes a row click, New and Close ask first. The expected order is open, edits,
 * requestClose, then writeBack.
 */
#include "MultiCodesEditor.h"
#include "common/ErrorHandling.h"
#include "common/NlError.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MsgBox.h"

namespace Jorv_Environment {

namespace {
const int SaveQuestionStyle = vbmsg::vbYesNoCancel + vbmsg::vbQuestion + vbmsg::vbDefaultButton1;

// Turns a missing database into an NlError, so writeBack's catch shows it like a failed write
// instead of a null pointer being followed.
dao::Database &databaseOf(const dao::DatabasePtr &db)
{
    if (!db)
        throw NlError(91, QStringLiteral("JORVENV"),
                      QStringLiteral("オブジェクト変数または With ブロック変数が設定されていません。"));
    return *db;
}
}  // namespace

void MultiCodesEditor::focus(Field f)
{
    if (focusField)
        focusField(f);
}

void MultiCodesEditor::putCode(const QString &text)
{
    // As the box's change event: any change of the text is a pending change.
    if (text != m_code) {
        m_code = text;
        m_storeEnabled = true;
    }
}

void MultiCodesEditor::putName(const QString &text)
{
    if (text != m_name) {
        m_name = text;
        m_storeEnabled = true;
    }
}

void MultiCodesEditor::setCodeText(const QString &text) { putCode(text); }
void MultiCodesEditor::setNameText(const QString &text) { putName(text); }

void MultiCodesEditor::open(const MultiCodes &codes)
{
    m_rows.clear();
    // The last value is the row's 1-based place in the opened list; store() carries it over when
    // the row is edited.
    for (const auto &item : codes)
        m_rows.push_back({item->mCode, item->mName, int(m_rows.size()) + 1});
    m_opened = m_rows;
    // Cleared first, or changes pending from before would make clickRow or cmdNew ask to save.
    m_storeEnabled = false;
    if (!m_rows.empty())
        clickRow(1);
    else
        cmdNew();
}

void MultiCodesEditor::open(MultiCodes &shared, const dao::DatabasePtr &db)
{
    try {
        if (db)
            LoadMultiCodes(shared, *db);
    } catch (const NlError &e) {
        vbmsg::showError(e, vbmsg::vbExclamation, caption, messageParent, QStringLiteral("("));
    }
    open(shared);
}

bool MultiCodesEditor::checkCode()
{
    const FieldCheck r = CompanyChecks::checkCode(m_code, CompanyChecks::emptySupplierCodeMessage());
    // A text altered by the check itself also counts as a pending change, since it goes through
    // putCode.
    putCode(r.text);
    if (!r.ok)
        vbmsg::MsgBox(r.message, vbmsg::vbExclamation, caption, messageParent);
    return r.ok;
}

bool MultiCodesEditor::checkName()
{
    const FieldCheck r = CompanyChecks::checkName(m_name);
    putName(r.text);
    if (!r.ok)
        vbmsg::MsgBox(r.message, vbmsg::vbExclamation, caption, messageParent);
    return r.ok;
}

int MultiCodesEditor::askSave(const QString &title)
{
    return vbmsg::MsgBox(QStringLiteral("変更内容を保存しますか"), SaveQuestionStyle, title, messageParent);
}

bool MultiCodesEditor::store()
{
    // The code is checked before the name and the first failure stops, so one message appears at a
    // time and the rows stay untouched.
    if (!checkCode()) {
        focus(Field::Code);
        return false;
    }
    if (!checkName()) {
        focus(Field::Name);
        return false;
    }
    Row row{m_code.trimmed(), m_name.trimmed()};
    if (m_current > 0 && m_current <= int(m_rows.size())) {
        row.origin = m_rows[size_t(m_current - 1)].origin;   // still the row it was opened as
        m_rows[size_t(m_current - 1)] = row;
        m_selected = m_current;
    } else {
        // A new entry stays a new entry: storing again appends another row.
        m_rows.push_back(row);
        m_selected = int(m_rows.size());
    }
    m_storeEnabled = false;
    return true;
}

void MultiCodesEditor::showRow(int p)
{
    m_selected = p;
    m_current = p;
    putCode(m_rows[size_t(p - 1)].code);
    putName(m_rows[size_t(p - 1)].name);
    m_deleteEnabled = true;
    // Must come last: putCode and putName above raise the flag whenever the new row's text
    // differs.
    m_storeEnabled = false;
}

void MultiCodesEditor::clickRow(int p)
{
    if (p < 1 || p > int(m_rows.size()))
        return;
    if (m_storeEnabled) {
        const int answer = askSave(QStringLiteral("保存..."));
        // Cancel, or Yes with a failed check, puts the highlight back on the row still in the
        // boxes. After No, showRow overwrites the typed text. A successful store may append a row,
        // but only at the end, so p still names the clicked row.
        if (answer == vbmsg::vbCancel || (answer == vbmsg::vbYes && !store())) {
            m_selected = m_current;
            focus(Field::Code);
            return;
        }
    }
    showRow(p);
}

void MultiCodesEditor::clickBesideRows()
{
    // Delete is disabled only while a new entry is in the boxes. The highlight can then still sit
    // on the row just appended by store(), and this click removes it.
    if (!m_deleteEnabled && m_selected != 0) {
        m_selected = 0;
        focus(Field::Code);
    }
}

void MultiCodesEditor::cmdNew()
{
    if (m_storeEnabled) {
        const int answer = askSave(QStringLiteral("保存..."));
        if (answer == vbmsg::vbCancel) {
            focus(Field::Code);
            return;
        }
        if (answer == vbmsg::vbYes && !store()) {
            m_selected = m_current;
            return;
        }
    }
    m_current = 0;
    m_selected = 0;
    putCode(QString());
    putName(QString());
    m_deleteEnabled = false;
    m_storeEnabled = false;
    focus(Field::Code);
}

void MultiCodesEditor::cmdDelete()
{
    if (m_readOnly || !m_deleteEnabled)
        return;
    int p = m_selected != 0 ? m_selected : m_current;
    if (p < 1 || p > int(m_rows.size()))
        return;
    if (vbmsg::MsgBox(QStringLiteral("選択された受注者 ｺｰﾄﾞ を削除しますか"),
                      vbmsg::vbYesNo + vbmsg::vbQuestion + vbmsg::vbDefaultButton1, QStringLiteral("削除..."),
                      messageParent)
        != vbmsg::vbYes)
        return;
    m_rows.erase(m_rows.begin() + (p - 1));
    // Changes typed into the deleted entry go with it: they belong to no remaining row.
    m_storeEnabled = false;
    // p now names the row that followed the deleted one. Deleting row 3 of 3 steps back to 2;
    // deleting the only row gives 0 and starts a new entry.
    if (p > int(m_rows.size()))
        --p;
    if (p != 0)
        clickRow(p);
    else
        cmdNew();
}

void MultiCodesEditor::cmdStore()
{
    if (m_readOnly)
        return;
    store();
    focus(Field::Code);
}

bool MultiCodesEditor::requestClose()
{
    if (!m_storeEnabled || m_readOnly)
        return true;
    const int answer = askSave(QStringLiteral("複数受注者"));
    if (answer == vbmsg::vbCancel)
        return false;
    if (answer == vbmsg::vbYes)
        return store();
    // After No the typed text never enters m_rows, so writeBack does not see it.
    return true;
}

bool MultiCodesEditor::writeBack(MultiCodes &shared, const dao::DatabasePtr &db)
{
    if (m_readOnly || !listChanged())
        return false;
    bool saved = false;
    try {
        // saved can become true only when db is not null, which the reload below relies on when it
        // dereferences db.
        saved = SaveMultiCodesChanges(m_opened, m_rows, databaseOf(db));
    } catch (const NlError &e) {
        // The window closes all the same; the failure is told as the rewrite tells its own.
        vbmsg::showError(e, vbmsg::vbExclamation, QStringLiteral("受注者情報 - PutAll"), messageParent, QStringLiteral("("));
    }
    // The table now also holds what other programs wrote: the collection follows it when it can be
    // read, else it takes the list as edited.
    if (saved && vb::resumeNext([&] { LoadMultiCodes(shared, *db); }))
        return true;
    // Reached after a failed save as well as a failed reload, so true means that the collection
    // was updated, not that the table was.
    shared.Clear();
    for (const Row &row : m_rows)
        shared.Add(row.code, row.name, row.code);
    return true;
}

}  // namespace Jorv_Environment
