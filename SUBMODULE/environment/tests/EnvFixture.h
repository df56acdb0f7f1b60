/*
 * Gives each test temporary registry trees and one fake printer. gtest builds a new fixture for
 * each test: the members are constructed first, then SetUp adds the printer. A test presets values
 * with the set helpers, runs an nlEnvironment and reads the trees back.
 */
#pragma once
// Temporary registry trees and a fake printer set ("Office", A4 / auto bin / 600 dpi, the default).
#include "SUBMODULE/environment/nlEnvironment.h"
#include "common/NlError.h"
#include "platform/registry/modRegistry.h"
#include "platform/printers/FakePrinters.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>

class EnvFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A surviving instance would keep the count above 0, and the new test's settings would
        // never be loaded.
        ASSERT_EQ(nlEnvironment::instanceCount(), 0) << "an earlier test left an instance alive";
        fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
        fake->printerList.back().defaults = printers::DeviceDefaults{printers::paper::A4, printers::bin::Auto, 600};
    }

    // A failed ASSERT leaves only this helper; the test is marked failed but goes on.
    static void setMachine(const QString &section, const QString &name, const QString &value)
    {
        ASSERT_TRUE(modRegistry::SaveMachineSettingValue(section, name, value));
    }
    static void setUser(const QString &section, const QString &name, const QString &value)
    {
        ASSERT_TRUE(modRegistry::SaveUserSettingValue(section, name, value));
    }
    // nullopt means the query failed, which sets a missing value apart from an empty text.
    static std::optional<QString> machineValue(const QString &section, const QString &name)
    {
        QString v;
        if (modRegistry::RegQueryString(registry::Hive::LocalMachine, modRegistry::SectionKey(section), name, v))
            return v;
        return std::nullopt;
    }
    static std::optional<QString> userValue(const QString &section, const QString &name)
    {
        QString v;
        if (modRegistry::RegQueryString(registry::Hive::CurrentUser, modRegistry::SectionKey(section), name, v))
            return v;
        return std::nullopt;
    }

    nalotest::TempRegistry reg;
    // Declared before scope, whose initializer uses it; destruction runs in reverse.
    std::shared_ptr<printers::FakePrinterSystem> fake = std::make_shared<printers::FakePrinterSystem>();
    printers::ScopedPrinterSystem scope{fake};
};

using nalotest::errorOf;
