/*
 * Stands in for an AT-command serial module on the far side of a pseudo-terminal. A thread started
 * by the constructor reads bytes, cuts them into CR LF lines, logs each line and answers it from a
 * TState of network settings. Each answer is an echo, then response lines, then OK, ERROR or FAIL,
 * sent in one of four delivery patterns. One command can be made busy: its echo goes out at once,
 * its answer is held until a deadline, and lines arriving meanwhile get only a busy reply. FLock
 * guards the state, delivery, busy settings and command log that the test thread and the reader
 * thread share.
 */
#include "AtModuleDouble.h"

#include <algorithm>
#include <optional>

namespace {

using namespace std::chrono_literals;

const QByteArray Ok = "\r\nOK\r\n";
const QByteArray Error = "\r\nERROR\r\n";
const QByteArray Fail = "\r\nFAIL\r\n";

QByteArray Quoted(const QByteArray& text)
{
    return '"' + text + '"';
}

QByteArray Number(int n)
{
    return QByteArray::number(n);
}

// The parameters of a set command as the firmware reads them: a quoted text runs to the
// next quote that no backslash stands before, a backslash takes the next byte as it is;
// anything else runs to the next comma.
QList<QByteArray> Params(const QByteArray& text)
{
    QList<QByteArray> params;
    qsizetype i = 0;
    // The loop runs while i is less than or equal to the size, so empty text yields one empty
    // parameter and a trailing comma yields a last empty one. For example, "a\"b",,3 gives a"b, an
    // empty parameter, and 3.
    while (i <= text.size()) {
        QByteArray param;
        if (i < text.size() && text.at(i) == '"') {
            for (++i; i < text.size() && text.at(i) != '"'; ++i) {
                if (text.at(i) == '\\' && i + 1 < text.size())
                    ++i;
                param += text.at(i);
            }
            // With no closing quote, i passes the end and the outer loop stops after this
            // parameter.
            ++i; // the closing quote
            // Any bytes between the closing quote and the next comma are dropped.
            while (i < text.size() && text.at(i) != ',')
                ++i;
        } else {
            const qsizetype comma = text.indexOf(',', i);
            const qsizetype end = comma < 0 ? text.size() : comma;
            param = text.mid(i, end - i);
            i = end;
        }
        params << param;
        ++i; // the comma
    }
    return params;
}

// A number parameter, or nothing when the text is not one.
std::optional<int> Int(const QByteArray& text)
{
    // Empty text also fails, so a missing parameter taken with p.value(n) becomes nullopt.
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

// The seed fixes the random split sizes and pauses, so a given seed repeats the same delivery.
AtModuleDouble::AtModuleDouble(PtyPair& pty, TDelivery delivery, unsigned seed)
    : FPty(pty), FDelivery(delivery), FRandom(seed)
{
    // The members are initialised before the body runs, so the thread sees them set.
    FThread = std::thread([this] { Run(); });
}

AtModuleDouble::~AtModuleDouble()
{
    // The reader loop checks FStop between reads, so join returns once the current read ends.
    FStop = true;
    FThread.join();
}

void AtModuleDouble::SetDelivery(TDelivery delivery)
{
    std::lock_guard lock(FLock);
    FDelivery = delivery;
}

// A command of zero milliseconds or an empty command turns the busy behaviour off. The match is by
// prefix, so the command AT+CWJAP also catches AT+CWJAP_DEF=....
void AtModuleDouble::SetBusy(const QByteArray& command, int ms)
{
    std::lock_guard lock(FLock);
    FBusyCommand = command;
    FBusyMs = ms;
}

AtModuleDouble::TState AtModuleDouble::State() const
{
    std::lock_guard lock(FLock);
    return FState;
}

void AtModuleDouble::SetState(const TState& state)
{
    std::lock_guard lock(FLock);
    FState = state;
}

QList<QByteArray> AtModuleDouble::Commands() const
{
    std::lock_guard lock(FLock);
    return FCommands;
}

void AtModuleDouble::ClearCommands()
{
    std::lock_guard lock(FLock);
    FCommands.clear();
}

void AtModuleDouble::Run()
{
    while (!FStop) {
        // FInput is used only by this thread and needs no lock. A line without its CR LF stays
        // here until the rest arrives.
        FInput += FPty.Read(10);
        qsizetype end;
        while ((end = FInput.indexOf("\r\n")) >= 0) {
            const QByteArray line = FInput.left(end);
            FInput.remove(0, end + 2);
            TakeLine(line);
        }
        QList<QByteArray> rest;
        {
            std::lock_guard lock(FLock);
            // Write takes FLock itself, so the held answer is swapped out under the lock and
            // written after the lock is released.
            if (!FAfterBusy.isEmpty() && TClock::now() >= FBusyUntil)
                rest.swap(FAfterBusy);
        }
        if (!rest.isEmpty())
            Write(rest);
    }
}

void AtModuleDouble::TakeLine(const QByteArray& line)
{
    bool busyNow = false;
    bool startsBusy = false;
    {
        std::lock_guard lock(FLock);
        FCommands << line;
        // A pending held answer means the module is still busy.
        busyNow = !FAfterBusy.isEmpty();
        startsBusy = FBusyMs > 0 && !FBusyCommand.isEmpty() && line.startsWith(FBusyCommand);
    }
    // A line arriving while the module is busy is logged but gets no echo and no answer.
    if (busyNow) {
        Write({"busy p...\r\n"});
        return;
    }
    // The answer is computed now, so the state changes at once even when the reply is held back.
    QList<QByteArray> answer = Answer(line);
    // For example, the line AT is echoed as "AT\r\r\n".
    const QByteArray echo = line + "\r\r\n";
    if (startsBusy) {
        WriteNow(echo);
        std::lock_guard lock(FLock);
        FBusyUntil = TClock::now() + std::chrono::milliseconds(FBusyMs);
        FAfterBusy = answer;
        return;
    }
    answer.prepend(echo);
    Write(answer);
}

QList<QByteArray> AtModuleDouble::Answer(const QByteArray& command)
{
    std::lock_guard lock(FLock);
    bool ok = true;
    bool failed = false;
    TState& s = FState;
    QList<QByteArray> lines;
    const auto line = [&lines](const QByteArray& text) { lines << text + "\r\n"; };
    const qsizetype eq = command.indexOf('=');
    // Queries carry no '=', so they are matched by the whole command. setFor matches only set
    // commands, which need an '='.
    const QByteArray name = eq < 0 ? command : command.left(eq);
    const QList<QByteArray> p = eq < 0 ? QList<QByteArray>() : Params(command.mid(eq + 1));
    const auto setFor = [&](std::initializer_list<const char*> names) {
        return eq >= 0 && std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
    };
    const QByteArray ap = Quoted(s.ApSsid) + ',' + Quoted(s.ApPassword) + ',' + Number(s.ApChannel) + ',' +
                          Number(s.ApEcn) + ',' + Number(s.ApMaxConn) + ',' + Number(s.ApHidden);

    if (command == "AT") {
    } else if (command == "AT+CWMODE?") {
        line("+CWMODE:" + Number(s.Mode));
    } else if (setFor({"AT+CWMODE", "AT+CWMODE_DEF", "AT+CWMODE_CUR"})) {
        const auto mode = Int(p.value(0));
        ok = mode && *mode >= 1 && *mode <= 3;
        if (ok)
            s.Mode = *mode;
    } else if (command == "AT+CIFSR") {
        line("+CIFSR:APIP," + Quoted(s.ApIp));
        line("+CIFSR:APMAC," + Quoted(s.ApMac));
        line("+CIFSR:STAIP," + Quoted(s.StaIp));
        line("+CIFSR:STAMAC," + Quoted(s.StaMac));
    } else if (command == "AT+CWSAP?") {
        line("+CWSAP:" + ap);
    } else if (command == "AT+CWSAP_DEF?" || command == "AT+CWSAP_CUR?") {
        // For AT+CWSAP_DEF?, mid(2, 10) gives +CWSAP_DEF, so the reply takes the query's own name.
        line(command.mid(2, command.size() - 3) + ':' + ap);
    } else if (setFor({"AT+CWSAP", "AT+CWSAP_DEF", "AT+CWSAP_CUR"})) {
        const auto channel = Int(p.value(2));
        const auto ecn = Int(p.value(3));
        // Encryption 1 is refused. Maximum connections and hidden are optional and keep their
        // earlier values when they are absent.
        ok = p.size() >= 4 && channel && ecn && *ecn >= 0 && *ecn <= 4 && *ecn != 1;
        if (ok) {
            s.ApSsid = p.at(0);
            s.ApPassword = p.at(1);
            s.ApChannel = *channel;
            s.ApEcn = *ecn;
            s.ApMaxConn = Int(p.value(4)).value_or(s.ApMaxConn);
            s.ApHidden = Int(p.value(5)).value_or(s.ApHidden);
        }
    } else if (command == "AT+CIPAP?") {
        line("+CIPAP:ip:" + Quoted(s.ApIp));
        line("+CIPAP:gateway:" + Quoted(s.ApGateway));
        line("+CIPAP:netmask:" + Quoted(s.ApNetmask));
    } else if (setFor({"AT+CIPAP", "AT+CIPAP_DEF", "AT+CIPAP_CUR"})) {
        // IP is always replaced, becoming empty if missing, while gateway and netmask are kept
        // when absent. Any parameters are accepted.
        s.ApIp = p.value(0);
        s.ApGateway = p.value(1, s.ApGateway);
        s.ApNetmask = p.value(2, s.ApNetmask);
    } else if (command == "AT+CWDHCPS_DEF?") {
        line("+CWDHCPS_DEF:" + Number(s.DhcpLease) + ',' + Quoted(s.DhcpFrom) + ',' + Quoted(s.DhcpTo));
    } else if (setFor({"AT+CWDHCPS_DEF", "AT+CWDHCPS_CUR"})) {
        s.DhcpServer = Int(p.value(0)).value_or(-1);
        // Enable 1 needs exactly lease, start and end, with a numeric lease. Enable 0 accepts any
        // further parameters.
        ok = s.DhcpServer == 0 || (s.DhcpServer == 1 && p.size() == 4 && Int(p.at(1)));
        if (ok && s.DhcpServer == 1) {
            s.DhcpLease = *Int(p.at(1));
            s.DhcpFrom = p.at(2);
            s.DhcpTo = p.at(3);
        }
    } else if (command == "AT+CWLIF") {
        for (const QByteArray& client : s.Clients)
            line(client);
    } else if (command == "AT+CWJAP?") {
        if (s.JoinedSsid.isEmpty())
            line("No AP");
        else
            line("+CWJAP:" + Quoted(s.JoinedSsid) + ',' + Quoted(s.JoinedBssid) + ',' + Number(s.JoinedChannel) +
                 ',' + Number(s.JoinedRssi));
    } else if (setFor({"AT+CWJAP", "AT+CWJAP_DEF", "AT+CWJAP_CUR"})) {
        // A nonzero JoinFailure forgets the joined network and answers +CWJAP with that code,
        // followed by FAIL.
        if (s.JoinFailure) {
            s.JoinedSsid.clear();
            line("+CWJAP:" + Number(s.JoinFailure));
            failed = true;
        } else {
            s.JoinedSsid = p.value(0);
            s.JoinedPassword = p.value(1);
            line("WIFI CONNECTED");
            line("WIFI GOT IP");
        }
    } else if (command == "AT+CIPSTA?") {
        line("+CIPSTA:ip:" + Quoted(s.StaIp));
        line("+CIPSTA:gateway:" + Quoted(s.StaGateway));
        line("+CIPSTA:netmask:" + Quoted(s.StaNetmask));
    } else if (setFor({"AT+CIPSTA", "AT+CIPSTA_DEF", "AT+CIPSTA_CUR"})) {
        s.StaIp = p.value(0);
        s.StaGateway = p.value(1, s.StaGateway);
        s.StaNetmask = p.value(2, s.StaNetmask);
        // In Dhcp, bit 1 stands for the access point and bit 2 for the station.
        s.Dhcp &= ~2; // a static address ends the station's DHCP
    } else if (command == "AT+CWDHCP?" || command == "AT+CWDHCP_DEF?" || command == "AT+CWDHCP_CUR?") {
        line(command.mid(2, command.size() - 3) + ':' + Number(s.Dhcp));
    } else if (setFor({"AT+CWDHCP", "AT+CWDHCP_DEF", "AT+CWDHCP_CUR"})) {
        // <mode>,<enable>: mode 0 the access point, 1 the station, 2 both.
        const auto mode = Int(p.value(0));
        const auto enable = Int(p.value(1));
        ok = p.size() == 2 && mode && enable && *mode >= 0 && *mode <= 2 && (*enable == 0 || *enable == 1);
        if (ok) {
            // Mode 2 gives bits 3. With Dhcp at 3, the command AT+CWDHCP=1,0 clears bit 2 and
            // leaves 1.
            const int bits = *mode == 0 ? 1 : *mode == 1 ? 2 : 3;
            s.Dhcp = *enable ? (s.Dhcp | bits) : (s.Dhcp & ~bits);
        }
    } else if (setFor({"AT+CWLAPOPT"})) {
        const auto sort = Int(p.value(0));
        const auto mask = Int(p.value(1));
        ok = sort && mask;
        if (ok) {
            s.ScanSort = *sort;
            s.ScanMask = *mask;
        }
    } else if (command == "AT+CWLAP") {
        QList<TNetwork> networks = s.Networks;
        // The sort puts the strongest network first. A stable sort keeps the stored order among
        // networks with equal RSSI.
        if (s.ScanSort)
            std::stable_sort(networks.begin(), networks.end(),
                             [](const TNetwork& a, const TNetwork& b) { return a.Rssi > b.Rssi; });
        for (const TNetwork& network : networks)
            line(NetworkRow(network));
    } else if (command == "AT+CWAUTOCONN?") {
        // There is no set form, so this always reports 1.
        line("+CWAUTOCONN:1");
    } else {
        ok = false;
    }
    // FAIL takes precedence over ERROR, which takes precedence over OK.
    lines << (failed ? Fail : ok ? Ok : Error);
    return lines;
}

QByteArray AtModuleDouble::NetworkRow(const TNetwork& n) const
{
    const QList<QByteArray> fields{Number(n.Ecn), Quoted(n.Ssid), Number(n.Rssi), Quoted(n.Mac), Number(n.Channel),
                                   "-12", "0", "4", "4", "7", "0"};
    QList<QByteArray> shown;
    // Bit n of ScanMask shows field n. For example, mask 7 shows only encryption, SSID and RSSI.
    // The fields after the fifth are fixed texts.
    for (int bit = 0; bit < fields.size(); ++bit)
        if (FState.ScanMask & (1 << bit))
            shown << fields.at(bit);
    return "+CWLAP:(" + shown.join(',') + ')';
}

void AtModuleDouble::Write(const QList<QByteArray>& pieces)
{
    TDelivery delivery;
    {
        std::lock_guard lock(FLock);
        // The delivery is read once per answer, so a SetDelivery call takes effect from the next
        // answer on.
        delivery = FDelivery;
    }
    const QByteArray all = pieces.join();
    switch (delivery) {
    case TDelivery::Burst:
        WriteNow(all);
        break;
    case TDelivery::ByteByByte:
        for (const char byte : all) {
            WriteNow(QByteArray(1, byte));
            std::this_thread::sleep_for(200us);
        }
        break;
    case TDelivery::RandomSplits:
        for (qsizetype at = 0; at < all.size();) {
            // Chunks are 1 to 24 bytes long. mid trims the last chunk to what is left, and the
            // pauses of 0 to 3 ms make the reads split at varying places.
            const qsizetype size = std::uniform_int_distribution<qsizetype>(1, 24)(FRandom);
            WriteNow(all.mid(at, size));
            at += size;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 3)(FRandom)));
        }
        break;
    case TDelivery::Delayed:
        // Each piece goes out separately: the echo, every response line and the final result, with
        // 20 ms between them.
        for (const QByteArray& piece : pieces) {
            WriteNow(piece);
            std::this_thread::sleep_for(20ms);
        }
        break;
    }
}

// This skips the delivery pattern, which is why the busy echo goes out in one piece right away.
void AtModuleDouble::WriteNow(const QByteArray& bytes)
{
    FPty.Write(bytes);
}
