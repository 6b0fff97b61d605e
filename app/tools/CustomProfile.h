#pragma once

#include "TextFiles.h"

#include <QString>
#include <QStringList>
#include <optional>

// The custom-button profile file: one line per button, "label:caption|command|command...".

// Reads a profile file and the encoding it is in (see ReadScriptFile); false with the
// message for the user in error when it cannot be read or is far too large for a profile.
bool ReadProfileFile(const QString& fileName, TTextFile& profile, QString& error);
// Writes the text with CR LF line ends in the profile's encoding (see EncodeTextLines),
// replacing the file only once it is completely written.
bool WriteProfileFile(const QString& fileName, const TTextFile& profile, QString& error);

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
