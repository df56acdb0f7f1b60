#include "NlError.h"
#include "common/ErrorHandling.h"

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
    case 57: return QStringLiteral("デバイス I/O エラーです。");
    case 75: return QStringLiteral("パス名が無効です。");
    case 91: return QStringLiteral("オブジェクト変数または With ブロック変数が設定されていません。");
    case 94: return QStringLiteral("Null の使い方が不正です。");
    case 457: return QStringLiteral("このキーは既にこのコレクションの要素に割り当てられています。");
    default: return undefinedErrorText();
    }
}

void NlError::raiseRunTime(qint32 number, const QString &source)
{
    throw NlError(number, source, runTimeErrorText(number));
}

NlError::NlError(qint32 number, QString source, QString description)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description))
{
    m_what = (m_source + QStringLiteral(": ") + numberedDescription(*this)).toStdString();
}

void NlError::raise(qint32 number, const QString &source)
{
    throw NlError(qint32(quint32(number) + quint32(ObjectErrorBase)), source, undefinedErrorText());
}

void NlError::raiseTrapped(const QString &cls, const QString &member, const QString &kind)
{
    raise(9999, cls + QLatin1Char(':') + member + QStringLiteral(" Property ") + kind);
}
