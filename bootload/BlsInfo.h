#pragma once

#include "BootloadDefs.h"

#include <QString>

// The bootloader dialect: what to ask with, where the information starts and ends, and
// with an own dialect the page size and address that the reply does not give.
struct TBootDialect {
    QString hinfo = QStringLiteral("i");
    QString hstart = QStringLiteral("&");
    QString hstop = QStringLiteral("*");
    QString hpage;
    QString hadr;
    QString hhidden;
    bool bOwnHeader = false;

    // "info,start,stop,page,address,hidden"; an empty header restores the defaults.
    void SetHeader(const QString& header);
};

// The event-side reading of an information text: fields after the start text, page
// size 128 when it is not a number; parentheses are kept.
TBLSINFO ReadEventInfo(const QString& text, const QString& hstart);

// The worker's reading of the bootloader's reply (stop text removed). Fills info and
// returns the information text; empty means no information.
QString ReadWorkerInfo(const QString& reply, const TBootDialect& dialect, TBLSINFO& info);

// The microcontroller named in an information text, as a refused target reports it.
QString TargetNameOf(QString infoText);

// Milliseconds as "MM m SS s mmm ms" of the hour.
QString ElapsedTimeText(quint32 ms);
