#pragma once
// The line lamp's enumerations; their order is fixed, because the picture tables are indexed by them.

enum TLedState { lsOff, lsOn };

enum TLedKind { lkRedLight, lkGreenLight, lkBlueLight, lkYellowLight, lkPurpleLight, lkBulb, lkCustom };

enum TComLedSignal { lsConn, lsCTS, lsDSR, lsRLSD, lsRing, lsRx, lsTx };
