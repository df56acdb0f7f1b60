/*
 * Checks how settings are read, written and refused in the user and machine trees, using a
 * TempRegistry made before the first registry call. The tests work from both sides: some store
 * values through registry::set or a raw file and read them through the settings functions, others
 * save through those functions and look the result up by full key. Values live in the registry
 * object's lifetime, so a step inside one test may depend on the writes before it.
 */
#include "platform/registry/modRegistry.h"
#include "testing/NaloTest.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>

using namespace modRegistry;
using registry::Hive;

namespace {
// Spelled out here instead of being built with SectionKey, so a changed root path makes the tests
// that use it fail.
const QString Root = QStringLiteral("SOFTWARE\\Brelt\\EDI\\Nalo5");
}

TEST(modRegistry, userReadFallsBackToMachineThenDefault)
{
    const struct {
        const char *what;
        // nullopt means the value is never written, while an empty string is written as a value
        // without text. The last two rows depend on that difference.
        std::optional<QString> user, machine;
        QString userResult, machineResult;
    } rows[] = {
        {"nothing stored", std::nullopt, std::nullopt, "6500", "6500"},
        {"machine only", std::nullopt, QStringLiteral("7000"), "7000", "7000"},
        {"user and machine", QStringLiteral("8000"), QStringLiteral("7000"), "8000", "7000"},
        {"user only", QStringLiteral("8000"), std::nullopt, "8000", "6500"},
        {"empty user value does not fall back", QString(QLatin1String("")), QStringLiteral("7000"), "", "7000"},
        {"empty machine value does not fall back", std::nullopt, QString(QLatin1String("")), "", ""},
    };
    for (const auto &r : rows) {
        // Made anew for each row, because a leftover would change later results: the machine value
        // 7000 from the third row would turn the 6500 expected in "user only" into 7000.
        nalotest::TempRegistry reg;
        if (r.user) {
            ASSERT_TRUE(registry::set(Hive::CurrentUser, Root + QStringLiteral("\\Settings"), QStringLiteral("MainWidth"), *r.user));
        }
        if (r.machine) {
            ASSERT_TRUE(registry::set(Hive::LocalMachine, Root + QStringLiteral("\\Settings"), QStringLiteral("MainWidth"), *r.machine));
        }
        // The user value wins, then the machine value, then the default. With only 7000 in the
        // machine tree this gives 7000; with neither it gives 6500.
        const QString u = GetUserSetting(QStringLiteral("Settings"), QStringLiteral("MainWidth"), QStringLiteral("6500"));
        EXPECT_EQ(u, r.userResult) << r.what;
        // QString compares null and empty as equal, so the check above can't tell them apart and
        // this one is needed for the empty rows.
        EXPECT_FALSE(u.isNull()) << r.what;
        EXPECT_EQ(GetMachineSetting(QStringLiteral("Settings"), QStringLiteral("MainWidth"), QStringLiteral("6500")),
                  r.machineResult)
            << r.what;
    }
}

