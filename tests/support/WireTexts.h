#pragma once

// Texts a user gives, the bytes a link carries for them with and without its UTF-8
// conversion, and what those bytes read back as.

#include <QByteArray>
#include <QString>

#include <ostream>

struct WireText {
    const char* Name;
    QString Text;
    bool Utf8;
    QByteArray Wire;
    QString Read;
};

inline void PrintTo(const WireText& c, std::ostream* os)
{
    *os << c.Name;
}

inline const WireText kWireTexts[] = {
    {"Utf8Letters", QStringLiteral(u"zażółć"), true, "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", QStringLiteral(u"zażółć")},
    {"CodePageLetters", QStringLiteral(u"zażółć"), false, "za\xBF\xF3\xB3\xE6", QStringLiteral(u"zażółć")},
    {"Utf8BeyondTheCodePage", QStringLiteral(u"Zürich ↔"), true, "Z\xC3\xBCrich \xE2\x86\x94", QStringLiteral(u"Zürich ↔")},
    {"CodePageBeyondItself", QStringLiteral(u"Zürich ↔"), false, "Z\xFCrich ?", QStringLiteral(u"Zürich ?")},
    {"Utf8Ascii", QStringLiteral("AT+GMR"), true, "AT+GMR", QStringLiteral("AT+GMR")},
    {"CodePageAscii", QStringLiteral("AT+GMR"), false, "AT+GMR", QStringLiteral("AT+GMR")},
};
