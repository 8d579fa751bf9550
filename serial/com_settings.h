#pragma once
// The four settings objects every port owns. A setter that changes a value stores it and asks the
// owning port to apply its group (control block, timeouts or queue sizes); without a port it only
// stores. AssignTo copies into an object of the same class without its setters, so nothing is applied
// then; the port's whole-object setters apply once afterwards.
//
// Threading: UI thread only, like the port.

#include "platform/runtime/component.h"
#include "serial/com_types.h"

#include <cstdint>

class TCustomComPort;

// Timeouts in milliseconds; -1 reaches the device as 0xFFFFFFFF.
class TComTimeouts : public platform::TPersistent {
  public:
    TComTimeouts() = default;
    std::string ClassName() const override { return "TComTimeouts"; }
    void AssignTo(platform::TPersistent& dest) const override;

    TCustomComPort* ComPort() const { return comPort_; }
    void SetComPort(TCustomComPort* port) { comPort_ = port; }

    int32_t ReadInterval() const { return readInterval_; }
    int32_t ReadTotalMultiplier() const { return readTotalMultiplier_; }
    int32_t ReadTotalConstant() const { return readTotalConstant_; }
    int32_t WriteTotalMultiplier() const { return writeTotalMultiplier_; }
    int32_t WriteTotalConstant() const { return writeTotalConstant_; }
    void SetReadInterval(int32_t value);
    void SetReadTotalMultiplier(int32_t value);
    void SetReadTotalConstant(int32_t value);
    void SetWriteTotalMultiplier(int32_t value);
    void SetWriteTotalConstant(int32_t value);

  private:
    void Store(int32_t& field, int32_t value);

    TCustomComPort* comPort_ = nullptr;
    int32_t readInterval_ = -1;
    int32_t readTotalMultiplier_ = 0;
    int32_t readTotalConstant_ = 0;
    int32_t writeTotalMultiplier_ = 100;
    int32_t writeTotalConstant_ = 1000;
};

class TComFlowControl : public platform::TPersistent {
  public:
    TComFlowControl() = default;
    std::string ClassName() const override { return "TComFlowControl"; }
    void AssignTo(platform::TPersistent& dest) const override;

    TCustomComPort* ComPort() const { return comPort_; }
    void SetComPort(TCustomComPort* port) { comPort_ = port; }

    bool OutCTSFlow() const { return outCTSFlow_; }
    bool OutDSRFlow() const { return outDSRFlow_; }
    TDTRFlowControl ControlDTR() const { return controlDTR_; }
    TRTSFlowControl ControlRTS() const { return controlRTS_; }
    bool XonXoffOut() const { return xonXoffOut_; }
    bool XonXoffIn() const { return xonXoffIn_; }
    bool DSRSensitivity() const { return dsrSensitivity_; }
    bool TxContinueOnXoff() const { return txContinueOnXoff_; }
    char XonChar() const { return xonChar_; }
    char XoffChar() const { return xoffChar_; }
    void SetOutCTSFlow(bool value);
    void SetOutDSRFlow(bool value);
    void SetControlDTR(TDTRFlowControl value);
    void SetControlRTS(TRTSFlowControl value);
    void SetXonXoffOut(bool value);
    void SetXonXoffIn(bool value);
    void SetDSRSensitivity(bool value);
    void SetTxContinueOnXoff(bool value);
    void SetXonChar(char value);
    void SetXoffChar(char value);

    // The summary of RTS control, CTS flow and XON/XOFF both ways; fcCustom when it fits no preset.
    TFlowControl GetFlowControl() const;
    TFlowControl FlowControl() const { return GetFlowControl(); }
    // Writes the preset's four fields directly (fcCustom writes none) and applies the control block
    // once, whether or not anything changed.
    void SetFlowControl(TFlowControl value);

  private:
    template <typename T> void Store(T& field, T value);

    TCustomComPort* comPort_ = nullptr;
    bool outCTSFlow_ = false;
    bool outDSRFlow_ = false;
    TDTRFlowControl controlDTR_ = dtrDisable;
    TRTSFlowControl controlRTS_ = rtsDisable;
    bool xonXoffOut_ = false;
    bool xonXoffIn_ = false;
    bool dsrSensitivity_ = false;
    bool txContinueOnXoff_ = false;
    char xonChar_ = 17;  // DC1
    char xoffChar_ = 19; // DC3
};

class TComParity : public platform::TPersistent {
  public:
    TComParity() = default;
    std::string ClassName() const override { return "TComParity"; }
    void AssignTo(platform::TPersistent& dest) const override;

    TCustomComPort* ComPort() const { return comPort_; }
    void SetComPort(TCustomComPort* port) { comPort_ = port; }

    TParityBits Bits() const { return bits_; }
    // The driver checks parity.
    bool Check() const { return check_; }
    // Bytes with a parity error are replaced by ReplaceChar (only while Check is on).
    bool Replace() const { return replace_; }
    char ReplaceChar() const { return replaceChar_; }
    void SetBits(TParityBits value);
    void SetCheck(bool value);
    void SetReplace(bool value);
    void SetReplaceChar(char value);

  private:
    template <typename T> void Store(T& field, T value);

    TCustomComPort* comPort_ = nullptr;
    TParityBits bits_ = prNone;
    bool check_ = false;
    bool replace_ = false;
    char replaceChar_ = 0;
};

// Sizes of the driver's receive and transmit queues, in bytes. A positive odd size is lowered by one.
class TComBuffer : public platform::TPersistent {
  public:
    TComBuffer() = default;
    std::string ClassName() const override { return "TComBuffer"; }
    void AssignTo(platform::TPersistent& dest) const override;

    TCustomComPort* ComPort() const { return comPort_; }
    void SetComPort(TCustomComPort* port) { comPort_ = port; }

    int32_t InputSize() const { return inputSize_; }
    int32_t OutputSize() const { return outputSize_; }
    void SetInputSize(int32_t value);
    void SetOutputSize(int32_t value);

  private:
    void Store(int32_t& field, int32_t value);

    TCustomComPort* comPort_ = nullptr;
    int32_t inputSize_ = 1024;
    int32_t outputSize_ = 1024;
};
