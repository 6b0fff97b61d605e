#include "AtText.h"

#include "TUDPBlockSocket.h" // Fetch, TrimSpaces
#include "TextLines.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

QString Unquoted(QString text)
{
    return text.remove(QLatin1Char('"'));
}

QString RestAfter(QString text, const QString& delim)
{
    Fetch(text, delim);
    return text;
}

// count fields separated by ",", the first one after the prefix's ":".
QStringList CommaFields(QString rest, int count)
{
    Fetch(rest, QStringLiteral(":"));
    QStringList fields;
    for (int i = 0; i < count; ++i)
        fields << Fetch(rest, QStringLiteral(","));
    return fields;
}

// ---- Answers with quoted texts ----
// The firmware prints SSIDs and passwords raw, without escaping what the commands escape,
// so a text may hold commas and quotes. The numbers after the texts hold no quote: what
// follows the last quote of a line is cut at commas, and the texts before it are taken
// whole, quotes inside kept.

const QString MacPattern = QStringLiteral("[0-9A-Fa-f]{2}(?::[0-9A-Fa-f]{2}){5}");

// Fields of a text without quotes that begins with "," (empty: no fields), spaces trimmed.
QStringList TailFields(const QString& tail)
{
    QStringList fields;
    if (!tail.startsWith(QLatin1Char(',')))
        return fields;
    for (const QString& field : tail.mid(1).split(QLatin1Char(',')))
        fields << TrimSpaces(field);
    return fields;
}

QRegularExpression Whole(const QString& pattern)
{
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'),
                              QRegularExpression::DotMatchesEverythingOption);
}

// The tail after a line's last quote.
const QString Tail = QStringLiteral("(,[^\"]*)?");

// +CWSAP: "<ssid>","<password>",<channel>,<ecn>,<max conn>,<hidden>. When the texts hold
// more than one "," between them, the line cannot tell where the SSID ends: the first
// "," ends it, so an SSID is taken to hold no "," and the password may.
QStringList AccessPointFields(const QString& body)
{
    QStringList texts;
    QString tail;
    static const QRegularExpression twoTexts = Whole(QStringLiteral("\"(.*?)\",\"(.*)\"") + Tail);
    static const QRegularExpression oneText = Whole(QStringLiteral("\"(.*)\"") + Tail);
    if (const auto two = twoTexts.match(body); two.hasMatch()) {
        texts = {two.captured(1), two.captured(2)};
        tail = two.captured(3);
    } else if (const auto one = oneText.match(body); one.hasMatch()) {
        texts = {one.captured(1), QString()};
        tail = one.captured(2);
    } else {
        QStringList fields = CommaFields(QLatin1Char(':') + body, 6);
        fields[0] = Unquoted(fields.at(0));
        fields[1] = Unquoted(fields.at(1));
        return fields;
    }
    QStringList fields = texts + TailFields(tail);
    while (fields.size() < 6)
        fields << QString();
    return fields.mid(0, 6);
}

// +CWJAP: "<ssid>","<bssid>",<channel>,<rssi>: the BSSID holds no "," and ends the SSID;
// older firmware prints the SSID alone. Only the query's answer quotes the SSID: a failed
// join answers "+CWJAP:<reason>" and names no network, so it gives no field.
QStringList JoinedSsid(const QString& body)
{
    if (!body.startsWith(QLatin1Char('"')))
        return {};
    static const QRegularExpression withBssid = Whole(QStringLiteral("\"(.*)\",\"[^\"]*\"") + Tail);
    static const QRegularExpression ssidAlone = Whole(QStringLiteral("\"(.*)\"") + Tail);
    if (const auto joined = withBssid.match(body); joined.hasMatch())
        return {joined.captured(1)};
    if (const auto alone = ssidAlone.match(body); alone.hasMatch())
        return {alone.captured(1)};
    return {Unquoted(CommaFields(QLatin1Char(':') + body, 1).at(0))};
}

struct TAnswerPrefix {
    const char* Prefix;
    TAnswerKind Kind;
};

