#pragma once

#include <QString>
#include <memory>
#include <optional>

class QSettings;

// The registry's two value types this program uses.
enum class TRegDataType { rdUnknown, rdString, rdInteger }; // rdString = REG_SZ, rdInteger = REG_DWORD

// HKEY_CURRENT_USER kept in an INI file in the user's config folder. Key paths use "\"
// ("Software\OrvikEspTerminal\Form1"); each value keeps its type, so a DWORD never
// reads as a string or the other way round. Every write goes to disk at once: the file
// is re-read and merged under a lock file and replaced atomically, so processes that
// share the store keep each other's values. A missing or corrupt file reads as empty.
class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // The file that holds HKEY_CURRENT_USER, and the folder of this program's per-user files.
    static QString StoreFileName();
    static QString StoreFolder();

    // Opens a key (a path from the root); a missing key is created only when CanCreate.
    // A new key shows in the file once it holds a value.
    bool OpenKey(const QString& Key, bool CanCreate);
    bool OpenKeyReadOnly(const QString& Key) { return OpenKey(Key, false); }
    void CloseKey();
    QString CurrentPath() const { return FCurrentPath; }

    // A key exists when it holds values or subkeys.
    bool KeyExists(const QString& Key) const;

    // Values of the open key; with no open key reads find nothing and writes fail.
    bool ValueExists(const QString& Name) const;
    TRegDataType GetDataType(const QString& Name) const;
    // Empty when the value is missing or of the other type.
    std::optional<QString> ReadString(const QString& Name) const;
    std::optional<qint32> ReadInteger(const QString& Name) const;
    std::optional<bool> ReadBool(const QString& Name) const; // a DWORD, true when not 0

    bool WriteString(const QString& Name, const QString& Value);
    bool WriteInteger(const QString& Name, qint32 Value);
    bool WriteBool(const QString& Name, bool Value) { return WriteInteger(Name, Value ? 1 : 0); }
    bool DeleteValue(const QString& Name);

private:
    QString SettingsKey(const QString& Name) const;
    std::optional<QString> RawValue(const QString& Name) const;
    bool WriteRaw(const QString& Name, const QString& Raw);
    bool Commit();

    std::unique_ptr<QSettings> FStore;
    QString FCurrentPath;
    QString FGroup; // FCurrentPath as a QSettings group
    bool FKeyOpen = false;
};
