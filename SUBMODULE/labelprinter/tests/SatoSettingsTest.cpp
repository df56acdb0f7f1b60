#include "SatoFixture.h"
#include "SUBMODULE/labelprinter/IniFile.h"
#include "SUBMODULE/labelprinter/clsSATO.h"
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Jorv_Sato;
using SettingsFile = satotest::Fixture;

namespace {
// As an ordinary user: whether the settings window would let the clerk store at path ("may" or
// "may-not"), then whether storing there succeeded ("stored" or "refused").
QString judgedThenStoredAsOrdinaryUser(const QString &path)
{
    return nalotest::inProcessOfOrdinaryUser([&] {
        const bool may = mayStore(path);
        SatoSettings s;
        s.PrDriver = QStringLiteral("SATO-NEW");
        const bool stored = storeSettings(s, path);
        return QStringLiteral("%1 %2").arg(may ? u"may" : u"may-not", stored ? u"stored" : u"refused");
    });
}
}

TEST_F(SettingsFile, missingFileGivesTheDefaults)
{
    const SatoSettings s = loadSettings(iniPath);
    EXPECT_EQ(s.PrDriver, QString());
    EXPECT_EQ(s.DTagDx, 1);
    EXPECT_EQ(s.DTagDy, 1);
    EXPECT_EQ(s.CopyS, 1);
    EXPECT_EQ(s.Speed, 0);
    EXPECT_EQ(s.Noudo, 1);
    EXPECT_FALSE(s.Keisen);
    EXPECT_EQ(s.BarType, QStringLiteral("B"));
    EXPECT_EQ(s.FilePath, iniPath);
    EXPECT_FALSE(QFile::exists(iniPath));   // reading creates nothing
}

TEST_F(SettingsFile, numbersAreTheirLeadingNumberRoundedHalfToEven)
{
    struct Case { const char *stored; qint32 read; } cases[] = {
        {"", 0}, {"2.5", 2}, {"3.5", 4}, {"12abc", 12}, {"abc", 0}, {"  7  ", 7}, {"-3", -3}, {"1e3", 1000},
        {"2147483647", 2147483647},
    };
    for (const Case &c : cases) {
        writeIni(QStringLiteral("[Label]\r\nDTagDx=%1\r\n").arg(QString::fromUtf8(c.stored)));
        EXPECT_EQ(loadSettings(iniPath).DTagDx, c.read) << c.stored;
    }
}

TEST_F(SettingsFile, aNumberBeyond32BitsFailsTheCreation)
{
    writeSettings(QStringLiteral("SATO-TEST"), QStringLiteral("Speed=4\r\n"));
    clsSATO first(clsSATO::Creation::Quiet, iniPath);
    writeIni(QStringLiteral("[Label]\r\nCopyS=2147483648\r\n"));
    EXPECT_EQ(nalotest::errorNumberOf([&] { clsSATO second(clsSATO::Creation::Quiet, iniPath); }), 6);
    EXPECT_EQ(settings().Speed, 4);   // the settings loaded before stay
}

TEST_F(SettingsFile, rulesOnlyForOneAndTextsAsStored)
{
    struct Case { const char *stored; bool on; } cases[] = {{"1", true}, {"01", false}, {"True", false}, {"", false}, {" 1 ", true}};
    for (const Case &c : cases) {
        writeIni(QStringLiteral("[Label]\r\nKeisen=%1\r\n").arg(QString::fromUtf8(c.stored)));
        EXPECT_EQ(loadSettings(iniPath).Keisen, c.on) << c.stored;
    }
    // An empty value is read as empty, not as the default.
    writeIni(QStringLiteral("[Sato]\r\nPrDriver=\r\n[BarSet]\r\nBarType=\r\n"));
    EXPECT_EQ(loadSettings(iniPath).BarType, QString());
}

TEST_F(SettingsFile, sectionsAndKeysWithoutRegardToCaseValuesTrimmed)
{
    writeIni(QStringLiteral("; label printer\r\n[ sato ]\r\n  prdriver =  ｻﾄｰ SATO 印刷機  \r\n[LABEL]\r\nnoudo=4\r\n"));
    const SatoSettings s = loadSettings(iniPath);
    EXPECT_EQ(s.PrDriver, QStringLiteral("ｻﾄｰ SATO 印刷機"));
    EXPECT_EQ(s.Noudo, 4);
}

