#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <optional>

class QIODevice;

// Results of checking one Intel HEX line.
enum : int {
    HEX_LINE_OK = 0,         // a good data record or address record (types 2 to 5)
    HEX_LINE_EOF = 1,        // a good end-of-file record
    HEX_LINE_NO_COLON = -1,  // the line does not begin with ':'
    HEX_LINE_BAD_TYPE = -2,  // record type other than 0 to 5
    HEX_LINE_CHECKSUM = -3,  // wrong checksum
    HEX_LINE_MALFORMED = -4, // a field missing or not hexadecimal, or an empty line
};

// One Intel HEX line as read: its check result, type, 16-bit address and its data
// digits as written (case kept).
struct THexRecord {
    int Result = HEX_LINE_MALFORMED;
    int Type = -1;
    quint16 Address = 0;
    QByteArray Digits;
    bool DigitsRead = false; // every data pair was read; the checksum may still be missing or wrong
};

THexRecord ReadHexRecord(const QByteArray& line);

// Checks one line; a data record's digits are appended to data once they are read, also
// when its checksum then turns out wrong or missing.
int ParseHexLine(const QByteArray& line, QByteArrayList& data);

// The data of an Intel HEX text as hexadecimal digits, two per byte. Empty when the text
// is rejected, with the reason in reason: any bad line, not exactly one end-of-file
// record, no data, overlapping data, or data spanning more than 16 MiB. Records that
// follow each other are joined as written; records that leave gaps or run out of order
// are placed at their addresses from the lowest one on, gaps filled with FF.
QByteArray HexToImage(const QByteArray& text, QString* reason = nullptr);

// A text file as 8-bit text in the system code page, its lines joined with CR LF; a
// byte-order mark selects UTF-8 or UTF-16. nullopt when it cannot be read.
std::optional<QByteArray> ReadTextFileAsSystemText(const QString& fileName);

// The whole device from its start: bytes unchanged, or as text in the system code page.
QByteArray ReadWholeStream(QIODevice* stream);
QString StreamToString(QIODevice* stream);

// The bytes to upload: bin when it is not empty, else hex read two digits at a time (an
// odd last digit alone). error names the first pair that is not hexadecimal.
std::optional<QByteArray> BuildUploadImage(const QByteArray& bin, const QByteArray& hex, QString& error);

// Appends FF bytes up to a whole number of pages.
QByteArray PadToPages(QByteArray image, int pageSize);
