#pragma once
// TLineEndMap: line-end translations per direction, named as tio names them, applied once where
// bytes cross between the line and the terminal: received bytes after the session log took them
// raw, typed bytes before the log and the line see them. Answers to the device's queries, mouse
// reports and sent files are never mapped.
//
// Threading: a value; used on the terminal's thread.

#include <string>
#include <string_view>

struct TLineEndMap {
    // Received
    bool InCrToLf = false;   // ICRNL
    bool InLfToCr = false;   // INLCR
    bool InIgnoreCr = false; // IGNCR
    bool InLfToCrLf = false; // INLCRNL
    // Sent
    bool OutCrToLf = false;   // OCRNL
    bool OutLfToCrLf = false; // ONLCR (ONLCRNL)
    bool OutLfToCr = false;   // OLFCR
    bool OutDelToBs = false;  // ODELBS

    bool operator==(const TLineEndMap&) const = default;
    bool MapsReceived() const { return InCrToLf || InLfToCr || InIgnoreCr || InLfToCrLf; }
    bool MapsSent() const { return OutCrToLf || OutLfToCrLf || OutLfToCr || OutDelToBs; }
    std::string Received(std::string_view Bytes) const;
    std::string Sent(std::string_view Bytes) const;
};

// "ICRNL,ONLCR" (any case, commas or spaces between); throws std::invalid_argument naming a flag
// it does not know.
TLineEndMap ParseLineEndMap(std::string_view Text);
