#pragma once
// What the conversions (VbConv.cpp) and the date functions (VbDate.cpp) share; not for callers.
#include "NlError.h"

#include <QChar>
#include <QDate>
#include <QString>

namespace vb::detail {

// The errors both raise name this module as their source.
inline const QString kSource = QStringLiteral("VbConv");

[[noreturn]] inline void typeMismatch() { NlError::raiseRunTime(13, kSource); }
[[noreturn]] inline void overflow() { NlError::raiseRunTime(6, kSource); }

inline bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Day zero of the serial date numbers.
inline const QDate kDateZero{1899, 12, 30};

}  // namespace vb::detail
