#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

// Text routines of the AT command traffic, free of any window so they can be used and
// tested on their own.

// Cutting at a delimiter and trimming only spaces: Fetch and TrimSpaces (TUDPBlockSocket.h).

// Text without spaces and control characters at both ends.
QString TrimControlText(const QString& text);

// Decimal integer or def when text is not one.
int StrToIntDef(const QString& text, int def);

// Characters from 32 up and the control characters in extra stay; any other becomes
// "(" decimal ")".
QString EscapeNonPrintable(const QString& s, const QSet<quint8>& extra);

// Text for a quoted AT parameter: a backslash before every '"', ',' and '\', as the
// module's firmware expects, so typed text cannot end the parameter early.
QString EscapeAtParam(const QString& text);

// The encryption names of a network row, indexed by the module's encryption number.
extern const QStringList EncryptionNames;
// The name for an encryption number; numbers outside the list show as the number itself.
QString EncryptionName(int ecn);

// The block without the module's send prompt ("> " after AT+CIPSEND, ">" in transparent
// mode) in front: the prompt has no line end, so it arrives glued to the next line.
QString WithoutSendPrompt(const QString& block);

// One "+CWLAP:(" row: encryption number, SSID, signal picture index and channel.
struct TNetworkRow {
    int Ecn = 0;
    QString Ssid;
    int Picture = 0;
    QString Channel;
};
// Picture index 0..5 for a signal level (the absolute dBm value).
int SignalPictureIndex(int level);
// Texts are taken whole as the firmware prints them (quotes and commas inside kept);
// a signal or encryption that is not a number gives -100 or 0.
TNetworkRow ParseNetworkRow(QString trimmedLine);

// Answers that fill the main window's fields, in the order they are tried.
enum class TAnswerKind {
    None,
    CwMode,
    CwJap,
    CwDhcpsDef,
    CwSap,
    CwDhcp,
    CipStaIp,
    CipStaGateway,
    CipStaNetmask,
    CipApIp,
    CipApGateway,
    CipApNetmask,
    CifsrApMac,
    CifsrStaMac,
    CwLif,
};

// An answer line cut into its fields. Quoted texts come without their enclosing quotes and
// otherwise whole, as the firmware prints them; numbers stay text, their defaults belong to
// the reader.
struct TModuleAnswer {
    TAnswerKind Kind = TAnswerKind::None;
    QStringList Fields;
    QString Field(int i) const { return Fields.value(i); }
};
TModuleAnswer ParseAnswerFields(const QString& text);

// ---- Command line of the terminal frames ----

// A typed command as a terminal frame sends it: "\r" and "\n" typed as two characters become
// CR and LF and a blank text becomes "AT". In a line that begins with "AT" (any letter case,
// after spaces) the letters before the first "?" (or, without one, the first "=") go upper
// case, the cut trimmed of spaces; any other line is data and stays as typed.
QString TerminalCommandText(QString text);

// A stored history as a list: one command a line, each empty line that a pair of line breaks
// left behind taken out once.
QStringList HistoryFromStored(const QString& stored);

// Puts text at the top of a most-recent-first history of at most limit entries; an exact
// match moves up, a variant in another letter case keeps the history as it was. True when
// the history changed and wants storing.
bool AddToHistory(QStringList& history, const QString& text, int limit);

// Bytes of a hex-export line: its pairs of hex digits from the start (a pair that is not two
// hex digits gives 0, an odd last digit is ignored). False when the line holds more than 32 pairs.
bool HexLineBytes(const QString& line, QByteArray& bytes);
