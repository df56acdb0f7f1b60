/*
 * Builds the modal window for saving delivery records to a file and runs the export from it. The
 * constructor lays out the controls and sets the defaults; the browse button only fills in the
 * file name, and the start button gathers the controls' state into one ExportRequest for
 * SaveDelivery. The export runs inside the click handler, which returns only when it has ended, so
 * the controls are disabled and a progress picture is shown meanwhile. The database path comes
 * from a process-wide string that must be set before a start, while the row ids belong to each
 * window.
 */
#include "frmBackup.h"
#include "common/NlError.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace Jorv_Cooperation {

QString &libraryDatabasePath()
{
    // One string for the whole process, empty until assigned through the returned reference. It is
    // read at each start, so a path set after the window was built still counts.
    static QString path;
    return path;
}

frmBackup::frmBackup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBackup"));
    setWindowTitle(QStringLiteral("納品 ﾃﾞｰﾀ の退避"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // Positions and sizes are in twips, 1440 to the inch: at 96 dpi the 6090 x 3540 window becomes
    // 406 x 236 pixels.
    const auto place = [this](QWidget *w, int left, int top, int width, int height) {
        w->setGeometry(vbform::twipsToPixelsX(left, this), vbform::twipsToPixelsY(top, this),
                       vbform::twipsToPixelsX(width, this), vbform::twipsToPixelsY(height, this));
    };
    setFixedSize(vbform::twipsToPixelsX(6090, this), vbform::twipsToPixelsY(3540, this));

    fraType = new QGroupBox(QStringLiteral("退避種別"), this);
    fraType->setObjectName(QStringLiteral("fraType"));
    place(fraType, 240, 240, 4095, 1815);
    struct Option {
        int index;
        const char *caption;
        int top, width;
    };
    // The blanks line the byte counts up as the captions show them.
    const Option options[] = {
        {1, "納品情報 (2F ： 1000 ﾊﾞｲﾄ + 改行)", 840, 3015},
        {2, "納品情報 (1D ：  450 ﾊﾞｲﾄ + 改行)", 360, 2955},
        {3, "納品情報 (2G ： 2000 ﾊﾞｲﾄ + 改行)", 1320, 3015},
    };
    // The index, not the place in the list, ties a button to its record kind in chosenKind, and
    // slot 0 stays null. On screen the tops put 1D first (360), then 2F (840), then 2G (1320).
    for (const Option &o : options) {
        optType[o.index] = new QRadioButton(QString::fromUtf8(o.caption), fraType);
        optType[o.index]->setObjectName(QStringLiteral("optType%1").arg(o.index));
        place(optType[o.index], 360, o.top, o.width + 600, 255);
    }

    cmdAction[0] = new QPushButton(QStringLiteral("開始(&S)"), this);
    place(cmdAction[0], 4620, 300, 1155, 615);
    cmdAction[1] = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    place(cmdAction[1], 4620, 1080, 1155, 435);
    for (int i = 0; i < 2; ++i) {
        cmdAction[i]->setObjectName(QStringLiteral("cmdAction%1").arg(i));
        // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter in
        // the file name field would press one of them.
        cmdAction[i]->setAutoDefault(false);
    }
    Label1 = new QLabel(QStringLiteral("保存 ﾌｧｲﾙ"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    place(Label1, 240, 2400, 840, 180);
    txtFile = new QLineEdit(this);
    txtFile->setObjectName(QStringLiteral("txtFile"));
    place(txtFile, 240, 2640, 4395, 315);
    vbform::selectAllOnFocus(txtFile);
    cmdFind = new QPushButton(QStringLiteral("参照(&F)"), this);
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    cmdFind->setAutoDefault(false);
    place(cmdFind, 4800, 2580, 1035, 435);
    chkAppend = new QCheckBox(QStringLiteral("追加書込みする(&A)"), this);
    chkAppend->setObjectName(QStringLiteral("chkAppend"));
    place(chkAppend, 360, 3060, 1875 + 600, 195 + 60);
    picPercent = new vbform::ProgressPicture(this, true);
    picPercent->setObjectName(QStringLiteral("picPercent"));
    picPercent->setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 12, true));
    // Lies over the file name row and the append box (top 2340 to 3375), so it stays hidden except
    // during a start.
    place(picPercent, 240, 2340, 5715, 1035);
    picPercent->hide();

    setTabOrder(optType[1], optType[2]);
    setTabOrder(optType[2], optType[3]);
    setTabOrder(optType[3], txtFile);
    setTabOrder(txtFile, cmdFind);
    setTabOrder(cmdFind, chkAppend);
    setTabOrder(chkAppend, cmdAction[0]);
    setTabOrder(cmdAction[0], cmdAction[1]);

    // Loading: 2G, an empty name, overwrite.
    optType[3]->setChecked(true);
    txtFile->clear();
    chkAppend->setChecked(false);

    connect(cmdFind, &QPushButton::clicked, this, &frmBackup::cmdFindClick);
    connect(cmdAction[0], &QPushButton::clicked, this, &frmBackup::cmdStartClick);
    connect(cmdAction[1], &QPushButton::clicked, this, &QDialog::reject);

    // Centres over the parent's frame, or over the primary screen without a parent. With neither,
    // the rectangle is invalid and the window is not moved.
    const QWidget *owner = parentWidget();
    const QRect around = owner ? owner->frameGeometry()
                               : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect());
    if (around.isValid())
        move(around.center() - rect().center());
}

