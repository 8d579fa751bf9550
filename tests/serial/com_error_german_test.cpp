// EComPort in German: run with LANGUAGE=de and LC_ALL=C.UTF-8, against the catalogue compiled into
// the build tree.
#include "platform/runtime/translations.h"
#include "serial/com_error.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// The GNU form of strerror_r returns a pointer that may lead to a static string and not to buffer.
// So the returned pointer is what counts, and it is copied into the std::string before buffer goes
// out of scope.
std::string SystemText(int number) {
    char buffer[256] = {};
    return strerror_r(number, buffer, sizeof buffer);
}

TEST(EComPortGerman, TheCatalogueIsFoundNextToTheBuild) {
    const std::string folder = platform::CatalogueFolder("comengine");
    EXPECT_FALSE(folder.empty());
    EXPECT_TRUE(folder.ends_with("/locale")) << folder;
}

TEST(EComPortGerman, MessagesAndTheSuffixComeOutTranslated) {
    EXPECT_STREQ(EComPort(14).what(), "Die Eigenschaft kann bei bestehender Verbindung nicht gesetzt werden");
    const EComPort error(1, 2);
    EXPECT_EQ(error.Code(), 1);
    EXPECT_EQ(error.WinCode(), 2);
    // The literal is split after \xB6 because a hex escape takes in every hex digit that follows
    // it, and the "ff" of the next piece would be read as part of the number.
    EXPECT_EQ(std::string(error.what()), "Die serielle Schnittstelle kann nicht ge\xC3\xB6"
                                         "ffnet werden (Windows-Fehlercode: 2) " +
                                             SystemText(ENOENT));
}

TEST(EComPortGerman, EveryCodeIsTranslated) {
    for (int code = 1; code <= kComEngineMessageCount; ++code) {
        EXPECT_FALSE(ComEngineMessage(code).empty()) << code;
        EXPECT_NE(ComEngineMessage(code), ComEngineMessageId(code)) << code << " is still English";
    }
}

} // namespace
