#include "qtsupport/x11_backing_store.h"

#include <QByteArray>
#include <QtGlobal>

namespace qtsupport {

void PaintWithoutWaitingForTheXServer() {
    // Only read by the xcb platform plugin; other platforms ignore it.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

} // namespace qtsupport
