/*
 * Shows the outcome of a take-in run and lets the clerk print it or save it to a log. The result
 * text arrives with CR LF line ends, is held in a read-only edit with plain line feeds, and is
 * turned back when Print or Save reads it, so the widget holds the one copy both use. Save goes
 * through writeResultLog, which puts a dated header before the entry. The progress window and the
 * error notice stand apart from that path; the notice opens its log through startTextViewer, which
 * may report a failure after it has returned.
 */
#include "ResultWindows.h"

#include "common/FileName.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include "platform/files/ClerkFile.h"
#include "platform/printers/Printers.h"
#include "platform/process/ProcessStart.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/MsgBox.h"
#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace Jorv_GetData {

namespace {
const QString CrLf = QStringLiteral("\r\n");
// Shared by the log's header and the printed heading, so both write a date the same way.
const QString EraFormat = QStringLiteral("ggg e年 m月 d日  h時 n分");
// The floor for setText's tab stops: short labels keep this spacing, and only wider ones push it
// out.
constexpr qreal DefaultTabStop = 80;   // Qt's own
}  // namespace

QString resultLogHeader(const QDateTime &when)
{
    return QStringLiteral("<----- ") + vb::FormatDate(when, EraFormat) + QStringLiteral(" ----->");
}

QList<safefile::Appender::Repair> writeResultLog(const QString &path, const QString &text, bool append,
                                                 const QDateTime &when)
{
    // The closing CR LF ends the entry's last line, so the header of an entry appended later
    // starts on a line of its own.
    return clerkfile::writeClerkFile(path, sjis::encode(resultLogHeader(when) + CrLf + text + CrLf),
                        append ? clerkfile::ClerkWrite::Append : clerkfile::ClerkWrite::Replace, QStringLiteral("JORVGETD"));
}

// ---- frmAutoProgress ----

frmAutoProgress::frmAutoProgress(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAutoProgress"));
    setWindowTitle(QStringLiteral("自動処理中...しばらくお待ちください"));
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("ProgressText"));
    m_progress->setMinimumWidth(360);
    m_progress->setWordWrap(true);
    auto *label1 = new QLabel(this);
    label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(m_progress);
    layout->addWidget(label1);
}

void frmAutoProgress::setProgressText(const QString &text)
{
    m_progress->setText(text);
    // User input is not excluded here, so a click's handler can run before this returns; a caller
    // must not rely on its state staying untouched across the call.
    QApplication::processEvents();
}

// ---- frmResult ----

frmResult::frmResult(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmResult"));
    setWindowTitle(QStringLiteral("取り込み結果"));
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Toolbar1"));
    // Builds one toolbar button. The key becomes the object name and must stay Latin-1, while the
    // tip is UTF-8 and serves as both the caption and the tool tip.
    const auto add = [&](const char *key, const char *tip, QStyle::StandardPixmap icon, void (frmResult::*slot)()) {
        QAction *a = bar->addAction(style()->standardIcon(icon), QString::fromUtf8(tip));
        a->setObjectName(QString::fromLatin1(key));
        a->setToolTip(QString::fromUtf8(tip));
        connect(a, &QAction::triggered, this, slot);
    };
    add("Print", "印刷", QStyle::SP_FileDialogDetailedView, &frmResult::Print);
    add("Save", "上書き保存", QStyle::SP_DialogSaveButton, &frmResult::Save);
    // A pointer to a QDialog member converts to one of frmResult, so the inherited accept fits the
    // same parameter as the class's own commands.
    add("Exit", "閉じる", QStyle::SP_DialogCloseButton, &QDialog::accept);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("txtResult"));
    // Print and Save read their text back from this widget, so read-only also keeps what they put
    // out equal to what setText was given.
    m_text->setReadOnly(true);
    m_text->setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 11.25));
    layout->addWidget(bar);
    layout->addWidget(m_text);
}

