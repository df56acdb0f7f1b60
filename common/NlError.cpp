#include "NlError.h"

QString NlError::undefinedErrorText()
{
    return QStringLiteral("未定義のｴﾗｰが発生しました !");
}

NlError::NlError(qint32 number, QString source, QString description)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description))
{
    m_what = (m_source + QStringLiteral(": ") + m_description + QStringLiteral(" (")
              + QString::number(m_number) + QStringLiteral(")")).toStdString();
}

void NlError::raise(qint32 number, const QString &source)
{
    throw NlError(qint32(quint32(number) + quint32(ObjectErrorBase)), source, undefinedErrorText());
}

void NlError::raiseTrapped(const QString &cls, const QString &member, const QString &kind)
{
    raise(9999, cls + QLatin1Char(':') + member + QStringLiteral(" Property ") + kind);
}
