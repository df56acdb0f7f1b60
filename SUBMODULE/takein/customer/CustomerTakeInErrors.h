#pragma once
// The number and description of a trapped error, the two boxes the customer-information take-in
// shows for one, and what its look-ups and writers share.
#include "common/ErrorHandling.h"
#include "platform/database/Dao.h"
#include <QString>
#include <exception>

namespace Jorv_GetData {

struct ErrorInfo {
    qint32 number = 0;
    QString description;
};
// NlError gives its own number and description; anything else counts as an unexpected error 5.
ErrorInfo errorInfo(const std::exception_ptr &error);
// A look-up's box: description, "(", number, ")"; exclamation icon. Within a file's run it is shown
// once the run's transaction has ended (tellClerk).
void showErrorBox(const ErrorInfo &e, const QString &title);

// The id a failed look-up gives back after it has reported its error.
constexpr qint32 kLookupFailed = -9;
inline bool lookupFailed(const QVariant &id) { return !id.isNull() && id.toLongLong() == kLookupFailed; }

// Closes a recordset on every path, cancelling a row not yet stored; an error while closing is ignored.
struct Closing {
    dao::RecordsetPtr rs;
    ~Closing()
    {
        if (!rs)
            return;
        vb::resumeNext([&] {
            if (rs->isEditing())
                rs->cancelUpdate();
            rs->close();
        });
    }
};

}  // namespace Jorv_GetData