TEST_F(SettingsFile, valuesAreCutTo127Bytes)
{
    const QString ascii(130, u'A');
    const QString kanji(64, u'漢');   // 128 bytes
    const QString fits = QString(63, u'漢') + u'A';   // 127 bytes
    struct Case { QString stored, read; } cases[] = {
        {ascii, QString(127, u'A')}, {kanji, QString(63, u'漢')}, {fits, fits},
    };
    for (const Case &c : cases) {
        writeSettings(c.stored, QString());
        EXPECT_EQ(loadSettings(iniPath).PrDriver, c.read) << c.stored.size();
    }
}

TEST_F(SettingsFile, storingWritesTheEightValuesInOrderInCp932WithCrLf)
{
    SatoSettings s;
    s.PrDriver = QStringLiteral(" SATO 倉庫 ");
    s.DTagDx = -3;
    s.DTagDy = 12;
    s.CopyS = 2;
    s.Speed = 4;
    s.Noudo = 5;
    s.Keisen = true;
    s.BarType = QStringLiteral("BD");
    ASSERT_TRUE(storeSettings(s, iniPath));
    EXPECT_EQ(iniBytes(), sjis::encode(QStringLiteral("[Sato]\r\nPrDriver=SATO 倉庫\r\n"
                                                      "[Label]\r\nDTagDx=-3\r\nDTagDy=12\r\nCopyS=2\r\nSpeed=4\r\nNoudo=5\r\nKeisen=1\r\n"
                                                      "[BarSet]\r\nBarType=BD\r\n")));
    const SatoSettings back = loadSettings(iniPath);
    EXPECT_EQ(back.PrDriver, QStringLiteral("SATO 倉庫"));
    EXPECT_EQ(back.DTagDx, -3);
    EXPECT_TRUE(back.Keisen);
}

TEST_F(SettingsFile, rewritingKeepsEveryOtherLine)
{
    writeIni(QStringLiteral("; 設定\r\n[Other]\r\nPrDriver=keep\r\n\r\n[label]\r\nmemo=note\r\nSPEED=3\r\n\r\n[Sato]\r\nPrDriver=old\r\n"));
    ASSERT_TRUE(IniFile::WriteIniString(iniPath, QStringLiteral("Label"), QStringLiteral("Speed"), QStringLiteral("5")));
    ASSERT_TRUE(IniFile::WriteIniString(iniPath, QStringLiteral("Label"), QStringLiteral("Noudo"), QStringLiteral("2")));
    ASSERT_TRUE(IniFile::WriteIniString(iniPath, QStringLiteral("Sato"), QStringLiteral("PrDriver"), QStringLiteral("new")));
    ASSERT_TRUE(IniFile::WriteIniString(iniPath, QStringLiteral("BarSet"), QStringLiteral("BarType"), QStringLiteral("D")));
    EXPECT_EQ(iniBytes(), sjis::encode(QStringLiteral("; 設定\r\n[Other]\r\nPrDriver=keep\r\n\r\n[label]\r\nmemo=note\r\nSpeed=5\r\n"
                                                      "Noudo=2\r\n\r\n[Sato]\r\nPrDriver=new\r\n[BarSet]\r\nBarType=D\r\n")));
    // Nothing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"SatoBPR.ini", "SatoBPR.ini.lock"}));
}

