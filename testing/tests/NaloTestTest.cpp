// The shared test support itself: the child of an ordinary user gives up all of root, and a child
// that fails makes the calling test fail instead of passing on an empty result.
#include "testing/NaloTest.h"
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <grp.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

TEST(InProcessOfOrdinaryUser, theChildKeepsNoneOfRoot)
{
    // Root as a login shell has it: a supplementary group (root's own), which a child that only
    // changed its user and group would keep. Given back afterwards.
    std::vector<gid_t> before(size_t(std::max(::getgroups(0, nullptr), 0)));
    if (::geteuid() == 0) {
        ASSERT_EQ(::getgroups(int(before.size()), before.data()), int(before.size()));
        const gid_t rootGroup = 0;
        ASSERT_EQ(::setgroups(1, &rootGroup), 0);
    }
    const QString shown = nalotest::inProcessOfOrdinaryUser([] {
        return QStringLiteral("%1|%2|%3|%4")
            .arg(::getuid()).arg(::geteuid()).arg(::getegid()).arg(::getgroups(0, nullptr));
    });
    if (::geteuid() == 0) {
        ASSERT_EQ(::setgroups(before.size(), before.data()), 0);
        EXPECT_EQ(shown.toStdString(), "65534|65534|65534|0");
    } else {
        // An ordinary user stays who it is.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("%1|%1|%2|").arg(::getuid()).arg(::getegid()))) << shown.toStdString();
    }
}

TEST(InProcessOfOrdinaryUser, aFailingChildFailsTheTestSayingWhat)
{
    EXPECT_NONFATAL_FAILURE(nalotest::inProcessOfOrdinaryUser([]() -> QString { throw std::runtime_error("no file"); }),
                            "the function raised an exception");
    EXPECT_NONFATAL_FAILURE(nalotest::inProcessOfOrdinaryUser([]() -> QString { ::raise(SIGTERM); return QString(); }),
                            "killed by signal 15");
    EXPECT_NONFATAL_FAILURE(nalotest::inProcessOfOrdinaryUser([]() -> QString { ::_exit(7); }), "exit status 7");
}
