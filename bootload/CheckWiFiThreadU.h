#pragma once

#include "TMessageWindow.h"
#include "TThread.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

class TUDPBlockSocket;

// The result slots of one discovery, shared with its module checks: they stay valid
// until the last of them is gone, however late a check ends.
struct TDiscoverySlots {
    std::mutex Lock; // guards InfoArray and Waiting
    QStringList InfoArray; // per answer: empty while its check runs, "error" or its result
    bool Waiting = true;   // false once the discovery stopped reading the slots
};

// The check of one Wi-Fi module on its command port: is it of the ESP type or of the
// AT-command type with the maker's firmware, and how is its data link set up. Frees
// itself when done; reports by posting to pParent (single check) or into its slot of a
// discovery.
class TCheckWiFi : public TThread {
public:
    // parentThread: the discovery's slots, nullptr for the single check; idx: the slot, -1 then.
    TCheckWiFi(std::shared_ptr<TDiscoverySlots> parentThread, int idx);

    QString RemoteIP;
    QString RemotePort;
    QString FWifiPassword; // the keyword to send
    TMessageTarget pParent; // the component's window; single check only

protected:
    void Execute() override;

private:
    bool CheckModule();
    bool CheckAtCommandModule(TUDPBlockSocket& socket);
    void Report(bool passed);
    void Post(unsigned msg, int lParam) const;

    std::shared_ptr<TDiscoverySlots> FParentThread;
    int Fidx;
    QString FinfoString;
};

// The text without any white space (ASCII, next line, no-break and every Unicode space
// or separator).
QString RemoveWhiteSpace(const QString& text);