void frmResult::setText(const QString &text)
{
    // Works on a copy with line feeds only. Since text() turns each line feed into CR LF, a lone
    // line feed in the input comes back as a CR LF.
    const QString plain = QString(text).replace(CrLf, QStringLiteral("\n"));
    // The counters stand after "label TAB : TAB": the tab stops clear the widest text before a first
    // tab, so every label's count lines up however wide the labels draw in this font.
    const QFontMetricsF metrics(m_text->font());
    qreal widest = 0;
    for (const QString &line : plain.split(u'\n')) {
        const qsizetype tab = line.indexOf(u'\t');
        // Skips lines without a tab (-1) and lines that begin with one (0): neither has a label to
        // measure.
        if (tab > 0)
            widest = std::max(widest, metrics.horizontalAdvance(line.left(tab)));
    }
    // Two spaces keep the widest label clear of its stop. With a widest label of 100 and a space
    // of 4 the stops lie 108 apart, so a label of 30 also goes on at 108; with no labels the
    // result is 80.
    m_text->setTabStopDistance(std::max(DefaultTabStop, std::ceil(widest + 2 * metrics.horizontalAdvance(u' '))));
    m_text->setPlainText(plain);
}

QString frmResult::text() const
{
    // toPlainText returns a fresh string, so the replacement leaves the widget's own text as it
    // is.
    return m_text->toPlainText().replace(QStringLiteral("\n"), CrLf);
}

void frmResult::Print()
{
    // While the window is disabled, a click handled during the job cannot start a second one or
    // close the window.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The clerk's default printer or none, on the paper it is set to; the orientation is portrait.
        const QString printer = printers::printoutPrinterName();
        printers::PageSetup setup;
        setup.paperSize = printers::printerSettings(printer).paperSize;
        printers::printDocument(printer, QStringLiteral("取り込み結果"), setup,
                                [this](QPainter &p, const std::function<void()> &newPage) {
            QFont f = vbform::makeFont(QStringLiteral("ＭＳ ゴシック"), 12);
            p.setFont(f);
            int y = p.fontMetrics().height();   // an empty line
            // y is the top of a row and drawText wants the baseline, hence the ascent. With a
            // height of 20 and an ascent of 16 the heading's baseline is at 36, and the list
            // starts at 60.
            p.drawText(0, y + p.fontMetrics().ascent(),
                       QStringLiteral("「取り込み結果 一覧表」 - ") + vb::FormatDate(QDateTime::currentDateTime(), EraFormat));
            y += 2 * p.fontMetrics().height();   // the heading and one empty line
            // The font shrinks only after y has moved on, so the gap under the heading is measured
            // at 12 points and the rows below at 10.
            f.setPointSizeF(10);
            p.setFont(f);
            const int pageHeight = p.device()->height();
            for (const QString &line : text().split(CrLf)) {
                // Tested before drawing, so no page is begun unless a line is left for it. With
                // rows of 15 on a page of 1000, a row at 985 still fits and one at 986 goes to the
                // top of the next page.
                if (y + p.fontMetrics().height() > pageHeight) {
                    newPage();
                    y = 0;
                }
                p.drawText(0, y + p.fontMetrics().ascent(), line);
                y += p.fontMetrics().height();
            }
        });
    } catch (const std::exception &e) {
        // No printer, a page or the hand-over refused: the job is dropped and the clerk told, as the
        // print history's printout does.
        const NlError error = printers::printoutError(e, QStringLiteral("JORVGETD"));
        vbmsg::showError(error, vbmsg::vbExclamation, QStringLiteral("取り込み結果の印刷 - ") + error.source(), this);
    }
    // Reached after a reported failure too, because the handler above does not rethrow. Override
    // cursors stack, so the one set at the start needs exactly one restore.
    QApplication::restoreOverrideCursor();
    setEnabled(true);
}

