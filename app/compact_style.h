#pragma once
// The style of the main window's small controls: the current style with a narrower drop-down arrow
// and less padding in the setting selectors, and less room between a radio button and its caption,
// so that the controls' fixed sizes, laid out for a smaller font than this platform's, still show
// their longest texts ("1.5", "Space", "Handshake") whole and inside their frames.
//
// Threading: GUI thread only.

class QStyle;

// One style for all of them, owned by the application; made at the first call.
QStyle* CompactStyle();
