#pragma once
// A drawing port that draws nothing: it logs every call of the page routines as one line and
// answers 0, or the status a test asked for at the n-th call of a name. A print-job fixture over
// it, with the run's windows scripted.
#include "PrintingFixture.h"
#include "SUBMODULE/printing/jobs/DrawingPort.h"
#include "SUBMODULE/printing/jobs/PrintRunUi.h"
#include <QRegularExpression>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

// Texts in failure messages as text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

class RecordingPort : public Jorv_Printing::DrawingPort {
public:
    QStringList log;
    std::vector<jorvdraw::DatafieldRecord> records;   // the record of each PrintData call
    jorvdraw::PrintStartRecord startRecord;
    QString errorName = QStringLiteral("PrintData"), errorMessage = QStringLiteral("-9 : ﾌｨｰﾙﾄﾞ 印刷 ｴﾗｰ");
    bool layoutResult = true;
    std::function<void(const QString &)> onCall;   // called with each call's line as it is logged

    // The n-th call (from 1) of name answers status.
    void failAt(const QString &name, int n, int status) { m_fail[name] = {n, status}; }
    // The lines of the log that start with name.
    QStringList calls(const QString &name) const { return log.filter(QRegularExpression(QStringLiteral("^(") + name + u')')); }

    int PrintStart(const jorvdraw::PrintStartRecord &record, const QString &title) override
    {
        startRecord = record;
        return add(QStringLiteral("PrintStart(%1)").arg(title), QStringLiteral("PrintStart"));
    }
    int NewPage() override { return add(QStringLiteral("NewPage")); }
    int PrintEnd() override { return add(QStringLiteral("PrintEnd")); }
    int PrintCancel() override { return add(QStringLiteral("PrintCancel")); }
    int SetMargin(qint32 x, qint32 y) override { return add(QStringLiteral("SetMargin(%1, %2)").arg(x).arg(y), QStringLiteral("SetMargin")); }
    int SetPosition(qint32 p) override { return add(QStringLiteral("SetPosition(%1)").arg(p), QStringLiteral("SetPosition")); }
    void GetError(QString &name, QString &message) override
    {
        log << QStringLiteral("GetError");
        name = errorName;
        message = errorMessage;
    }
    int SetBarcodeInfo(const std::array<qint16, 7> &v) override
    {
        QStringList s;
        for (qint16 x : v)
            s << QString::number(x);
        return add(QStringLiteral("SetBarcodeInfo(%1)").arg(s.join(u',')), QStringLiteral("SetBarcodeInfo"));
    }
    int SetBarcodeMargin(qint32 x, qint32 y) override
    {
        return add(QStringLiteral("SetBarcodeMargin(%1, %2)").arg(x).arg(y), QStringLiteral("SetBarcodeMargin"));
    }
    int PrintData(jorvdraw::DatafieldRecord &record, qint32 flags) override
    {
        records.push_back(record);
        return add(QStringLiteral("PrintData(0x%1)").arg(flags, 0, 16), QStringLiteral("PrintData"));
    }
    int PrintRuledLine(qint32 flags) override
    {
        return add(QStringLiteral("PrintRuledLine(0x%1)").arg(flags, 0, 16), QStringLiteral("PrintRuledLine"));
    }
    int PrintText(qint32 x, qint32 y, qint32 length, qint32 direction, qint32 alignment, const QString &text, qint32 flags,
                  qint32 style) override
    {
        return add(QStringLiteral("PrintText(%1, %2, %3, %4, %5, %6, %7, %8)")
                       .arg(x).arg(y).arg(length).arg(direction).arg(alignment).arg(text).arg(flags).arg(style),
                   QStringLiteral("PrintText"));
    }
    int CoSetLine(qint32 style, qint32 width) override
    {
        return add(QStringLiteral("CoSetLine(%1, %2)").arg(style).arg(width), QStringLiteral("CoSetLine"));
    }
    int CoPrintLine(qint32 x1, qint32 y1, qint32 x2, qint32 y2) override
    {
        return add(QStringLiteral("CoPrintLine(%1, %2, %3, %4)").arg(x1).arg(y1).arg(x2).arg(y2), QStringLiteral("CoPrintLine"));
    }
    bool PrintOriginalLayout(Jorv_Printing::nlDeliveryData &, dao::Recordset &, qint32 x, qint32 y, const QString &folder) override
    {
        log << QStringLiteral("Layout(%1, %2)").arg(x).arg(y);
        layoutFolder = folder;
        return layoutResult;
    }
    QString layoutFolder;

private:
    int add(const QString &line, const QString &name = QString())
    {
        log << line;
        if (onCall)
            onCall(line);
        const QString key = name.isEmpty() ? line : name;
        const int n = ++m_count[key];
        auto it = m_fail.find(key);
        return it != m_fail.end() && it->second.first == n ? it->second.second : 0;
    }
    std::map<QString, int> m_count;
    std::map<QString, std::pair<int, int>> m_fail;
};