constexpr std::array<TAnswerPrefix, 17> AnswerPrefixes{{
    {"+CWMODE:", TAnswerKind::CwMode},
    {"+CWJAP:", TAnswerKind::CwJap},
    {"+CWDHCPS_DEF:", TAnswerKind::CwDhcpsDef},
    {"+CWSAP:", TAnswerKind::CwSap},
    {"+CWSAP_DEF:", TAnswerKind::CwSap}, // answers of "AT+CWSAP_DEF?" and "AT+CWSAP_CUR?"
    {"+CWSAP_CUR:", TAnswerKind::CwSap},
    {"+CWDHCP:", TAnswerKind::CwDhcp},
    {"+CWDHCP_DEF:", TAnswerKind::CwDhcp},
    {"+CIPSTA:ip:", TAnswerKind::CipStaIp},
    {"+CIPSTA:gateway:", TAnswerKind::CipStaGateway},
    {"+CIPSTA:netmask:", TAnswerKind::CipStaNetmask},
    {"+CIPAP:ip:", TAnswerKind::CipApIp},
    {"+CIPAP:gateway:", TAnswerKind::CipApGateway},
    {"+CIPAP:netmask:", TAnswerKind::CipApNetmask},
    {"+CIFSR:APMAC,", TAnswerKind::CifsrApMac},
    {"+CIFSR:STAMAC,", TAnswerKind::CifsrStaMac},
    {"+CWLIF:", TAnswerKind::CwLif},
}};

} // namespace

QString TrimControlText(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= ' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= ' ')
        --last;
    return text.mid(first, last - first);
}

int StrToIntDef(const QString& text, int def)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : def;
}

QString EscapeNonPrintable(const QString& s, const QSet<quint8>& extra)
{
    QString result;
    result.reserve(s.size());
    for (const QChar c : s) {
        const char16_t code = c.unicode();
        if (code >= 32 || extra.contains(quint8(code)))
            result += c;
        else
            result += QLatin1Char('(') + QString::number(code) + QLatin1Char(')');
    }
    return result;
}

QString EscapeAtParam(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char(',') || c == QLatin1Char('\\'))
            result += QLatin1Char('\\');
        result += c;
    }
    return result;
}

const QStringList EncryptionNames{QStringLiteral("OPEN"),         QStringLiteral("WEP"),
                                  QStringLiteral("WPA_PSK"),      QStringLiteral("WPA2_PSK"),
                                  QStringLiteral("WPA_WPA2_PSK"), QStringLiteral("WPA2_Enterprise")};

QString EncryptionName(int ecn)
{
    return ecn >= 0 && ecn < EncryptionNames.size() ? EncryptionNames.at(ecn) : QString::number(ecn);
}

int SignalPictureIndex(int level)
{
    if (level >= 90)
        return 1;
    if (level >= 80)
        return 2;
    if (level >= 70)
        return 3;
    if (level >= 60)
        return 4;
    if (level >= 20)
        return 5;
    return 0;
}

QString WithoutSendPrompt(const QString& block)
{
    if (!block.startsWith(QLatin1Char('>')))
        return block;
    qsizetype at = 0;
    while (at < block.size() && (block.at(at) == QLatin1Char('>') || block.at(at) == QLatin1Char(' ')))
        ++at;
    return block.mid(at);
}

// +CWLAP:(<ecn>,"<ssid>",<rssi>,<channel>) as "AT+CWLAPOPT=1,23" asks for it, or the
// full row (<ecn>,"<ssid>",<rssi>,"<mac>",<channel>,...) of a module without that option.
TNetworkRow ParseNetworkRow(QString trimmedLine)
{
    QString body = trimmedLine.mid(trimmedLine.indexOf(QLatin1Char('(')) + 1);
    if (body.endsWith(QLatin1Char(')')))
        body.chop(1);
    QString ecn;
    QString rssi;
    TNetworkRow row;
    static const QString head = QStringLiteral("([^,\"]*),\"(.*)\"");
    static const QRegularExpression fullRow =
        Whole(head + QStringLiteral(",([^,\"]*),\"") + MacPattern + QStringLiteral("\"") + Tail);
    static const QRegularExpression briefRow = Whole(head + Tail);
    if (const auto full = fullRow.match(body); full.hasMatch()) {
        ecn = full.captured(1);
        row.Ssid = full.captured(2);
        rssi = full.captured(3);
        row.Channel = TailFields(full.captured(4)).value(0);
    } else if (const auto brief = briefRow.match(body); brief.hasMatch()) {
        ecn = brief.captured(1);
        row.Ssid = brief.captured(2);
        const QStringList tail = TailFields(brief.captured(3));
        rssi = tail.value(0);
        row.Channel = tail.value(1);
    } else {
        const QStringList fields = TailFields(QLatin1Char(',') + body);
        ecn = fields.value(0);
        row.Ssid = Unquoted(fields.value(1));
        rssi = fields.value(2);
        row.Channel = fields.value(3);
    }
    row.Ecn = StrToIntDef(TrimSpaces(ecn), 0);
    // The level of -2147483648 has no int form; every level from 90 up looks the same.
    const int signal = StrToIntDef(TrimSpaces(rssi), -100);
    row.Picture = SignalPictureIndex(signal == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max()
                                                                                 : qAbs(signal));
    return row;
}

