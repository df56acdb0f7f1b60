/*
 * Turns error numbers and failed system calls into thrown NlError exceptions. A file failure
 * passes from raiseFileError through fileErrorNumber, which maps errno to a run-time number, to
 * raiseRunTime, which adds the text for that number and throws it unshifted. Errors sent through
 * raise instead have ObjectErrorBase added and carry only the undefined-error text.
 */
#include "NlError.h"
#include "common/ErrorHandling.h"
#include "common/FileName.h"
#include <cerrno>
#include <sys/stat.h>

QString NlError::undefinedErrorText()
{
    return QStringLiteral("未定義のｴﾗｰが発生しました !");
}

QString NlError::runTimeErrorText(qint32 number)
{
    switch (number) {
    case 5: return QStringLiteral("プロシージャの呼び出し、または引数が不正です。");
    case 6: return QStringLiteral("オーバーフローしました。");
    case 9: return QStringLiteral("インデックスが有効範囲にありません。");
    case 11: return QStringLiteral("0 で除算しました。");
    case 13: return QStringLiteral("型が一致しません。");
    case 53: return QStringLiteral("ファイルが見つかりません。");
    case 57: return QStringLiteral("デバイス I/O エラーです。");
    case 61: return QStringLiteral("ディスクがいっぱいです。");
    case 67: return QStringLiteral("ファイルが多すぎます。");
    case 70: return QStringLiteral("書き込みできません。");
    case 75: return QStringLiteral("パス名が無効です。");
    case 76: return QStringLiteral("パスが見つかりません。");
    case 91: return QStringLiteral("オブジェクト変数または With ブロック変数が設定されていません。");
    case 94: return QStringLiteral("Null の使い方が不正です。");
    case 457: return QStringLiteral("このキーは既にこのコレクションの要素に割り当てられています。");
    // Only the text falls back here: raiseRunTime still throws the number it was given.
    default: return undefinedErrorText();
    }
}

void NlError::raiseRunTime(qint32 number, const QString &source)
{
    throw NlError(number, source, runTimeErrorText(number));
}

qint32 NlError::fileErrorNumber(int systemError, const QString &path)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 61;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
        return 70;
    case ENOENT: {
        // A missing file is 53; a missing folder on the way to it, 76.
        if (path.isEmpty())
            return 53;
        QByteArray folder = filenames::encodeName(path);
        const qsizetype slash = folder.lastIndexOf('/');
        // A bare name is looked up in the current directory, and "/a.txt" in "/", since left(0)
        // would give an empty path that stat rejects. "data/a.txt" checks "data": 53 if that is a
        // directory, 76 if stat fails or finds something else.
        folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : folder.left(slash);
        struct stat st {};
        return ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) ? 53 : 76;
    }
    case ENOTDIR:
        return 76;
    case EIO:
    case ENXIO:
    case ENODEV:
        return 57;
    case EMFILE:
    case ENFILE:
        return 67;
    default:   // a folder (EISDIR), a name too long or looping, and whatever else: the path is no file to use
        return 75;
    }
}

void NlError::raiseFileError(int systemError, const QString &source, const QString &path)
{
    raiseRunTime(fileErrorNumber(systemError, path), source);
}

NlError::NlError(qint32 number, QString source, QString description)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description))
{
    // Reads m_source because the source parameter has already been moved from. Stored so that
    // what() can return a pointer that lives as long as the object.
    m_what = (m_source + QStringLiteral(": ") + numberedDescription(*this)).toStdString();
}

void NlError::raise(qint32 number, const QString &source)
{
    // Added as unsigned so that a negative number wraps instead of overflowing; 9999 becomes
    // 0x8004270F, negative as a qint32.
    throw NlError(qint32(quint32(number) + quint32(ObjectErrorBase)), source, undefinedErrorText());
}

// trapProperty calls this from its catch-all, so the caught exception's own number and text are
// not passed on.
void NlError::raiseTrapped(const QString &cls, const QString &member, const QString &kind)
{
    raise(9999, cls + QLatin1Char(':') + member + QStringLiteral(" Property ") + kind);
}
