/*
 * Reads and writes custom-button profile files and splits a profile line into a button caption and
 * its "|"-separated commands. Errors from reading or writing come back as text and are shown with
 * ShowProfileError.
 */
#include "CustomProfile.h"

#include "Dialogs.h"
#include "TUDPBlockSocket.h" // Fetch, TrimSpaces
#include "TextFiles.h"
#include "TextLines.h"
#include "XwTools.h"

bool ReadProfileFile(const QString& fileName, TTextFile& profile, QString& error)
{
    return ReadScriptFile(fileName, profile, error);
}

bool WriteProfileFile(const QString& fileName, const TTextFile& profile, QString& error)
{
    QString reason;
    if (WriteTextLines(fileName, SplitTextLines(profile.Text), profile.Encoding, reason))
        return true;
    // The reason from WriteTextLines follows the file name.
    error = QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason);
    return false;
}

void ShowProfileError(const QString& error)
{
    ShowMsgBox(error, QStringLiteral(" BŁĄD !"), MB_OK | MB_ICONERROR);
}

std::optional<TCustomButtonDef> ParseCustomButtonLine(const QString& line)
{
    // The label before the first colon is dropped; any later colons stay in the definition.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    QString definition = TrimSpaces(line.mid(colon + 1));
    if (definition.trimmed().isEmpty())
        return std::nullopt;
    // With no "|", the whole definition serves as both the caption and the command text.
    if (!definition.contains(QLatin1Char('|')))
        return TCustomButtonDef{definition, definition};
    // Fetch takes the text before the first "|" as the caption; what is left is the command text.
    const QString caption = Fetch(definition, QStringLiteral("|"));
    return TCustomButtonDef{caption, definition};
}

QStringList SplitCustomCommands(QString commands)
{
    QStringList result;
    // Loops until only spaces remain, so a trailing "|" adds no empty command.
    while (!commands.trimmed().isEmpty())
        result.append(Fetch(commands, QStringLiteral("|")));
    return result;
}
