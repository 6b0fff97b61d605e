#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The custom-button profile file: one line per button, "label:caption|command|command...".

// How a profile file is encoded; a file without a byte-order mark is in the system code page.
enum class TProfileEncoding { SystemCodePage, Utf8, Utf16LE, Utf16BE };

struct TProfileText {
    QString Text;
    TProfileEncoding Encoding = TProfileEncoding::SystemCodePage;
};

// Reads a profile file; false with the system's reason in error when it cannot be read.
bool ReadProfileFile(const QString& fileName, TProfileText& profile, QString& error);
// Writes the text with CR LF line ends in the given encoding (with its byte-order mark),
// replacing the file only once it is completely written. Text that the code page cannot
// hold is written as UTF-8 instead, so no character is lost.
bool WriteProfileFile(const QString& fileName, const TProfileText& profile, QString& error);

// What one profile line defines: the caption and the command text ("|" between commands).
struct TCustomButtonDef {
    QString Caption;
    QString Commands;
};
// Empty when the line defines no button: no ":" or nothing after it.
std::optional<TCustomButtonDef> ParseCustomButtonLine(const QString& line);

// The commands of a command text, in order; spaces around each "|" are cut.
QStringList SplitCustomCommands(QString commands);

// The box a profile that cannot be read or written ends with.
void ShowProfileError(const QString& error);