std::function<void(frmBackup &)> &frmBackup::presenter()
{
    // Kept in a static so that a replacement assigned through the reference holds for later calls
    // too.
    static std::function<void(frmBackup &)> present = [](frmBackup &window) { window.exec(); };
    return present;
}

RecordKind frmBackup::chosenKind() const
{
    if (optType[1]->isChecked())
        return RecordKind::Kind2F;
    if (optType[2]->isChecked())
        return RecordKind::Kind1D;
    // Also the answer when no option is checked.
    return RecordKind::Kind2G;
}

void frmBackup::cmdFindClick()
{
    // The name must lie in a folder that exists: else the dialog says so and asks again.
    QString start = m_lastChosen;
    for (;;) {
        const QString chosen =
            vbmsg::GetSaveFileName(this, QStringLiteral("保存先のﾌｧｲﾙ..."), start,
                                   QStringLiteral("ﾃﾞｰﾀ ﾌｧｲﾙ|*.txt;*.dat|すべての ﾌｧｲﾙ|*.*"), false);
        if (chosen.isEmpty())
            return;
        // Tests the folder, not the file: for /data/out/x.dat it is /data/out that must exist, and
        // x.dat may be new.
        if (QFileInfo(QFileInfo(chosen).absolutePath()).isDir()) {
            m_lastChosen = chosen;
            txtFile->setText(chosen);
            return;
        }
        vbmsg::MsgBox(chosen + QStringLiteral("\r\n") + NlError::runTimeErrorText(76), vbmsg::vbExclamation,
                      QStringLiteral("保存先のﾌｧｲﾙ..."), this);
        // The next round opens at the refused name, but m_lastChosen keeps the last accepted one,
        // so cancelling now leaves both it and the text field unchanged.
        start = chosen;
    }
}

void frmBackup::cmdStartClick()
{
    // Trimming serves this test only; the request gets the text as typed.
    if (txtFile->text().trimmed().isEmpty()) {
        vbmsg::Beep();
        txtFile->setFocus();
        return;
    }
    const auto enableWindow = [this](bool on) {
        // Direct children are enough, since disabling fraType disables the option buttons inside
        // it.
        for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w != picPercent)
                w->setEnabled(on);
    };
    enableWindow(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    picPercent->show();
    picPercent->raise();
    picPercent->draw(0, true);
    // Asked with the window already disabled; a No skips the export and falls through to the same
    // restoring steps below.
    if (vbmsg::MsgBox(QStringLiteral("ﾃﾞｰﾀ の退避を開始しますか"), vbmsg::vbYesNo | vbmsg::vbQuestion,
                      QStringLiteral("確認"), this) == vbmsg::vbYes) {
        ExportRequest request;
        request.kind = chosenKind();
        request.databasePath = libraryDatabasePath();
        request.fileName = txtFile->text();
        request.append = chkAppend->isChecked();
        request.rowIds = m_rowIds;
        // The result is not needed here: SaveDelivery has already shown any error it caught, and
        // the window stays open for another start either way.
        SaveDelivery(request, [this](double fraction) { picPercent->draw(fraction, false); });
    }
    picPercent->hide();
    // Pairs with the one setOverrideCursor above; Qt stacks these cursors, so a path that missed
    // this call would leave the wait cursor on.
    QApplication::restoreOverrideCursor();
    enableWindow(true);
}

}  // namespace Jorv_Cooperation
