#pragma once

#include <QList>

// Lines as a text list splits them: CR LF, CR or LF; a line end at the very end adds no
// line. For 8-bit (QByteArray) and UTF-16 (QString) text alike.
template <typename Text>
QList<Text> SplitTextLines(const Text& text)
{
    QList<Text> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool cr = text[i] == '\r';
        if (!cr && text[i] != '\n') {
            ++i;
            continue;
        }
        lines.append(text.mid(start, i - start));
        i += (cr && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}
