// Colon lists of layout items.
#include "SUBMODULE/printing/layout/modVBScript.h"
#include <gtest/gtest.h>

using Jorv_Printing::modVBScript::LookupColonList;

TEST(ColonList, pairsThenTheDefault)
{
    struct Case { const char *key, *list, *result; } cases[] = {
        {"B", "A:1:B:2:9", "2"}, {"C", "A:1:B:2:9", "9"}, {"1", "A:1:B:2:9", "9"}, {"C", "A:1:B:2", ""},
        {"X", "A", "A"}, {"X", "A:1:", ""}, {"Z", "A:1:Z", "Z"}, {"a", "A:1", ""}, {"A", " A:1", ""},
        {"A", "A:1", "1"}, {"", "", ""}, {"", ":x", "x"}, {"A", "A::B:2", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LookupColonList(QString::fromLatin1(c.key), QString::fromLatin1(c.list)), QString::fromLatin1(c.result))
            << c.key << " in " << c.list;
}
