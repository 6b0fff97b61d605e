/*
 * Collects everything a TXwBootload reports, so tests can check both the values and the order they
 * came in. Attach replaces each of the component's event handlers with a lambda. Each lambda
 * appends a short event name to Order and its arguments to the matching list, so Order gives the
 * interleaving and the lists give the values. The lambdas capture this. Assigning a fresh
 * TBootEvents to the same variable clears the records, and handlers attached earlier go on writing
 * into it. HasStatus looks for one exact text and code pair.
 */
#pragma once

// Records every event of a bootloader component, in order.

#include "XwBootLoad.h"

#include <QList>
#include <QString>
#include <optional>
#include <ostream>

struct TBootEvents {
    struct TStatus {
        QString Text;
        int Code;
        bool operator==(const TStatus&) const = default;
    };

    // Names used: status, end, list, connect, progress, start, ok, erase_start, erase_end,
    // wait_end and info.
    QStringList Order; // event names as they came
    QList<TStatus> Statuses;
    // Only the latest action end is kept. ActionEnds counts every one, so a test can see whether a
    // second end arrived.
    std::optional<std::pair<TMBaction, int>> ActionEnd;
    int ActionEnds = 0;
    QList<QList<TWIFIitem>> Lists;
    QList<int> ListCounts;
    QList<bool> Connects;
    QList<int> Progress;
    // Index-aligned with Progress: entry i of both comes from the same event.
    QStringList ProgressTimes;
    QList<int> UploadStarts;
    QList<TBLSINFO> Infos;
    QList<TMBaction> InfoActions;

    void Attach(TXwBootload& boot)
    {
        boot.OnStatus = [this](TObject*, const QString& text, int code) {
            Order << QStringLiteral("status");
            Statuses.append({text, code});
        };
        boot.OnActionEnd = [this](TObject*, TMBaction action, int status) {
            Order << QStringLiteral("end");
            ActionEnd = std::make_pair(action, status);
            ++ActionEnds;
        };
        boot.OnGetWiFiList = [this](TObject*, const QList<TWIFIitem>& list, int count) {
            Order << QStringLiteral("list");
            Lists.append(list);
            ListCounts.append(count);
        };
        boot.OnWiFiConnect = [this](TObject*, bool success) {
            Order << QStringLiteral("connect");
            Connects.append(success);
        };
        boot.OnUploadProgress = [this](TObject*, const QString& time, int progress) {
            Order << QStringLiteral("progress");
            ProgressTimes.append(time);
            Progress.append(progress);
        };
        boot.OnUploadStart = [this](TObject*, int size) {
            Order << QStringLiteral("start");
            UploadStarts.append(size);
        };
        boot.OnUploadOK = [this](TObject*) { Order << QStringLiteral("ok"); };
        boot.OnEraseFlashStart = [this](TObject*) { Order << QStringLiteral("erase_start"); };
        boot.OnEraseFlashEnd = [this](TObject*) { Order << QStringLiteral("erase_end"); };
        boot.OnWaitThreadEnd = [this](TObject*) { Order << QStringLiteral("wait_end"); };
        // The stop flag is left as the component passed it, so the recorder never refuses a
        // target.
        boot.OnInfoBLS = [this](TObject*, const TBLSINFO& info, TMBaction action, bool&) {
            Order << QStringLiteral("info");
            Infos.append(info);
            InfoActions.append(action);
        };
    }

    bool HasStatus(const QString& text, int code) const { return Statuses.contains(TStatus{text, code}); }
};

// gtest finds this overload by argument lookup and prints failing statuses as {text, code} instead
// of raw bytes.
inline void PrintTo(const TBootEvents::TStatus& status, std::ostream* os)
{
    *os << '{' << status.Text.toStdString() << ", " << status.Code << '}';
}