void frmResult::Save()
{
    // With a folder set the dialog is offered Takein.log inside it; without one it gets an empty
    // start path.
    const QString dir = folder.isEmpty() ? QString() : folder + QStringLiteral("/Takein.log");
    // The dialog asks nothing about an existing file: the one question is the program's own below,
    // whose いいえ appends.
    const QString path = vbmsg::GetSaveFileName(this, QStringLiteral("取り込み結果の保存"), dir,
                                                QStringLiteral("*.log|*.log|*.*|*.*"), false);
    if (path.isEmpty())
        return;
    try {
        // A database's file is refused before the question: neither answer could be carried out.
        clerkfile::refuseClerkTarget(path, QStringLiteral("JORVGETD"));
        bool append = false;
        // Where no size comes back for the path there is nothing to ask about, and append stays
        // false.
        if (filenames::regularFileSize(path)) {
            // The second of the three buttons, いいえ, is the default, so pressing Enter without
            // reading adds to the log instead of replacing it.
            const int answer = vbmsg::MsgBox(QFileInfo(path).fileName() + QStringLiteral(" を上書きしますか") + CrLf + CrLf
                                                 + QStringLiteral("(いいえ を選択すると追加書込みを行います)"),
                                             vbmsg::vbYesNoCancel | vbmsg::vbQuestion | vbmsg::vbDefaultButton2,
                                             QStringLiteral("保存確認"), this);
            // Cancel leaves before anything is written; はい keeps append false and so replaces the
            // file.
            if (answer == vbmsg::vbCancel)
                return;
            append = answer == vbmsg::vbNo;
        }
        // What the append found of a stopped append to the log is told as the error log tells it.
        for (const safefile::Appender::Repair &r : writeResultLog(path, text(), append, QDateTime::currentDateTime()))
            vbmsg::MsgBox(safefile::appendRepairText(r), r.cut() ? vbmsg::vbInformation : vbmsg::vbExclamation,
                          QStringLiteral("取り込み結果の保存"), this);
    } catch (const NlError &e) {
        // The error's number follows its description in brackets, so a refusal raised as 70 ends
        // in "(70)".
        vbmsg::MsgBox(e.description() + QStringLiteral("(%1)").arg(e.number()), vbmsg::vbExclamation,
                      QStringLiteral("取り込み結果の保存"), this);
    }
}

// ---- dlgError ----

dlgError::dlgError(const QString &logPath, const QString &viewer, QWidget *parent)
    : QDialog(parent), m_logPath(logPath), m_viewer(viewer)
{
    setObjectName(QStringLiteral("dlgError"));
    setWindowTitle(QStringLiteral("得意先（発注者）情報取込エラー"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picError"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    m_msg = new QLabel(this);
    m_msg->setObjectName(QStringLiteral("lblMsg"));
    m_msg->setText(QStringLiteral("得意先（発注者）情報取込処理にてエラーが発生しました。\r\n\r\n"
                                  "エラーの詳細につきましては、以下に格納されたエラーログを御参照\r\n\r\n下さい。"));
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(m_msg, 1);
    m_path = new QPlainTextEdit(this);
    m_path->setObjectName(QStringLiteral("txtLogPath"));
    m_path->setReadOnly(true);
    // A read-only edit, unlike a plain label, lets the clerk select and copy the path by default.
    m_path->setPlainText(QStringLiteral("エラーログの格納場所：\n\n") + logPath);
    m_path->setMaximumHeight(80);
    auto *buttons = new QHBoxLayout;
    auto *log = new QPushButton(QStringLiteral("ﾛｸﾞ表示"), this);
    log->setObjectName(QStringLiteral("btnLog"));
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch();
    buttons->addWidget(log);
    buttons->addWidget(close);
    layout->addLayout(top);
    layout->addWidget(m_path);
    layout->addLayout(buttons);
    // Showing the log does not close the notice, so the path stays in view and the log can be
    // opened again.
    connect(log, &QPushButton::clicked, this, &dlgError::showLog);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

QString dlgError::message() const
{
    return m_msg->text();
}

void dlgError::showLog()
{
    // Passes the notice's own title on, so a box about the viewer carries the same heading as the
    // window it came from.
    startTextViewer(m_viewer, m_logPath, this, windowTitle());
}

void startTextViewer(const QString &viewer, const QString &path, QWidget *parent, const QString &title)
{
    // Built before the start because both outcomes use it: alone when the viewer does not start,
    // and followed by the path and the reason when it fails later.
    const QString cannot = QStringLiteral("ﾌﾟﾛｸﾞﾗﾑ [") + viewer + QStringLiteral("] を起動できません(53)");
    // The viewer's reason comes later, from the event loop: the box goes over the window only
    // while the window is there.
    const QPointer<QWidget> owner(parent);
    // The callback can run after this function has returned, so it captures copies of the strings,
    // not references. If the window has been closed by then, the guarded pointer gives null and
    // the box has no owner.
    const bool started = nlprocess::startViewer(viewer, {path}, [cannot, path, owner, title](const QString &reason) {
        vbmsg::MsgBox(cannot + QStringLiteral("\r\n\r\n") + path + QStringLiteral("\r\n") + reason, vbmsg::vbExclamation,
                      title, owner.data());
    });
    // Covers only a start refused at once, when no reason is at hand; true means just that the
    // start was accepted, and a later failure is told by the callback.
    if (!started)
        vbmsg::MsgBox(cannot, vbmsg::vbExclamation, title, parent);
}

}  // namespace Jorv_GetData
