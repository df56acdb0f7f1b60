#pragma once
// nlGetData: the take-in library's public class. Creating one sets up the library's working objects
// and loads the options; releasing it saves the options (every value) and releases the objects. The
// run state lives as long as the library and passes from one object to the next.
#include "TakeInContext.h"
#include <QString>
#include <memory>

class QWidget;

namespace Jorv_GetData {

class nlGetData {
public:
    explicit nlGetData(const QString &sharedFolder = QString());
    ~nlGetData();
    nlGetData(const nlGetData &) = delete;
    nlGetData &operator=(const nlGetData &) = delete;

    QString GetDllVersion() const;
    QString GetFileName() const;
    QString GetFileDescription() const;

    Jorv_GetData::Establish &Establish() { return m_ctx->establish(); }
    void setEstablish(const Jorv_GetData::Establish &e) { m_ctx->establish() = e; }

    // The interactive take-in through the take-in window; returns when it closes.
    void ShowStart();
    // The unattended take-in of one file; with resultView the error notice and the result are shown.
    void AutoStart(const QString &FilePath, bool ResultView);

    TakeInContext &context() { return *m_ctx; }

    // The run state the library keeps between objects.
    static TakeInRunState &libraryRunState();

private:
    std::unique_ptr<TakeInContext> m_ctx;
};

// The text every entry shows without a database.
QString noDatabaseText();   // "ﾃﾞｰﾀﾍﾞｰｽ が ｵｰﾌﾟﾝ されていません"

}  // namespace Jorv_GetData
