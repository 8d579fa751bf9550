// The lost line's texts in German: run with LANGUAGE=de and LC_ALL=C.UTF-8, against the catalogue
// compiled into the build tree.
#include "tests/app/line_lost_fixture.h"

#include <cerrno>

TEST_F(LineLostTest, TheLossTheWaitAndTheReturnAreToldInGerman) {
    StartOnAdapter();
    PullAdapter();
    // The whole sentence is compared, so the kernel-side name, the adapter's description and the
    // reason all have to land in their places.
    EXPECT_EQ(Status(),
              "ttyUSB0 (FT232R USB UART (A50285BI)) ist weg: das Gerät wurde entfernt. Warte auf die "
              "Rückkehr von ttyUSB0: nicht vorhanden.");
    // The ä is the single byte E4 in the monitor's row, while toStdString gives the status text in
    // UTF-8, where it takes two bytes.
    EXPECT_NE(MonitorForm->ComMonitor1->LineText(0).find("ist weg: das Ger\xE4t wurde entfernt."),
              std::string::npos)
        << "the monitor's row, in its 8-bit text";
    testsupport::PtyPair returned;
    // Same serial number, but another name and USB port, so the text has to name both ttyUSB0 and
    // ttyUSB1.
    tree.Plug("ttyUSB1", returned.slavePath(), "A50285BI", "1-2");
    ASSERT_TRUE(WaitForOpen());
    EXPECT_EQ(Status(), "ttyUSB0 ist als ttyUSB1 zurück und wieder geöffnet.");
}

// WaitingText is called without an object, so no window or device is needed.
TEST(LineKeeperTextsGerman, PermissionAndBusyAreToldInGerman) {
    EXPECT_EQ(
        LineKeeper::WaitingText(QStringLiteral("ttyUSB0"), EACCES).toStdString(),
        "Warte auf die Rückkehr von ttyUSB0: Zugriff verweigert. Der Gruppe dialout beitreten (sudo usermod "
        "-aG dialout $USER) und neu anmelden.");
    EXPECT_EQ(LineKeeper::WaitingText(QStringLiteral("ttyUSB0"), EBUSY).toStdString(),
              "Warte auf die Rückkehr von ttyUSB0: belegt, ein anderer Prozess hält das Gerät.");
}