TModuleAnswer ParseAnswerFields(const QString& text)
{
    for (const auto& [prefix, kind] : AnswerPrefixes) {
        if (!text.startsWith(QLatin1String(prefix)))
            continue;
        TModuleAnswer answer;
        answer.Kind = kind;
        switch (kind) {
        case TAnswerKind::CwMode:
        case TAnswerKind::CwDhcp:
            answer.Fields = {RestAfter(text, QStringLiteral(":"))};
            break;
        case TAnswerKind::CwJap:
            answer.Fields = JoinedSsid(TrimSpaces(text.mid(qsizetype(strlen(prefix)))));
            break;
        case TAnswerKind::CwDhcpsDef:
        case TAnswerKind::CwLif:
            for (const QString& field : CommaFields(text, kind == TAnswerKind::CwLif ? 2 : 3))
                answer.Fields << Unquoted(field);
            break;
        case TAnswerKind::CwSap:
            answer.Fields = AccessPointFields(TrimSpaces(text.mid(qsizetype(strlen(prefix)))));
            break;
        case TAnswerKind::CifsrApMac:
        case TAnswerKind::CifsrStaMac:
            answer.Fields = {Unquoted(RestAfter(text, QStringLiteral(",\"")))};
            break;
        default:
            answer.Fields = {Unquoted(RestAfter(text, QStringLiteral(":\"")))};
            break;
        }
        return answer;
    }
    // Older firmware lists the access point's clients without the "+CWLIF:" prefix.
    static const QRegularExpression bareClient(
        QStringLiteral("^(\\d{1,3}(?:\\.\\d{1,3}){3}),((?:[0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2})$"));
    const QRegularExpressionMatch client = bareClient.match(text);
    if (client.hasMatch())
        return {TAnswerKind::CwLif, {client.captured(1), client.captured(2)}};
    return {};
}

// ---- Command line of the terminal frames ----

namespace {

QString UpperAscii(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return text;
}

int HexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

int HexPairValue(QChar high, QChar low)
{
    const int h = HexDigit(high);
    const int l = HexDigit(low);
    return h < 0 || l < 0 ? 0 : h * 16 + l;
}

} // namespace

QString TerminalCommandText(QString text)
{
    text.replace(QStringLiteral("\\r"), QStringLiteral("\r")).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    if (TrimControlText(text).isEmpty())
        return QStringLiteral("AT");
    // Data typed in transparent mode or after AT+CIPSEND goes out as typed.
    if (!TrimSpaces(text).startsWith(QLatin1String("AT"), Qt::CaseInsensitive))
        return text;
    // Only the command name is upper-cased: a "?" inside a parameter is the user's data.
    const auto at = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c == u'?' || c == u'='; });
    if (at == text.cend())
        return text;
    const QString cut = *at;
    const QString head = Fetch(text, cut);
    return UpperAscii(head) + cut + text;
}

QStringList HistoryFromStored(const QString& stored)
{
    QString history;
    for (const QString& line : SplitTextLines(stored))
        history += line + QStringLiteral("\r\n");
    history.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n"));
    return SplitTextLines(history);
}

bool AddToHistory(QStringList& history, const QString& text, int limit)
{
    if (TrimControlText(text).isEmpty())
        return false;
    history.removeOne(text);
    if (history.contains(text, Qt::CaseInsensitive))
        return false;
    while (history.size() >= limit)
        history.removeLast();
    history.prepend(text);
    return true;
}

bool HexLineBytes(const QString& line, QByteArray& bytes)
{
    const qsizetype pairs = line.size() / 2;
    if (pairs > 32)
        return false;
    bytes.clear();
    for (qsizetype i = 0; i < pairs; ++i)
        bytes += char(HexPairValue(line.at(2 * i), line.at(2 * i + 1)));
    return true;
}
