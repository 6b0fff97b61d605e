#pragma once

#include "TMessageWindow.h"

#include <QString>
#include <atomic>
#include <memory>

// What the bootloader reported about itself.
struct TBLSINFO {
    qint32 PageSize = 0;
    QString Microcontroller;
    QString F_CPU;
    QString BLSAddress;
    QString BLSVer;
};

// One discovered Wi-Fi module.
struct TWIFIitem {
    QString IP;
    QString Port;
    QString UDP_TCP;
    QString cln_srv;
    QString Baudrate;
    QString Name;
    bool isESP = false;
};

enum TMBaction { _none = 0, _check_bls = 1, _upload = 2, _wifi_list = 3 };

// Messages of the component's hidden window; all posted by the workers and checks.
enum : unsigned {
    WM_BL_PROGRESS = WM_USER + 101,
    WM_BL_INFO = WM_USER + 102,
    WM_BL_STATUS = WM_USER + 103,
    WM_BL_UPLOAD_OK = WM_USER + 104,
    WM_BL_UPLOAD_START = WM_USER + 105,
    WM_BL_WIFI_LIST = WM_USER + 107,
    WM_BL_WIFI_CONNECT = WM_USER + 108,
    WM_BL_ACTION_STATUS = WM_USER + 109,
    WM_BL_ACTION = WM_USER + 110,
    WM_BL_IS_ESP = WM_USER + 111,
    WM_BL_ERASE_START = WM_USER + 112,
    WM_BL_ERASE_END = WM_USER + 113,
};

// lParam of WM_BL_WIFI_CONNECT.
enum : int { WIFI_CONNECT_FAILED = 0, WIFI_CONNECT_PASSED = 1, WIFI_CONNECT_STARTED = 3 };

// The text of a single check's WM_BL_WIFI_CONNECT and WM_BL_IS_ESP: the module it checked.
inline QString CheckedModule(const QString& ip, const QString& port)
{
    return ip + QLatin1Char(':') + port;
}

// OnStatus codes beside the classic ones: a discovery that lists only the modules whose
// checks ended in time, and an upload refused because there is no image to send.
enum : int { BL_MODULES_LATE = -203, BL_NO_IMAGE = -204 };

// The module family's search keyword (also the check's keyword without a password);
// kept in the program's settings key under SearchKeywordKey, this is its default.
inline const QString DefaultSearchKeyword = QStringLiteral("WE-V56IPGAFGGOQBO");
// Where the discovery broadcasts, "address:port"; the port is also every module's
// command port (the check, the reset before a bootloader action).
inline const QString DefaultDiscoveryTarget = QStringLiteral("255.255.255.255:48899");
inline const QString SearchKeywordKey = QStringLiteral("bl_search_keyword");
inline const QString DiscoveryTargetKey = QStringLiteral("bl_discovery_target");

// What a module with the maker's firmware answers to "AT+CID", white space removed.
inline const QString ExpectedModuleId = QStringLiteral("+ok=ORVIK");

// Type markers of a module list line.
inline const QString EspTypeMarker = QStringLiteral(":E1S2P3:");
inline const QString AtTypeMarker = QStringLiteral(":Q1V2R3:");

// A Boolean that a worker may go on writing after the component that reads it is gone.
class TSharedFlag {
public:
    explicit TSharedFlag(bool value) : FValue(std::make_shared<std::atomic<bool>>(value)) {}
    TSharedFlag(const TSharedFlag&) = delete;
    TSharedFlag& operator=(const TSharedFlag&) = delete;

    operator bool() const { return FValue->load(); }
    TSharedFlag& operator=(bool value)
    {
        FValue->store(value);
        return *this;
    }
    std::shared_ptr<std::atomic<bool>> Share() const { return FValue; }

private:
    std::shared_ptr<std::atomic<bool>> FValue;
};

// Hands a text to the window with the message, as the window procedure expects it.
inline void PostText(const TMessageTarget& target, unsigned msg, const QString& text, qintptr lParam)
{
    PostMessage(target, msg, 0, lParam, std::make_shared<QString>(text));
}