TEST(modRegistry, otherValueTypesReadAsDecimalOrEmptyAndCountAsFound)
{
    nalotest::TempRegistry reg;
    const QString key = SectionKey(QStringLiteral("View"));
    // The program writes texts only; other types come from a file an administrator wrote.
    {
        // The inner scope closes the file, which flushes it, before the next registry call.
        // Truncate replaces the whole content, so this has to come before Column4 is set.
        QFile f(reg.userPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[" + key.toUtf8() + "]\n\"Column1\"=dword:300\n\"Column2\"=dword:-1\n\"Column3\"=hex:0102\n");
    }
    // The stored text has five characters with a null in the middle; reading it gives only the
    // "12" before the null.
    ASSERT_TRUE(registry::set(Hive::CurrentUser, key, QStringLiteral("Column4"), QStringLiteral("12") + QChar(0) + QStringLiteral("34")));
    // Machine values that must not show through.
    for (const char *n : {"Column1", "Column2", "Column3", "Column4"})
        ASSERT_TRUE(registry::set(Hive::LocalMachine, key, QString::fromLatin1(n), QStringLiteral("machine")));

    // The digits after dword: are taken as decimal, so 300 stays 300 and is not read as
    // hexadecimal 768.
    EXPECT_EQ(GetUserSetting(QStringLiteral("View"), QStringLiteral("Column1"), QStringLiteral("d")), QStringLiteral("300"));
    EXPECT_EQ(GetUserSetting(QStringLiteral("View"), QStringLiteral("Column2"), QStringLiteral("d")), QStringLiteral("-1"));
    // Empty, rather than "d" or "machine", shows that a value of an unreadable type still counts
    // as found and stops the fallback.
    EXPECT_EQ(GetUserSetting(QStringLiteral("View"), QStringLiteral("Column3"), QStringLiteral("d")), QString());
    EXPECT_EQ(GetUserSetting(QStringLiteral("View"), QStringLiteral("Column4"), QStringLiteral("d")), QStringLiteral("12"));

    // Starting from "stale" proves that the output is overwritten. It ends up empty both for
    // Column3 and for the absent Column9, so only the return value tells found from missing.
    QString out = QStringLiteral("stale");
    EXPECT_TRUE(RegQueryString(Hive::CurrentUser, key, QStringLiteral("Column3"), out));
    EXPECT_TRUE(out.isEmpty());
    out = QStringLiteral("stale");
    EXPECT_FALSE(RegQueryString(Hive::CurrentUser, key, QStringLiteral("Column9"), out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(modRegistry, failedWriteReturnsFalseAndEmptiesTheCallersValue)
{
    nalotest::TempRegistry reg(/*machineReadOnly=*/true);
    QString value = QStringLiteral("/opt/nalo5");
    // The caller's variable is emptied on failure, so a caller that still needs the text must keep
    // a copy.
    EXPECT_FALSE(SaveMachineSetting(QString(), QStringLiteral("AppFolder"), value));
    EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(SaveMachineSettingValue(QString(), QStringLiteral("AppFolder"), QStringLiteral("/opt/nalo5")));
    // Getting the default back shows that neither refused write left a value behind.
    EXPECT_EQ(GetMachineSetting(QString(), QStringLiteral("AppFolder"), QStringLiteral("none")), QStringLiteral("none"));

    // The user tree is writable; a successful write leaves the value alone.
    value = QStringLiteral("ＭＳ Ｐゴシック");
    EXPECT_TRUE(SaveUserSetting(QStringLiteral("Font"), QStringLiteral("CustomName"), value));
    EXPECT_EQ(value, QStringLiteral("ＭＳ Ｐゴシック"));

    // The same refusal through the raw write.
    value = QStringLiteral("x");
    // Takes a hive and a full key, where the Save functions take a section name.
    EXPECT_FALSE(RegSetString(Hive::LocalMachine, Root, QStringLiteral("Title"), value));
    EXPECT_TRUE(value.isEmpty());

    // The same call now succeeds on the same registry, which ties the earlier refusal to the
    // read-only state. The value is filled again because the failed write emptied it.
    reg.setMachineReadOnly(false);
    value = QStringLiteral("/opt/nalo5");
    EXPECT_TRUE(SaveMachineSetting(QString(), QStringLiteral("AppFolder"), value));
    EXPECT_EQ(value, QStringLiteral("/opt/nalo5"));
}

TEST(modRegistry, sectionsAreSubkeysOfTheRootAndAreCreatedOnWrite)
{
    nalotest::TempRegistry reg;
    ASSERT_TRUE(SaveUserSettingValue(QStringLiteral("TakeIn"), QStringLiteral("TextViewer"), QStringLiteral("NotePad")));
    ASSERT_TRUE(SaveUserSettingValue(QString(), QStringLiteral("DatabaseFolder"), QStringLiteral("/data")));
    ASSERT_TRUE(SaveMachineSettingValue(QStringLiteral("Etcetera"), QStringLiteral("Revision"), QStringLiteral("r1")));

    // Looked up by full key, since reading through GetUserSetting could hide a wrong path used
    // equally for saving and reading.
    EXPECT_EQ(registry::query(Hive::CurrentUser, Root + QStringLiteral("\\TakeIn"), QStringLiteral("TextViewer")),
              QStringLiteral("NotePad"));
    // An empty section name means the root key itself, with no trailing backslash.
    EXPECT_EQ(registry::query(Hive::CurrentUser, Root, QStringLiteral("DatabaseFolder")), QStringLiteral("/data"));
    EXPECT_EQ(registry::query(Hive::LocalMachine, Root + QStringLiteral("\\Etcetera"), QStringLiteral("Revision")),
              QStringLiteral("r1"));
    // A value of the root is not a value of a section, nor the other way round.
    EXPECT_EQ(GetUserSetting(QStringLiteral("TakeIn"), QStringLiteral("DatabaseFolder"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(GetUserSetting(QString(), QStringLiteral("TextViewer"), QStringLiteral("d")), QStringLiteral("d"));
    // Names compare without case, as the registry's did.
    EXPECT_EQ(GetUserSetting(QStringLiteral("takein"), QStringLiteral("textviewer")), QStringLiteral("NotePad"));
}

TEST(modRegistry, longTextsReadBackWhole)
{
    nalotest::TempRegistry reg;
    const QString longText = QString(700, QChar(0x3042));   // 1400 bytes in Shift-JIS
    ASSERT_TRUE(SaveUserSettingValue(QStringLiteral("Settings"), QStringLiteral("Long"), longText));
    // The default "d" separates a lost value from a shortened one, and comparing all 700
    // characters catches a cut at any length.
    EXPECT_EQ(GetUserSetting(QStringLiteral("Settings"), QStringLiteral("Long"), QStringLiteral("d")), longText);
}
