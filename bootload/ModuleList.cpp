/*
 * Builds a discovery's module list and reads it back. FailUnlistableResults first turns each
 * result that could not make one whole line into a failure. MergeModuleList then inserts each
 * remaining result after its answer line's address, drops failed or empty ones and sorts the rest.
 * ModuleListText joins the lines with CR LF, and ParseModuleList splits that text back into seven
 * fields per line.
 */
#include "ModuleList.h"

#include "TextLines.h"

#include <algorithm>

namespace {

const QString CheckFailed = QStringLiteral("error");
// A module list line: address, port, protocol, role, baud rate, type marker, name.
constexpr qsizetype ModuleLineFields = 7;

bool IsFailedResult(const QString& result)
{
    return result.isEmpty() || result.compare(CheckFailed, Qt::CaseInsensitive) == 0;
}

// The result goes between the address's comma and the name, which has none: its commas
// and that one separate the line's fields.
bool MakesWholeLine(const QString& result)
{
    // An AT module's result "a,b,c,d,marker," holds five commas; with the address's comma and the
    // name after it, that makes 5 + 2 = 7 fields.
    return !HasControlChars(result) && result.count(QLatin1Char(',')) + 2 >= ModuleLineFields;
}

} // namespace

QStringList SplitStr(const QString& text, const QString& delimiter)
{
    return text.split(delimiter, Qt::KeepEmptyParts);
}

bool HasControlChars(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph;
    });
}

int FailUnlistableResults(QStringList& results)
{
    int failed = 0;
    for (QString& result : results) {
        // Results that are already failed or empty are neither changed nor counted.
        if (!IsFailedResult(result) && !MakesWholeLine(result)) {
            result = CheckFailed;
            ++failed;
        }
    }
    return failed;
}

QStringList MergeModuleList(const QStringList& modsList, const QStringList& infoArray)
{
    QStringList merged;
    for (qsizetype k = 0; k < modsList.size(); ++k) {
        // A missing slot reads as empty and drops its line.
        const QString& result = infoArray.value(k);
        if (IsFailedResult(result))
            continue;
        QString line = modsList[k];
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        // A line without a comma gets the result at its end.
        line.insert(comma < 0 ? line.size() : comma + 1, result);
        merged.append(line);
    }
    // Lines that differ only in case keep their order.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return merged;
}

QString ModuleListText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QList<TWIFIitem> ParseModuleList(const QString& text, int count)
{
    QList<TWIFIitem> items(qMax(count, 0));
    const QStringList lines = SplitTextLines(text);
    for (qsizetype i = 0; i < items.size() && i < lines.size(); ++i) {
        const QStringList pieces = SplitStr(lines[i], QStringLiteral(","));
        // Later lines go unread even when whole, and their entries stay empty.
        if (pieces.size() < 7)
            break;
        TWIFIitem& item = items[i];
        item.IP = pieces[0];
        item.Port = pieces[1];
        item.UDP_TCP = pieces[2];
        item.cln_srv = pieces[3];
        item.Baudrate = pieces[4];
        item.Name = pieces[6];
        item.isESP = pieces[5] == EspTypeMarker;
    }
    return items;
}
