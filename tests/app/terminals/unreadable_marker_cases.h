#pragma once

// Byte and character markers whose number is not a decimal integer, as devices print them
// (hexadecimal, cut off, empty, letters): both terminal views show them as plain text, as
// they came, and go on with the markers after them.
#include <ostream>

struct TUnreadableMarkerCase {
    const char* Name;
    const char* Received; // without a line end
    const char* Shown;
};

inline void PrintTo(const TUnreadableMarkerCase& c, std::ostream* os)
{
    *os << c.Name;
}

inline constexpr TUnreadableMarkerCase kUnreadableMarkers[] = {
    {"HexNumber", "addr [0x3F] ok", "addr [0x3F] ok"},
    {"HexNumberInAssignment", "reg[0xFF]=1", "reg[0xFF]=1"},
    {"NotClosed", "value [0x12", "value [0x12"},
    {"NotClosedBeforeText", "value [0x12 was read", "value [0x12 was read"},
    {"LettersInCharMarker", "key [@abc] up", "key [@abc] up"},
    {"EmptyCharMarker", "x[@]y", "x[@]y"},
    {"MarkerAfterIt", "[0xZZ] [0x41]", "[0xZZ]."},
    {"MarkerInsideIt", "[0x[0x41]]", "[0x.]"},
};
