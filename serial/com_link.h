#pragma once
// A link: the callbacks through which a control listens to a port. The control creates, owns and
// frees its link and registers it with the port; the port keeps it, never frees it, and reads each
// callback at the moment it calls it, so an owner may change them at any time. The sender is the port.

#include "platform/runtime/component.h"
#include "serial/com_types.h"

class TComLink : public platform::TObject {
  public:
    std::string ClassName() const override { return "TComLink"; }

    TComSignalEvent OnConn;       // leConn: opened (true) or closed (false)
    TRxBufEvent OnRxBuf;          // each block of received data
    TRxBufEvent OnTxBuf;          // each completed block of written data
    TNotifyEvent OnTxEmpty;       // leTxEmpty
    TNotifyEvent OnRxFlag;        // leRxFlag
    TComSignalEvent OnCTSChange;  // leCTS
    TComSignalEvent OnDSRChange;  // leDSR
    TComSignalEvent OnRLSDChange; // leRLSD
    TNotifyEvent OnRing;          // leRing
    TComSignalEvent OnTx;         // leTx
    TComSignalEvent OnRx;         // leRx
    TNotifyEvent OnDeviceLost;    // the device went away (once per loss, after the port's OnError)
};
