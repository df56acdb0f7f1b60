/*
 * Runs the editing of a list of code and name lines, with one entry open in two boxes. A selection
 * passes through select to listClick, which settles unsaved changes of the old line before it
 * loads the new one. New, closing and the list click share askSave, which in turn uses saveEntry.
 * The Save flag doubles as the mark for unsaved changes, so code that fills the boxes itself has
 * to clear it afterwards. m_lastSubIndex remembers the line whose entry is in the boxes, and
 * removals must keep it in step with m_selected.
 */
#include "SubCodeEditor.h"
#include "CustomTextRules.h"
#include "SUBMODULE/customer/modErrorHandling.h"
#include "platform/ui/MsgBox.h"

namespace Jorv_Customer {

namespace {
const QChar Tab(u'\t');

void inputError(const QString &text, const QString &title)
{
    vbmsg::Beep();
    vbmsg::MsgBox(text, vbmsg::vbOKOnly | vbmsg::vbExclamation, title);
}
}  // namespace

QString SubCodeEditor::codePart(const QString &line)
{
    // A line without a TAB is all code and has an empty name; TABs after the first stay in the
    // name.
    const qsizetype tab = line.indexOf(Tab);
    return tab < 0 ? line : line.left(tab);
}

QString SubCodeEditor::namePart(const QString &line)
{
    const qsizetype tab = line.indexOf(Tab);
    return tab < 0 ? QString() : line.mid(tab + 1);
}

QString SubCodeEditor::makeLine(const QString &code, const QString &name) { return code + Tab + name; }

void SubCodeEditor::addLine(const QString &code, const QString &name, qint32 sequence)
{
    m_lines.push_back(Line{makeLine(code, name), sequence});
}

SubCodeEditor::Focus SubCodeEditor::takeFocusRequest()
{
    const Focus f = m_focus;
    m_focus = Focus::None;
    return f;
}

void SubCodeEditor::setSubCode(const QString &text)
{
    // Setting the text already held must not count as an edit, or a window handing back what it
    // was just given would enable Save.
    if (text == m_subCode)
        return;
    m_subCode = text;
    m_saveEnabled = true;
}

void SubCodeEditor::setSubName(const QString &text)
{
    if (text == m_subName)
        return;
    m_subName = text;
    m_saveEnabled = true;
}

void SubCodeEditor::select(int index)
{
    if (index < -1 || index >= int(m_lines.size()))
        index = -1;
    if (index == m_selected)
        return;
    // Stored before the click runs, because listClick takes the wanted line from m_selected.
    m_selected = index;
    listClick();
}

bool SubCodeEditor::askSave(const QString &title)
{
    const int answer = vbmsg::MsgBox(QStringLiteral("変更内容を保存しますか"),
                                     vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton1, title);
    // Yes followed by a refused save returns false, and the entry stays unsaved. No gives up the
    // changes by clearing the flag alone; the boxes keep their text until the caller replaces it.
    if (answer == vbmsg::vbYes && !saveEntry())
        return false;
    m_saveEnabled = false;
    return true;
}

void SubCodeEditor::listClick()
{
    if (m_subListBusy)
        return;
    if (m_saveEnabled) {
        const int wanted = m_selected;
        // The old line stays selected while the question is open, and when the save fails.
        m_subListBusy = true;
        m_selected = m_lastSubIndex;
        m_subListBusy = false;
        if (!askSave(QStringLiteral("ｻﾌﾞ情報 - ﾘｽﾄ選択")))
            return;
        m_subListBusy = true;
        m_selected = wanted < int(m_lines.size()) ? wanted : -1;
        m_subListBusy = false;
    }
    QString code, name;
    if (m_selected < 0) {
        m_deleteEnabled = false;
    } else {
        code = codePart(m_lines[std::size_t(m_selected)].text);
        name = namePart(m_lines[std::size_t(m_selected)].text);
        m_deleteEnabled = true;
    }
    setSubCode(code);
    setSubName(name);
    // The two setters above enable Save when the texts differ, so the flag is cleared after them:
    // a freshly loaded line has no changes.
    m_saveEnabled = false;
    m_boxesEnabled = true;
    m_focus = Focus::SubCode;
    m_lastSubIndex = m_selected;
}

void SubCodeEditor::newEntry()
{
    if (m_saveEnabled && !askSave(QStringLiteral("ｻﾌﾞ情報 - 新規入力")))
        return;
    // select does nothing when no line was selected, so the boxes are opened and the focus is
    // requested here as well.
    select(-1);
    m_boxesEnabled = true;
    m_focus = Focus::SubCode;
}

bool SubCodeEditor::saveEntry()
{
    if (RTrimSpaces(m_subCode).isEmpty()) {
        inputError(QStringLiteral("ｻﾌﾞ ｺｰﾄﾞを入力してください"), QStringLiteral("入力ﾁｪｯｸ - ｻﾌﾞｺｰﾄﾞ"));
        m_focus = Focus::SubCode;
        return false;
    }
    if (RTrimSpaces(m_subName).isEmpty()) {
        inputError(QStringLiteral("ｻﾌﾞ 名称を入力してください"), QStringLiteral("入力ﾁｪｯｸ - ｻﾌﾞ名称"));
        m_focus = Focus::SubName;
        return false;
    }
    // Measured before trimming, so blanks around the name count toward the 30 bytes.
    if (ByteLength(m_subName) > SubNameMaxLength) {
        inputError(QStringLiteral("ｻﾌﾞ 名称は ") + QString::number(SubNameMaxLength)
                       + QStringLiteral(" ﾊﾞｲﾄ 以内で入力してください"),
                   QStringLiteral("入力ﾁｪｯｸ"));
        m_focus = Focus::SubName;
        return false;
    }
    const QString code = trimBlanks(m_subCode);
    // The line being edited is left out of the search, so it can be saved with its code unchanged.
    // For a new entry m_selected is -1 and every line is compared.
    if (isSubCodeInList(code, m_selected)) {
        inputError(QStringLiteral("ｻﾌﾞｺｰﾄﾞが重複しています"), QStringLiteral("入力ﾁｪｯｸ - ｻﾌﾞｺｰﾄﾞ"));
        m_focus = Focus::SubCode;
        return false;
    }
    // Cleared before select, whose list click would otherwise ask to save the same entry again.
    m_saveEnabled = false;
    const QString line = makeLine(code, trimBlanks(m_subName));
    if (m_selected < 0) {
        m_lines.push_back(Line{line, 0});
        select(int(m_lines.size()) - 1);
    } else {
        // Only the text is replaced; the line keeps its stored sequence, while an added line
        // starts with 0.
        m_lines[std::size_t(m_selected)].text = line;
    }
    return true;
}

bool SubCodeEditor::offerSaveOnClose()
{
    if (!m_saveEnabled)
        return true;
    return askSave(QStringLiteral("ｻﾌﾞ情報 - 閉じる"));
}

void SubCodeEditor::deleteSelected()
{
    const int answer = vbmsg::MsgBox(QStringLiteral("選択されているｻﾌﾞｺｰﾄﾞを削除してよろしいですか"),
                                     vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2,
                                     QStringLiteral("得意先情報 - ｻﾌﾞｺｰﾄﾞ削除"));
    if (answer != vbmsg::vbYes)
        return;
    // Kept aside because select(-1) resets m_selected. If the entry has unsaved changes, the save
    // question comes up inside select, before the line is erased.
    const int index = m_selected;
    select(-1);
    if (index >= 0)
        removeLine(index);
}

void SubCodeEditor::removeLine(int index)
{
    m_lines.erase(m_lines.begin() + index);
    // Removing the selected line leaves no line selected (no click); later lines move up.
    auto shift = [index](int &i) {
        if (i == index)
            i = -1;
        else if (i > index)
            --i;
    };
    shift(m_selected);
    shift(m_lastSubIndex);
    if (m_selected < 0)
        m_deleteEnabled = false;
}

bool SubCodeEditor::checkSubCodeOnLeave()
{
    const WidthCheck r = CheckHalfWidthText(m_subCode, m_subCodeMaxLength);
    // The text returned by the check is taken over whether it passed or not; if it differs from
    // the box, this enables Save.
    setSubCode(r.text);
    if (!r.ok) {
        vbmsg::MsgBox(r.message, vbmsg::vbOKOnly | vbmsg::vbExclamation, r.title);
        m_focus = Focus::SubCode;
    }
    return r.ok;
}

bool SubCodeEditor::isSubCodeInList(const QString &code, int index) const
{
    for (int i = 0; i < int(m_lines.size()); ++i)
        if (i != index && codePart(m_lines[std::size_t(i)].text) == code)
            return true;
    return false;
}

void SubCodeEditor::adjustToLongerCode(int n)
{
    vbmsg::MsgBox(QStringLiteral("統一企業ｺｰﾄﾞの長さが変更されています\r\nｻﾌﾞｺｰﾄﾞの長さを自動調整します"),
                  vbmsg::vbOKOnly | vbmsg::vbExclamation, QStringLiteral("得意先情報"));
    setSubCode(QString());
    setSubName(QString());
    for (Line &line : m_lines) {
        const QString code = codePart(line.text);
        // With n = 3, "12345" becomes "345". Codes that differed only in front are now equal,
        // which is why the duplicate search has to come after this loop.
        if (code.size() > n)
            line.text = makeLine(code.right(n), namePart(line.text));
    }
    for (int i = 0; i + 1 < int(m_lines.size()); ++i) {
        const QString code = codePart(m_lines[std::size_t(i)].text);
        for (int j = i + 1; j < int(m_lines.size());) {
            if (codePart(m_lines[std::size_t(j)].text) == code) {
                // Copied before the erase, because the message names the removed line. The first
                // line with a code is the one kept, and j is not advanced since the next line
                // moves into its place.
                const QString removed = m_lines[std::size_t(j)].text;
                removeLine(j);
                if (m_beforeMessage)
                    m_beforeMessage();
                vbmsg::Beep();
                vbmsg::MsgBox(QStringLiteral("自動調整後 ｻﾌﾞｺｰﾄﾞ が重複しますので、重複ｺｰﾄﾞを削除します"),
                              vbmsg::vbOKOnly | vbmsg::vbExclamation,
                              QStringLiteral("ｻﾌﾞｺｰﾄﾞ - 自動調整 [") + removed + QStringLiteral("]"));
            } else {
                ++j;
            }
        }
    }
}

void SubCodeEditor::removeAllLines()
{
    m_lines.clear();
    m_selected = -1;
    m_lastSubIndex = -1;
    m_deleteEnabled = false;
}

void SubCodeEditor::closeEditor(int maxLength)
{
    m_subCodeMaxLength = maxLength;
    // The box cannot hold more than its maximum: a longer text is cut, as the box cuts it.
    if (m_subCode.size() > maxLength)
        setSubCode(m_subCode.left(maxLength));
    if (maxLength == 0) {
        setSubCode(QString());
        setSubName(QString());
        m_newEnabled = false;
    } else {
        m_newEnabled = true;
    }
    m_boxesEnabled = false;
    // Cleared after the setters above, which may have enabled it. The boxes stay closed until New
    // or a list click opens them.
    m_saveEnabled = false;
    m_deleteEnabled = false;
}

}  // namespace Jorv_Customer
