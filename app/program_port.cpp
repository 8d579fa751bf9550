// ComPort1 of the main window: COM2 at 9600 8N1, CTS flow out, DTR on, RTS handshake, every event.
#include "app/program_port.h"

#include "serial/com_port.h"

void SetProgramPortDefaults(TCustomComPort& port) {
    port.SetName("ComPort1");
    port.SetPort("COM2");
    port.SetBaudRate(br9600);
    port.SetDataBits(dbEight);
    port.SetStopBits(sbOneStopBit);
    port.Parity().SetBits(prNone);
    TComFlowControl& flow = port.FlowControl();
    flow.SetOutCTSFlow(true);
    flow.SetOutDSRFlow(false);
    flow.SetControlDTR(dtrEnable);
    flow.SetControlRTS(rtsHandshake);
    flow.SetXonXoffOut(false);
    flow.SetXonXoffIn(false);
    port.SetEvents(TComEvents::All());
}
