#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The registry's two value types this program uses.
enum class TRegDataType { rdUnknown, rdString, rdInteger }; // rdString = REG_SZ, rdInteger = REG_DWORD

class TRegHive;

// HKEY_CURRENT_USER kept in a text file in the user's config folder, in the layout of
// a registry export ([HKEY_CURRENT_USER\Software\P] sections, "name"="text" and
// "name"=dword:0000000c lines). Key paths use "\" ("Software\OrvikEspTerminal\Form1");
// each value keeps its type, so a DWORD never reads as a string or the other way round.
//
// Every write goes to disk at once: writers take turns under a kernel lock, read the
// file afresh, change their one value and replace the file atomically, so processes
// that share the store keep each other's values. A missing or damaged file reads as
// empty (lines that cannot be understood are skipped); a file that exists but cannot
// be read is never overwritten.
class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // The file that holds HKEY_CURRENT_USER, and the folder of this program's per-user files.
    static QString StoreFileName();
    static QString StoreFolder();

    // Opens a key (a path from the root) as the file holds it now; a missing key is
    // created only when CanCreate, and shows in the file once it holds a value. Key
    // names with control characters are refused.
    bool OpenKey(const QString& Key, bool CanCreate);
    bool OpenKeyReadOnly(const QString& Key) { return OpenKey(Key, false); }
    void CloseKey();
    QString CurrentPath() const { return FCurrentPath; }

    // A key exists when it holds values or subkeys.
    bool KeyExists(const QString& Key) const;

    // Values of the open key; with no open key, or an empty name, reads find nothing
    // and writes fail.
    bool ValueExists(const QString& Name) const;
    TRegDataType GetDataType(const QString& Name) const;
    // Empty when the value is missing or of another type.
    std::optional<QString> ReadString(const QString& Name) const;
    std::optional<qint32> ReadInteger(const QString& Name) const;
    std::optional<bool> ReadBool(const QString& Name) const; // a DWORD, true when not 0

    bool WriteString(const QString& Name, const QString& Value);
    bool WriteInteger(const QString& Name, qint32 Value);
    bool WriteBool(const QString& Name, bool Value) { return WriteInteger(Name, Value ? 1 : 0); }
    bool DeleteValue(const QString& Name);

private:
    // Applies change to the file as it is now; change answers whether it changed anything.
    bool Change(const QString& Name, const std::function<bool(TRegHive& hive)>& change);

    std::unique_ptr<TRegHive> FHive; // the file as last read or written by this object
    QString FCurrentPath;
    bool FKeyOpen = false;
};
