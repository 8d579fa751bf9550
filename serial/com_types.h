#pragma once
// The engine's enumerations, status sets and handler types. Every enumeration is one byte and its
// ordinals are fixed: selectors list the values in ordinal order and use the ordinal as item index.

#include "platform/runtime/component.h"
#include "serial/com_set.h"

#include <cstdint>
#include <functional>

enum TBaudRate : uint8_t {
    brCustom,
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};
inline constexpr int kBaudRateCount = 16;

enum TStopBits : uint8_t { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum TDataBits : uint8_t { dbFive, dbSix, dbSeven, dbEight };
enum TParityBits : uint8_t { prNone, prOdd, prEven, prMark, prSpace };
enum TDTRFlowControl : uint8_t { dtrDisable, dtrEnable, dtrHandshake };
enum TRTSFlowControl : uint8_t { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };
// A summary of several flow-control fields, never stored by itself.
enum TFlowControl : uint8_t { fcHardware, fcSoftware, fcNone, fcCustom };

// Device events; the set is bit n of a word for ordinal n.
enum TComEvent : uint8_t {
    evRxChar,
    evTxEmpty,
    evRxFlag,
    evRing,
    evBreak,
    evCTS,
    evDSR,
    evError,
    evRLSD,
    evRx80Full
};
using TComEvents = TComSet<TComEvent, 10>;

enum TSyncMethod : uint8_t { smThreadSync, smWindowSync, smNone };

// The priority given to the event thread when it is created.
enum TThreadPriority : uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

enum TComSignal : uint8_t { csCTS, csDSR, csRing, csRLSD };
using TComSignals = TComSet<TComSignal, 4>;

enum TComError : uint8_t { ceFrame, ceRxParity, ceOverrun, ceBreak, ceIO, ceMode, ceRxOver, ceTxFull };
using TComErrors = TComSet<TComError, 8>;

// Members in the order of bits 0..6 of the device status flag word.
enum TComStateFlag : uint8_t { fsCTSHold, fsDSRHold, fsRLSDHold, fsXOffHold, fsXOffSent, fsEof, fsTxim };
using TComStateFlags = TComSet<TComStateFlag, 7>;

// What the port tells its links.
enum TComLinkEvent : uint8_t { leConn, leCTS, leDSR, leRLSD, leRing, leRx, leTx, leTxEmpty, leRxFlag };

// Handler types; the sender is always the port.
using TNotifyEvent = platform::TNotifyEvent;
using TComSignalEvent = std::function<void(platform::TObject* sender, bool on)>;
using TRxCharEvent = std::function<void(platform::TObject* sender, int32_t count)>;
using TRxBufEvent = std::function<void(platform::TObject* sender, const char* buffer, int32_t count)>;
using TComErrorEvent = std::function<void(platform::TObject* sender, TComErrors errors)>;

// The or of the system event bits of events, and the events a system mask holds (other bits ignored).
uint32_t EventsToMask(TComEvents events);
TComEvents MaskToEvents(uint32_t mask);
