/*
 * Checks that control bytes, NUL and 0xFF cross a pseudo-terminal pair from slave to master
 * unaltered.
 */
#include "tests/support/pty_pair.h"

#include <gtest/gtest.h>
#include <unistd.h>

TEST(PtyPair, BytesWrittenAtTheSlaveArriveAtTheMasterUnchanged) {
    testsupport::PtyPair pair;
    // The literal is split so that b is not read as another hex digit of \xff; the length 6 keeps
    // the NUL.
    const std::string bytes("a\r\n\x00\xff"
                            "b",
                            6);
    ASSERT_EQ(::write(pair.slave(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(pair.ReadMaster(bytes.size()), bytes);
    EXPECT_EQ(pair.slavePath().rfind("/dev/pts/", 0), 0u);
}