// The run's windows as a script: the progress shown, the stop asked for at a given look, the start
// dialog's answer.
class ScriptedRunUi : public Jorv_Printing::PrintRunUi {
public:
    struct State {
        QStringList shown;               // "caption|text" of each progress window
        std::vector<float> fractions;    // every bar drawn
        int looks = 0;                   // stop looks while a window was shown
        int stopAtLook = 0;              // 0: never
        bool open = false;
        bool startResult = true;
        quint8 startPosition = 1;
        QStringList dialogs;             // "FormType|position|text" of each start dialog
        std::function<void()> onStart;   // what the user does in the start dialog (its settings button)
        std::function<void(int)> onLook; // what happens meanwhile, at each look (given its number)
    };
    explicit ScriptedRunUi(std::shared_ptr<State> s) : m_s(std::move(s)) {}
    void showProgress(const QString &caption, const QString &text) override
    {
        m_s->shown << caption + u'|' + text;
        m_s->fractions.push_back(0.0f);
        m_s->open = true;
    }
    void setProgress(float f) override { m_s->fractions.push_back(f); }
    void closeProgress() override { m_s->open = false; }
    bool stopRequested() override
    {
        if (!m_s->open)
            return false;
        ++m_s->looks;
        if (m_s->onLook)
            m_s->onLook(m_s->looks);
        return m_s->stopAtLook != 0 && m_s->looks >= m_s->stopAtLook;
    }
    bool askStart(quint8 formType, const QString &text, quint8 &position) override
    {
        m_s->dialogs << QStringLiteral("%1|%2|%3").arg(formType).arg(position).arg(text);
        if (m_s->onStart)
            m_s->onStart();
        position = m_s->startPosition;
        return m_s->startResult;
    }

private:
    std::shared_ptr<State> m_s;
};

class PagesFixture : public PrintingFixture {
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        printing->setRunUi(std::make_unique<ScriptedRunUi>(ui));
        printing->CurrentFolder = QStringLiteral("/prog");
        auto p = env->Printing();
        p->Delivery()->setXmargin(500);
        p->Delivery()->setYmargin(700);
        p->Label()->setXmargin(300);
        p->Label()->setYmargin(400);
        options().Line = options().Perforate = false;
    }
    static Jorv_Printing::PrintingOptions &options() { return Jorv_Printing::PrintingState::shared().options; }
    QVariant value(const QString &sql, const QVariantList &params = {}) { return nalotest::scalar(*db, sql, params); }
    qint32 historyRows(qint32 id, qint32 form)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog WHERE IDData = ? AND PrintForm = ?"), {id, form}).toInt();
    }
    // A row loaded as the slip run loads it.
    bool load(qint32 id, Jorv_Printing::nlDeliveryData &d)
    {
        auto rs = row(id);
        return d.LoadFromRecordset(*rs, QStringLiteral("/prog/IMG600.STP"));
    }
    qint32 slipRow(qint16 option = 0)
    {
        const qint32 c = addCustomer(QStringLiteral("K%1").arg(++m_customers));
        customer(c)->PrintOption()->Original()->DeliveryOptional = option;
        return addDelivery(c, {{"F00036", 5}});
    }

    RecordingPort port;
    Jorv_Printing::ScopedDrawingPort scope{&port};
    std::shared_ptr<ScriptedRunUi::State> ui = std::make_shared<ScriptedRunUi::State>();
    int m_customers = 0;
};