TEST_F(SettingsFile, aFileThatCannotBeWrittenIsReported)
{
    // A folder that is a file cannot take the settings file, whoever runs the test.
    QFile blocker(dir.file(QStringLiteral("folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.file(QStringLiteral("folder/SatoBPR.ini"));
    EXPECT_FALSE(storeSettings(SatoSettings{}, path));

    // The dialog's OK with such a file: the settings stay in memory and the failure is shown.
    writeSettings(QStringLiteral("SATO-TEST"), QStringLiteral("Speed=3\r\n"));
    clsSATO sato(clsSATO::Creation::Quiet, iniPath);
    settings().FilePath = path;
    frmSetting::presenter() = [](frmSetting &w) {
        w.show();
        w.cobSpeed->setCurrentIndex(3);
        w.cmdAction[0]->click();
    };
    sato.ShowSetting();
    EXPECT_EQ(settings().Speed, 5);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("設定ﾌｧｲﾙ に書き込めません\r\n") + path +
                                           QStringLiteral("\r\n\r\n設定は、このﾌﾟﾛｸﾞﾗﾑ の終了まで有効です"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ 設定..."));
}

// Whether the clerk is the administrator of the settings is judged by what storing needs: the
// file is replaced through a temporary in its folder, so a file the clerk may write in a folder the
// clerk may not is not the clerk's to store. In every case the judgement and the store agree (run
// as an ordinary user: root gives itself up for nobody in the child).
TEST_F(SettingsFile, theClerkMayStoreExactlyWhereStoringSucceeds)
{
    const bool root = ::geteuid() == 0;
    const struct {
        const char *what;
        mode_t folder, file;
        bool stored;
    } cases[] = {
        {"file and folder writable", 0777, 0666, true},
        {"the file writable, its folder not", 0555, 0666, false},
        {"the folder writable, the file not", 0777, 0444, false},
        // Only the file's owner (or the folder's) may rename over it there: root's file is not
        // nobody's, an ordinary user's own file is.
        {"a sticky folder", 01777, 0666, !root},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.file(QStringLiteral("program%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/SatoBPR.ini");
        QFile ini(path);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Sato]\r\nPrDriver=SATO-OLD\r\n");
        ini.close();
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.file), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folder), 0);
        const QString seen = judgedThenStoredAsOrdinaryUser(path);
        EXPECT_EQ(seen, c.stored ? QStringLiteral("may stored") : QStringLiteral("may-not refused"));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        EXPECT_EQ(loadSettings(path).PrDriver, c.stored ? QStringLiteral("SATO-NEW") : QStringLiteral("SATO-OLD"));
    }
}

// A settings file whose folder is still to be made: storing makes it, where the nearest folder
// there lets the clerk; the judgement says the same beforehand (a missing folder refuses nothing
// that storing would do).
TEST_F(SettingsFile, aFolderStillToBeMadeIsJudgedByTheNearestFolderThere)
{
    const struct {
        const char *what;
        mode_t nearest;
        bool stored;
    } cases[] = {
        {"the nearest folder writable", 0777, true},
        {"the nearest folder not writable", 0555, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString nearest = dir.file(QStringLiteral("home%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(nearest));
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(nearest).constData(), c.nearest), 0);
        const QString path = nearest + QStringLiteral("/config/nalo5/SatoBPR.ini");
        const QString seen = judgedThenStoredAsOrdinaryUser(path);
        EXPECT_EQ(seen, c.stored ? QStringLiteral("may stored") : QStringLiteral("may-not refused"));
        ::chmod(QFile::encodeName(nearest).constData(), 0755);
        EXPECT_EQ(QFile::exists(path), c.stored);
    }
}

// Where a folder of the settings file is to be made, an ordinary file or a link to nothing stands
// in its way, and a settings file that is a link to nothing is made where the link points: the
// judgement agrees with storing and says why it refuses.
TEST_F(SettingsFile, whatStandsWhereAFolderIsToBeMadeIsJudgedAsStoringMeetsIt)
{
    const struct {
        const char *what;
        const char *made;   // what stands at "<nearest>/config": a file, a link to nothing or a folder
        const char *path;   // the settings file below <nearest>
        const char *link;   // where <nearest>/SatoBPR.ini points ("": no link there)
        bool stored;
        int reason;         // errno of the refusal
    } cases[] = {
        {"an ordinary file where a folder is to be made", "file", "config/nalo5/SatoBPR.ini", "", false, ENOTDIR},
        {"an ordinary file as the settings file's folder", "file", "config/SatoBPR.ini", "", false, ENOTDIR},
        {"a link to nothing where a folder is to be made", "link", "config/nalo5/SatoBPR.ini", "", false, ENOENT},
        {"a link to nothing as the settings file's folder", "link", "config/SatoBPR.ini", "", false, ENOENT},
        {"the settings file a link to nothing in a folder there", "folder", "SatoBPR.ini", "config/SatoBPR.ini", true, 0},
        {"the settings file a link to nothing in a folder not there", "folder", "SatoBPR.ini", "gone/SatoBPR.ini", false,
         ENOENT},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString nearest = dir.file(QStringLiteral("place%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(nearest));
        const QByteArray config = QFile::encodeName(nearest + QStringLiteral("/config"));
        if (std::strcmp(c.made, "file") == 0) {
            QFile f(QFile::decodeName(config));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        } else if (std::strcmp(c.made, "link") == 0) {
            ASSERT_EQ(::symlink(QFile::encodeName(nearest + QStringLiteral("/gone")).constData(), config.constData()), 0);
        } else {
            ASSERT_EQ(::mkdir(config.constData(), 0777), 0);
            ASSERT_EQ(::chmod(config.constData(), 0777), 0);
        }
        if (*c.link) {
            ASSERT_EQ(::symlink(QFile::encodeName(nearest + u'/' + QString::fromUtf8(c.link)).constData(),
                                QFile::encodeName(nearest + QStringLiteral("/SatoBPR.ini")).constData()),
                      0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(nearest).constData(), 0777), 0);
        const QString path = nearest + u'/' + QString::fromUtf8(c.path);
        errno = 0;
        EXPECT_EQ(mayStore(path), c.stored);
        if (!c.stored) {
            EXPECT_EQ(errno, c.reason) << std::strerror(errno);
        }
        EXPECT_EQ(judgedThenStoredAsOrdinaryUser(path), c.stored ? QStringLiteral("may stored") : QStringLiteral("may-not refused"));
        ::chmod(QFile::encodeName(nearest).constData(), 0755);
    }
}

// Awkward names for the settings file: the judgement agrees with storing in each (as an ordinary
// user), whether or not storing succeeds there.
TEST_F(SettingsFile, awkwardNamesAreJudgedAsStoringMeetsThem)
{
    const QString base = dir.file(QStringLiteral("awkward"));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/real")));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/closed/config")));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/SatoDir.ini")));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/kept")));
    {
        QFile kept(base + QStringLiteral("/kept/SatoBPR.ini"));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    }
    const QByteArray b = QFile::encodeName(base);
    ASSERT_EQ(::symlink((b + "/real").constData(), (b + "/linked").constData()), 0);
    ASSERT_EQ(::symlink((b + "/real").constData(), (b + "/SatoLink.ini").constData()), 0);
    ASSERT_EQ(::chmod((b + "/kept/SatoBPR.ini").constData(), 0444), 0);
    for (const char *folder : {"", "/real", "/closed", "/closed/config", "/kept"})
        ASSERT_EQ(::chmod((b + folder).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod((b + "/closed").constData(), 0666), 0);   // no search right: nothing below is reached
    QString longPath = base;
    for (int i = 0; i < 25; ++i)
        longPath += u'/' + QString(200, u'd');
    longPath += QStringLiteral("/SatoBPR.ini");
    const struct {
        const char *what;
        QString path;
    } cases[] = {
        {"a folder reached through a link to a folder", base + QStringLiteral("/linked/SatoBPR.ini")},
        {"the settings file a folder", base + QStringLiteral("/SatoDir.ini")},
        {"the settings file a link to a folder", base + QStringLiteral("/SatoLink.ini")},
        {"a name ending in a slash", base + QStringLiteral("/real/SatoBPR.ini/")},
        {"a name ending in a blank, the file without it read only", base + QStringLiteral("/kept/SatoBPR.ini ")},
        {"a folder without search right above", base + QStringLiteral("/closed/config/SatoBPR.ini")},
        {"a folder still to be made below one without search right", base + QStringLiteral("/closed/new/SatoBPR.ini")},
        {"a name longer than a file name may be", base + u'/' + QString(300, u'n')},
        {"a path longer than a path may be", longPath},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString seen = judgedThenStoredAsOrdinaryUser(c.path);
        EXPECT_TRUE(seen == QStringLiteral("may stored") || seen == QStringLiteral("may-not refused")) << seen.toStdString();
    }
    ::chmod((b + "/closed").constData(), 0755);
}

// A folder the clerk may search and write but not read: the judgement lets the clerk store there,
// yet storing is refused.
TEST_F(SettingsFile, aFolderWithoutReadRightIsJudgedAsStoringMeetsIt)
{
    const QString blind = dir.file(QStringLiteral("blind"));
    ASSERT_TRUE(QDir().mkpath(blind));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(blind).constData(), 0733), 0);
    const QString seen = judgedThenStoredAsOrdinaryUser(blind + QStringLiteral("/SatoBPR.ini"));
    EXPECT_TRUE(seen == QStringLiteral("may stored") || seen == QStringLiteral("may-not refused")) << seen.toStdString();
}
