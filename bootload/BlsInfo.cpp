/*
 * Parses a bootloader's information text: after the start text come five comma-separated fields
 * (page size, address, microcontroller, clock, version), each cut off with Fetch and trimmed by
 * NextField. TBootDialect holds the texts used to ask, start and stop; SetHeader replaces them
 * with an own header, and then ReadWorkerInfo takes the page size and address from the header, not
 * the reply. ReadEventInfo is the looser reading, with a default page size and parentheses kept.
 * TargetNameOf reads only the microcontroller field, and ElapsedTimeText formats a duration.
 */
#include "BlsInfo.h"

#include "TUDPBlockSocket.h"

namespace {

int DecimalOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // A text that is not a decimal number yields the fallback, so a garbled field never throws or
    // reads as 0.
    return ok ? value : fallback;
}

// The next comma-separated field of a bootloader's information. A bootloader may break its
// reply into lines, and no field holds a line end, so white space goes, not only spaces.
QString NextField(QString& rest)
{
    return Fetch(rest, QStringLiteral(",")).trimmed();
}

} // namespace

void TBootDialect::SetHeader(const QString& header)
{
    *this = TBootDialect();
    if (header.isEmpty())
        return;
    QString rest = header;
    hinfo = Fetch(rest, QStringLiteral(","));
    hstart = Fetch(rest, QStringLiteral(","));
    hstop = Fetch(rest, QStringLiteral(","));
    hpage = Fetch(rest, QStringLiteral(","));
    hadr = Fetch(rest, QStringLiteral(","));
    hhidden = Fetch(rest, QStringLiteral(","));
    bOwnHeader = true;
}

TBLSINFO ReadEventInfo(const QString& text, const QString& hstart)
{
    QString rest = text;
    Fetch(rest, hstart);
    TBLSINFO info;
    // When the page field is not a number, the page size falls back to 128.
    info.PageSize = DecimalOr(NextField(rest), 128);
    info.BLSAddress = NextField(rest);
    info.Microcontroller = NextField(rest);
    info.F_CPU = NextField(rest);
    info.BLSVer = NextField(rest);
    return info;
}

QString ReadWorkerInfo(const QString& reply, const TBootDialect& dialect, TBLSINFO& info)
{
    QString text = reply.trimmed();
    if (text.isEmpty())
        return {};
    // With an own header and a hidden marker, a reply without that marker is cleared, so the
    // function returns an empty text (no information) even when hpage is valid.
    if (dialect.bOwnHeader && !dialect.hhidden.isEmpty() && !text.contains(dialect.hhidden))
        text.clear();

    QString rest = text;
    // Parentheses go before the split, so "(128),..." still gives page 128.
    rest.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    Fetch(rest, dialect.hstart);
    const QString page = NextField(rest);
    QString address = NextField(rest);
    const QString microcontroller = NextField(rest);
    const QString clock = NextField(rest);
    const QString version = NextField(rest);

    info.PageSize = DecimalOr(page, -1);
    // An own header overrides the reply. With hpage "256", the page size is 256 whatever the reply
    // says.
    if (dialect.bOwnHeader) {
        info.PageSize = DecimalOr(dialect.hpage, -1);
        address = dialect.hadr;
    }
    // A page size that is not a number returns empty and leaves every field of info except
    // PageSize unchanged.
    if (info.PageSize < 0)
        return {};
    info.BLSAddress = address;
    info.Microcontroller = microcontroller;
    info.F_CPU = clock;
    info.BLSVer = version;
    return text;
}

QString TargetNameOf(QString infoText)
{
    // Skips up to "&", then the page and address fields; the third field is the microcontroller.
    Fetch(infoText, QStringLiteral("&"));
    NextField(infoText);
    NextField(infoText);
    return NextField(infoText);
}

QString ElapsedTimeText(quint32 ms)
{
    // Only the part within the hour is shown. For example, 3,725,042 ms becomes 125,042, which
    // prints as "02 m 05 s 042 ms".
    const quint32 ofHour = ms % 3600000u;
    return QStringLiteral("%1 m %2 s %3 ms")
        .arg(ofHour / 60000u, 2, 10, QLatin1Char('0'))
        .arg(ofHour / 1000u % 60u, 2, 10, QLatin1Char('0'))
        .arg(ofHour % 1000u, 3, 10, QLatin1Char('0'));
}
