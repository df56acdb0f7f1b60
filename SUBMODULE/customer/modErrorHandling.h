#pragma once
// The run-time errors the customer classes raise themselves (a bad slot index, a missing key, a Null
// where a value is needed), with the numbers and texts the callers test for.
#include "common/NlError.h"
#include <QString>
#include <QVariant>

namespace Jorv_Customer {

namespace vberr {
constexpr qint32 InvalidArgument = 5, Overflow = 6, SubscriptOutOfRange = 9, TypeMismatch = 13,
                 InvalidUseOfNull = 94, DuplicateKey = 457, ObjectNotSet = 91;
}

// Raises one of the run-time errors above (source "Jorv_Customer", the run time's text).
[[noreturn]] void raiseRunTimeError(qint32 number);

// The library's error text for a number; it carries no string table, so always the undefined-error text.
QString ErrorMessageText(qint32 number);
// Raises number + 0x80040000 with the given source and ErrorMessageText(number).
[[noreturn]] void RaiseError(qint32 number, const QString &source);

// Blanks removed at both ends: half-width and full-width spaces, as the run time's Trim did on
// Japanese systems.
QString trimBlanks(const QString &text);
// How many characters the text holds: a character outside the BMP (a surrogate pair) counts one.
int characterCount(const QString &text);

// Value conversions for what the database hands back; Null raises 94, a text that is no number 13,
// a number out of range 6.
QString textOf(const QVariant &v);
bool boolOf(const QVariant &v);
qint32 longOf(const QVariant &v);
qint16 integerOf(const QVariant &v);
quint8 byteOf(const QVariant &v);

}  // namespace Jorv_Customer
