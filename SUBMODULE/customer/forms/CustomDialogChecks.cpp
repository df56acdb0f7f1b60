/*
 * Normalises and checks the customer's code and name, reporting failures in message boxes. The
 * code check compares lengths with PreviousCode, which it shares with the dialog, and drives the
 * sub-code editor, because code and sub code together may fill at most 12 characters.
 */
#include "CustomDialogChecks.h"
#include "CustomTextRules.h"
#include "SUBMODULE/customer/modErrorHandling.h"
#include "SUBMODULE/customer/modFriend.h"
#include "common/SjisText.h"
#include "platform/ui/MsgBox.h"

namespace Jorv_Customer {

QString CustomDialogChecks::caption() { return QStringLiteral("得意先情報"); }

namespace {
void message(const QString &text, const QString &title)
{
    vbmsg::MsgBox(text, vbmsg::vbOKOnly | vbmsg::vbExclamation, title);
}
}  // namespace

bool CustomDialogChecks::checkCode(QString &code, const QString &savedCode)
{
    code = sjis::toHalfWidth(trimBlanks(code));
    if (code.isEmpty()) {
        message(QStringLiteral("得意先の統一企業ｺｰﾄﾞを 12 桁以内で入力してください"), caption());
        return false;
    }
    if (!IsHalfWidthOnly(code, CodeMaxLength)) {
        message(QStringLiteral("統一企業ｺｰﾄﾞは半角のみ入力可能です"), caption());
        return false;
    }
    // The refusals up to here return before PreviousCode or the sub codes are touched, although
    // code already holds its normalised text.
    if (!IsCustomCodeUnique(code, savedCode))
        return false;

    // Lengths in characters: a character outside the BMP counts one.
    const int length = characterCount(code);
    bool ok = true;
    // Going from 4 to 6 characters fails this call, records the new code and leaves 6 for sub
    // codes; repeating the check with the same code then passes.
    if (length != characterCount(PreviousCode)) {
        ok = false;
        const bool grown = length > characterCount(PreviousCode);
        m_subs.select(-1);
        PreviousCode = code;
        const int maxLength = CodeMaxLength - length;
        m_subs.setSubCodeMaxLength(maxLength);
        // A shorter code leaves the existing lines as they are, and a full one is handled below by
        // removing them.
        if (maxLength != 0 && !m_subs.lines().empty() && grown)
            m_subs.adjustToLongerCode(maxLength);
        if (maxLength == 0 && !m_subs.lines().empty()) {
            message(QStringLiteral("統一企業ｺｰﾄﾞが全桁入力されました\r\nｻﾌﾞｺｰﾄﾞをすべて削除します"), caption());
            m_subs.removeAllLines();
        }
    }
    m_subs.closeEditor(CodeMaxLength - length);
    return ok;
}

bool CustomDialogChecks::checkName(QString &name)
{
    name = RTrimSpaces(name);
    bool ok = true;
    if (name.isEmpty()) {
        message(QStringLiteral("得意先名称を入力してください"), QStringLiteral("入力ﾁｪｯｸ"));
        ok = false;
    }
    if (ByteLength(name) > NameMaxLength) {
        // The name itself is not cut, just the example shown: 16 double-byte characters are 32
        // bytes, so the example holds 15.
        message(QStringLiteral("得意先名称は ") + QString::number(NameMaxLength)
                    + QStringLiteral(" ﾊﾞｲﾄ 以内で入力してください\r\n\r\n例）")
                    + trimBlanks(CutToByteLength(name, NameMaxLength)),
                QStringLiteral("入力ﾁｪｯｸ"));
        ok = false;
    }
    return ok;
}

}  // namespace Jorv_Customer
