#pragma once
// The one error type that crosses library boundaries: number, source and description,
// as an automation error carried them. Database errors use the Jet numbers.
#include <QString>
#include <exception>
#include <string>

class NlError : public std::exception {
public:
    // The automation object-error base that library errors are offset by.
    static constexpr qint32 ObjectErrorBase = qint32(0x80040000u);
    // Text of any number the libraries carry no string for.
    static QString undefinedErrorText();   // "未定義のｴﾗｰが発生しました !"
    // The run time's own text of its error numbers (5, 6, 9, 11, 13, 53, 57, 61, 67, 70, 75, 76, 91, 94,
    // 457); others: undefinedErrorText().
    static QString runTimeErrorText(qint32 number);
    // Raises a run-time error with its own text and the given source.
    [[noreturn]] static void raiseRunTime(qint32 number, const QString &source);
    // The run time's number for a file operation on path that failed with the system's error code
    // (errno), whatever the locale: 61 disk full, 70 no permission or a read-only file system, 75 a
    // folder or a name that cannot be a file, 76 a folder of the path missing, 53 the file missing,
    // 57 a device error, 67 too many open files.
    static qint32 fileErrorNumber(int systemError, const QString &path = QString());
    // Raises the run-time error of a failed file operation (fileErrorNumber) with its own text.
    [[noreturn]] static void raiseFileError(int systemError, const QString &source, const QString &path = QString());

    NlError(qint32 number, QString source, QString description);

    qint32 number() const { return m_number; }
    const QString &source() const { return m_source; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }

    // The error a trapped property procedure raises: number + ObjectErrorBase,
    // the given source ("nlEnvironment:TaxRate Property Let") and the undefined-error text.
    [[noreturn]] static void raise(qint32 number, const QString &source);
    // Shorthand for raise(9999, cls + ":" + member + " Property " + kind), kind "Let", "Get" or "Set".
    [[noreturn]] static void raiseTrapped(const QString &cls, const QString &member, const QString &kind);

private:
    qint32 m_number;
    QString m_source;
    QString m_description;
    std::string m_what;
};

// Runs f; any exception becomes the trapped-property error of cls:member kind.
template <typename F>
auto trapProperty(const char *cls, const char *member, const char *kind, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (...) {
        NlError::raiseTrapped(QString::fromUtf8(cls), QString::fromUtf8(member), QString::fromUtf8(kind));
    }
}
