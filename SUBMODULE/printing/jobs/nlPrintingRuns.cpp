// The slip and label runs over the list's selection: the scan that drops what cannot print, the
// start question or dialog, every copy in order with progress and stop, and the end or cancel of
// the job.
#include "platform/ui/ErrorBox.h"
#include "nlPrinting.h"
#include "modPrint.h"
#include "SUBMODULE/printing/layout/modPrintLayout.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/ui/MsgBox.h"
#include <algorithm>

namespace Jorv_Printing {

namespace {

// The row's IDData: the number a selection key ("123Key") begins with.
qint64 keyNumber(const QString &key)
{
    qsizetype n = 0;
    while (n < key.size() && key.at(n).isDigit())
        ++n;
    return key.left(n).toLongLong();
}

float fraction(qint64 done, qint64 total)
{
    return total <= 0 ? 0.0f : std::clamp(float(done) / float(total), 0.0f, 1.0f);
}

// An order row that still waits for its delivery instruction (with the option Compel0703).
bool awaitsInstruction(const dao::Recordset &rs)
{
    const QVariant kind = rs.field(QStringLiteral("F00002")), state = rs.field(QStringLiteral("F00030"));
    return PrintingState::shared().options.Compel0703 && !kind.isNull() && !state.isNull() &&
           vb::CStr(kind) == u"0502" && vb::CStr(state) == u"2";
}

// The row of a key as it stands now, for the scan and again for every copy printed: none when it is
// gone or lies in the dust box (another program may have discarded it since the list was filled, or
// while the run asked to start), so no slip or label is printed for it and nothing is recorded.
dao::RecordsetPtr rowOf(const QString &columns, const QString &key,
                        dao::RecordsetType type = dao::RecordsetType::Snapshot)
{
    return printingDatabase().openRecordset(
        QStringLiteral("SELECT %1 FROM T_Delivery WHERE IDData = ? AND InDustBox = 0").arg(columns), type,
        {keyNumber(key)});
}

// The scan before a run: each key of the selection whose row is gone, lies in the dust box or is one
// `cannotPrint` refuses (its row read with `columns`) is dropped, the progress window counting the
// keys read. False when a stop was asked for; the window is closed either way.
template <typename CannotPrint>
bool dropWhatCannotPrint(PrintRunUi &ui, QStringList &colSelect, const QString &columns, CannotPrint cannotPrint)
{
    const qint64 N = colSelect.size();
    ui.showProgress(QStringLiteral("印刷対象 読取中..."), QStringLiteral("%1 件の納品ﾃﾞｰﾀを検索中...").arg(N));
    qint64 scanned = 0;
    for (qsizetype i = 0; i < colSelect.size();) {
        if (ui.stopRequested()) {
            ui.closeProgress();
            return false;
        }
        auto rs = rowOf(columns, colSelect.at(i));
        const bool drop = rs->eof() || cannotPrint(*rs);
        rs->close();
        if (drop)
            colSelect.removeAt(i);
        else
            ++i;
        ui.setProgress(fraction(++scanned, N));
    }
    ui.closeProgress();
    return true;
}

// The drawing calls that failed inside customer layouts during the run, once at its end.
void showLayoutFailures()
{
    const QString text = modPrint::LayoutFailureText();
    if (!text.isEmpty())
        vbmsg::MsgBox(text, vbmsg::vbExclamation, modPrint::LayoutTitle);
}

// A failed run: no job stays open in the engine, the progress window closes, then the error is shown
// under the run's title and the failing source.
void failRun(nlPrinting &printing, PrintRunUi &ui, const NlError &e, const QString &title)
{
    if (printing.PageNo != 0)
        printing.Print_Stop();
    ui.closeProgress();
    vbmsg::showError(e, vbmsg::vbExclamation, title + e.source());
}

// The customer of a scanned row, loaded when another program registered it; nullptr when there is none.
nlCustomPtr customerOf(const dao::Recordset &rs)
{
    return PrintingState::shared().customs->Lookup(modPrint::TrimBlanks(vb::CStr(rs.field(QStringLiteral("IDCustomer")))));
}

bool askToStart(const QString &question)
{
    return vbmsg::MsgBox(question, vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton1,
                         QStringLiteral("印刷開始")) == vbmsg::vbYes;
}

}  // namespace

void nlPrinting::showRefusedLabels()
{
    if (m_refusedLabels.empty())
        return;
    QString text = QStringLiteral("次の %1 件の納品ﾃﾞｰﾀは 入数の合計が納入数量と一致しないため、荷札を印刷していません")
                       .arg(m_refusedLabels.size());
    text += QStringLiteral("\r\n");
    // A box stays readable: the first rows are named, the rest counted.
    constexpr std::size_t named = 20;
    for (std::size_t i = 0; i < m_refusedLabels.size() && i < named; ++i)
        text += QStringLiteral("\r\n") + m_refusedLabels[i].second;
    if (m_refusedLabels.size() > named)
        text += QStringLiteral("\r\n ほか %1 件").arg(m_refusedLabels.size() - named);
    m_refusedLabels.clear();
    vbmsg::MsgBox(text, vbmsg::vbExclamation | vbmsg::vbOKOnly, QStringLiteral("荷札印刷..."));
}

bool nlPrinting::Print_AllDelivery(qint32 mode, qint32 hwnd, QStringList &colSelect)
{
    if (colSelect.isEmpty())
        return false;
    PrintRunUi &ui = runUi();
    modPrint::ClearLayoutFailures();
    m_readRows.clear();
    bool result = false;
    try {
        const auto noSlip = [](const dao::Recordset &rs) {
            const nlCustomPtr custom = customerOf(rs);
            // A row without a customer stays: its own load tells the clerk, and the run goes on.
            return (custom && custom->PrintOption()->Delivery()->NonDelivery) || awaitsInstruction(rs);
        };
        if (!dropWhatCannotPrint(ui, colSelect, QStringLiteral("IDData, IDCustomer, F00002, F00030"), noSlip))
            return false;
        if (colSelect.isEmpty()) {
            vbmsg::MsgBox(QStringLiteral("印刷対象がありません"), vbmsg::vbExclamation, QStringLiteral("納品書印刷..."));
            return false;
        }

        const qint64 n = colSelect.size();
        qint32 copies = printingEnvironment().Printing()->Delivery()->Copies();
        if (mode == ManualStart) {
            quint8 position = 1;
            if (!ui.askStart(1, QStringLiteral("%1 件 (%2 部) の納品書の印刷を行います.....").arg(n).arg(copies), position))
                return false;
            PagePosition = position;
        } else if (mode == AutoStart) {
            PagePosition = 1;
            if (!askToStart(QStringLiteral("%1 件 (%2 部) の納品書の印刷を開始しますか").arg(n).arg(copies)))
                return false;
        }

        ui.showProgress(QString(), QStringLiteral("%1 件の納品書を印刷中...").arg(n));
        nlDeliveryData vData;
        // One copy of one row; false when a page failed and the run must stop.
        auto printKey = [&](const QString &key) {
            dao::RecordsetPtr rs;
            {
                // The row's kept state and the content drawn from one reading of the database.
                dao::ReadTransaction reading(printingDatabase());
                keepRowAsRead(qint32(keyNumber(key)));
                rs = rowOf(QStringLiteral("*"), key, dao::RecordsetType::Dynaset);
                if (rs->eof() || !vData.LoadFromRecordset(*rs, stampPath()))
                    return true;
            }
            return vData.Custom->PrintOption()->UnityForm() ? Print_DDUnity(hwnd, vData, *rs) : Print_Delivery(hwnd, vData);
        };
        bool stopped = false;
        if (PrintingState::shared().options.PrintOrder) {
            // The start dialog's settings button may have changed them.
            copies = printingEnvironment().Printing()->Delivery()->Copies();
            for (qint32 copy = 1; copy <= copies && !stopped; ++copy) {
                qint64 printed = 0;
                for (const QString &key : std::as_const(colSelect)) {
                    if (ui.stopRequested() || !printKey(key)) {
                        stopped = true;
                        break;
                    }
                    ui.setProgress(fraction(++printed, n));
                }
            }
        } else {
            qint64 printed = 0;
            for (const QString &key : std::as_const(colSelect)) {
                if (ui.stopRequested()) {
                    stopped = true;
                    break;
                }
                copies = printingEnvironment().Printing()->Delivery()->Copies();
                for (qint32 copy = 1; copy <= copies && !stopped; ++copy) {
                    if (!printKey(key))
                        stopped = true;
                    else
                        ui.setProgress(fraction(++printed, qint64(copies) * n));
                }
                if (stopped)
                    break;
            }
        }
        if (stopped) {
            Print_Stop();
        } else if (PageNo != 0) {
            result = finishJob();
        } else {
            Print_Stop();
            result = true;
        }
    } catch (const NlError &e) {
        failRun(*this, ui, e, QStringLiteral("納品書印刷 - "));
    }
    ui.closeProgress();
    m_readRows.clear();   // recorded or dropped with the job
    showLayoutFailures();
    return result;
}

bool nlPrinting::Print_AllDLabel(qint32 mode, qint32 hwnd, QStringList &colSelect)
{
    if (colSelect.isEmpty())
        return false;
    const qint32 m = modPrint::GetLabelPrintMode();
    PrintRunUi &ui = runUi();
    m_readRows.clear();
    m_refusedLabels.clear();
    bool result = false;
    try {
        qint64 L = 0;
        nlDeliveryData vData;
        // The labels each row counted in the scan: a row gone by its turn advances the bar by these.
        QHash<qint64, qint32> scannedLabels;
        // The rows whose packages could not be counted: they add no label to the count the clerk is
        // asked about, so none of theirs is printed or recorded either.
        QSet<qint64> uncounted;
        // A row whose packages are counted adds them to the labels, none drops it.
        const auto noLabel = [&](dao::Recordset &rs) {
            if (awaitsInstruction(rs))
                return true;
            // A row without a customer has been told by the count and is left out, so it is not
            // told again at its turn; any other failure stays, to be met again when loading.
            if (!vData.QTYFieldsSetEx(rs, Priority())) {
                if (!customerOf(rs))
                    return true;
                uncounted.insert(rs.field(QStringLiteral("IDData")).toLongLong());
                return false;
            }
            L += vData.PackageNumber;
            scannedLabels.insert(rs.field(QStringLiteral("IDData")).toLongLong(), vData.PackageNumber);
            return vData.PackageNumber == 0;
        };
        if (!dropWhatCannotPrint(ui, colSelect,
                                 QStringLiteral("IDData, F00002, F00030, IDCustomer, F00036, QuantityType, Quantity, F00159"),
                                 noLabel))
            return false;
        if (L == 0) {
            vbmsg::MsgBox(QStringLiteral("印刷対象がありません"), vbmsg::vbExclamation, QStringLiteral("荷札印刷..."));
            return false;
        }

        qint32 copies = SATOEnabled ? 1 : printingEnvironment().Printing()->Label()->Copies();
        if (mode == ManualStart) {
            quint8 position = 1;
            const QString text = SATOEnabled
                                     ? QStringLiteral("%1 枚の荷札印刷 (ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ) を行います.....").arg(L)
                                     : QStringLiteral("%1 枚 (%2 部) の荷札印刷を行います.....").arg(L).arg(copies);
            if (!ui.askStart(SATOEnabled ? 3 : 2, text, position))
                return false;
            PagePosition = position;
            copies = printingEnvironment().Printing()->Label()->Copies();
        } else if (mode == AutoStart) {
            PagePosition = 1;
            const QString question = SATOEnabled ? QStringLiteral("%1 枚の荷札印刷 (ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ) を開始しますか").arg(L)
                                                 : QStringLiteral("%1 枚 (%2 部) の荷札印刷を開始しますか").arg(L).arg(copies);
            if (!askToStart(question))
                return false;
        }

        ui.showProgress(QString(), QStringLiteral("%1 件の荷札を印刷中...").arg(colSelect.size()));
        QStringList deferred;
        bool hasDeferred = false;
        qint64 deferredLabels = 0, printed = 0;
        auto load = [&](const QString &key, QString &ordererCode) {
            // The row's kept state and the content drawn from one reading of the database.
            dao::ReadTransaction reading(printingDatabase());
            keepRowAsRead(qint32(keyNumber(key)));
            auto rs = rowOf(QStringLiteral("*"), key, dao::RecordsetType::Dynaset);
            if (rs->eof())
                return false;
            ordererCode = vb::Text(rs->field(QStringLiteral("F00004")));
            return vData.LoadFromRecordset(*rs, QString());
        };
        // The labels of a key's turn: those loaded, or those of the scan when the row is gone.
        const auto labelsOf = [&](const QString &key, bool loaded) {
            return loaded ? vData.PackageNumber : scannedLabels.value(keyNumber(key));
        };
        // One copy of one row in the main pass; false when a label failed and the run must stop.
        auto printKey = [&](const QString &key) {
            QString orderer;
            bool ok = true;
            const bool loaded = load(key, orderer);
            if (loaded && uncounted.contains(keyNumber(key)))
                return ok;
            if (loaded) {
                const bool matches = m > 0 && vData.Custom->PrintOption()->Original()->DeliveryOptional == 256 &&
                                     orderer.size() >= 6 && orderer.left(6) == u"107290";
                if (!matches) {
                    ok = Print_DLabel(hwnd, vData);
                } else {
                    if (m >= 3) {
                        hasDeferred = true;
                        deferred << key;
                        deferredLabels += vData.PackageNumber;
                    }
                    if (m == 1 && PagePosition % 2 == 0)
                        ++PagePosition;
                    if (m == 1 || m == 2)
                        ok = PrintLabelPage(hwnd, vData, 1);
                    else if (m == 3 || m == 4)
                        ok = PrintLabelPage(hwnd, vData, 0);
                }
            }
            printed += labelsOf(key, loaded);
            return ok;
        };
        bool stopped = false;
        if (PrintingState::shared().options.PrintOrder) {
            for (qint32 copy = 1; copy <= copies && !stopped; ++copy) {
                printed = 0;
                for (const QString &key : std::as_const(colSelect)) {
                    if (ui.stopRequested() || !printKey(key)) {
                        stopped = true;
                        break;
                    }
                    ui.setProgress(fraction(printed, L));
                }
            }
        } else {
            printed = 0;
            for (const QString &key : std::as_const(colSelect)) {
                if (ui.stopRequested()) {
                    stopped = true;
                    break;
                }
                for (qint32 copy = 1; copy <= copies && !stopped; ++copy) {
                    if (!printKey(key))
                        stopped = true;
                    else
                        ui.setProgress(fraction(printed, qint64(copies) * L));
                }
                if (stopped)
                    break;
            }
        }
        if (!stopped && hasDeferred) {
            // With copies the deferred labels of every pass are counted here, more than the last
            // pass printed: the bar then starts from nothing.
            printed = std::max<qint64>(0, printed - deferredLabels);
            ui.setProgress(fraction(printed, L));
            if (m == 3 || m == 5)
                PagePosition = 7;
            else if (PagePosition % 2 == 0)
                ++PagePosition;
            for (const QString &key : std::as_const(deferred)) {
                if (ui.stopRequested()) {
                    stopped = true;
                    break;
                }
                QString orderer;
                const bool loaded = load(key, orderer);
                if (loaded && !PrintLabelPage(hwnd, vData, m == 3 || m == 4 ? 2 : 1)) {
                    stopped = true;
                    break;
                }
                printed += labelsOf(key, loaded);
                ui.setProgress(fraction(printed, L));
            }
        }
        if (stopped)
            Print_Stop();
        else
            result = finishJob();
    } catch (const NlError &e) {
        failRun(*this, ui, e, QStringLiteral("荷札印刷 - "));
    }
    ui.closeProgress();
    m_readRows.clear();
    showRefusedLabels();
    return result;
}

}  // namespace Jorv_Printing
