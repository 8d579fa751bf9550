#include "serial/com_settings.h"

#include "serial/com_port.h"

// --- TComTimeouts

void TComTimeouts::AssignTo(platform::TPersistent& dest) const {
    auto* timeouts = dynamic_cast<TComTimeouts*>(&dest);
    if (!timeouts) return TPersistent::AssignTo(dest);
    timeouts->readInterval_ = readInterval_;
    timeouts->readTotalMultiplier_ = readTotalMultiplier_;
    timeouts->readTotalConstant_ = readTotalConstant_;
    timeouts->writeTotalMultiplier_ = writeTotalMultiplier_;
    timeouts->writeTotalConstant_ = writeTotalConstant_;
}

void TComTimeouts::Store(int32_t& field, int32_t value) {
    if (field == value) return;
    field = value;
    if (comPort_) comPort_->ApplyTimeouts();
}

void TComTimeouts::SetReadInterval(int32_t value) {
    Store(readInterval_, value);
}
void TComTimeouts::SetReadTotalMultiplier(int32_t value) {
    Store(readTotalMultiplier_, value);
}
void TComTimeouts::SetReadTotalConstant(int32_t value) {
    Store(readTotalConstant_, value);
}
void TComTimeouts::SetWriteTotalMultiplier(int32_t value) {
    Store(writeTotalMultiplier_, value);
}
void TComTimeouts::SetWriteTotalConstant(int32_t value) {
    Store(writeTotalConstant_, value);
}

// --- TComFlowControl

void TComFlowControl::AssignTo(platform::TPersistent& dest) const {
    auto* flow = dynamic_cast<TComFlowControl*>(&dest);
    if (!flow) return TPersistent::AssignTo(dest);
    flow->outCTSFlow_ = outCTSFlow_;
    flow->outDSRFlow_ = outDSRFlow_;
    flow->controlDTR_ = controlDTR_;
    flow->controlRTS_ = controlRTS_;
    flow->xonXoffOut_ = xonXoffOut_;
    flow->xonXoffIn_ = xonXoffIn_;
    flow->dsrSensitivity_ = dsrSensitivity_;
    flow->txContinueOnXoff_ = txContinueOnXoff_;
    flow->xonChar_ = xonChar_;
    flow->xoffChar_ = xoffChar_;
}

template <typename T> void TComFlowControl::Store(T& field, T value) {
    if (field == value) return;
    field = value;
    if (comPort_) comPort_->ApplyDCB();
}

void TComFlowControl::SetOutCTSFlow(bool value) {
    Store(outCTSFlow_, value);
}
void TComFlowControl::SetOutDSRFlow(bool value) {
    Store(outDSRFlow_, value);
}
void TComFlowControl::SetControlDTR(TDTRFlowControl value) {
    Store(controlDTR_, value);
}
void TComFlowControl::SetControlRTS(TRTSFlowControl value) {
    Store(controlRTS_, value);
}
void TComFlowControl::SetXonXoffOut(bool value) {
    Store(xonXoffOut_, value);
}
void TComFlowControl::SetXonXoffIn(bool value) {
    Store(xonXoffIn_, value);
}
void TComFlowControl::SetDSRSensitivity(bool value) {
    Store(dsrSensitivity_, value);
}
void TComFlowControl::SetTxContinueOnXoff(bool value) {
    Store(txContinueOnXoff_, value);
}
void TComFlowControl::SetXonChar(char value) {
    Store(xonChar_, value);
}
void TComFlowControl::SetXoffChar(char value) {
    Store(xoffChar_, value);
}

TFlowControl TComFlowControl::GetFlowControl() const {
    if (controlRTS_ == rtsHandshake && outCTSFlow_ && !xonXoffIn_ && !xonXoffOut_) return fcHardware;
    if (controlRTS_ == rtsDisable && !outCTSFlow_ && xonXoffIn_ && xonXoffOut_) return fcSoftware;
    if (controlRTS_ == rtsDisable && !outCTSFlow_ && !xonXoffIn_ && !xonXoffOut_) return fcNone;
    return fcCustom;
}

void TComFlowControl::SetFlowControl(TFlowControl value) {
    if (value != fcCustom) {
        controlRTS_ = rtsDisable;
        outCTSFlow_ = false;
        xonXoffIn_ = false;
        xonXoffOut_ = false;
        if (value == fcHardware) {
            controlRTS_ = rtsHandshake;
            outCTSFlow_ = true;
        } else if (value == fcSoftware) {
            xonXoffIn_ = true;
            xonXoffOut_ = true;
        }
    }
    if (comPort_) comPort_->ApplyDCB();
}

// --- TComParity

void TComParity::AssignTo(platform::TPersistent& dest) const {
    auto* parity = dynamic_cast<TComParity*>(&dest);
    if (!parity) return TPersistent::AssignTo(dest);
    parity->bits_ = bits_;
    parity->check_ = check_;
    parity->replace_ = replace_;
    parity->replaceChar_ = replaceChar_;
}

template <typename T> void TComParity::Store(T& field, T value) {
    if (field == value) return;
    field = value;
    if (comPort_) comPort_->ApplyDCB();
}

void TComParity::SetBits(TParityBits value) {
    Store(bits_, value);
}
void TComParity::SetCheck(bool value) {
    Store(check_, value);
}
void TComParity::SetReplace(bool value) {
    Store(replace_, value);
}
void TComParity::SetReplaceChar(char value) {
    Store(replaceChar_, value);
}

// --- TComBuffer

void TComBuffer::AssignTo(platform::TPersistent& dest) const {
    auto* buffer = dynamic_cast<TComBuffer*>(&dest);
    if (!buffer) return TPersistent::AssignTo(dest);
    buffer->inputSize_ = inputSize_;
    buffer->outputSize_ = outputSize_;
}

void TComBuffer::Store(int32_t& field, int32_t value) {
    if (field == value) return;
    // Drivers want even queue sizes.
    field = value > 0 && value % 2 == 1 ? value - 1 : value;
    if (comPort_) comPort_->ApplyBuffer();
}

void TComBuffer::SetInputSize(int32_t value) {
    Store(inputSize_, value);
}
void TComBuffer::SetOutputSize(int32_t value) {
    Store(outputSize_, value);
}
