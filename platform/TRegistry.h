#pragma once

#include <QString>
#include <optional>

// The registry's two value types this program uses.
enum class TRegDataType { rdUnknown, rdString, rdInteger }; // rdString = REG_SZ, rdInteger = REG_DWORD

// One value as the file holds it.
struct TRegValue {
    TRegDataType Type = TRegDataType::rdUnknown;
    QString Text; // rdString: the text; rdUnknown: the line's data as found, kept as it is
    quint32 Dword = 0;
};

// HKEY_CURRENT_USER kept in a text file in the user's config folder, in the layout of
// a registry export ([HKEY_CURRENT_USER\Software\P] sections, "name"="text" and
// "name"=dword:0000000c lines). Key paths use "\" ("Software\OrvikEspTerminal\Form1");
// each value keeps its type, so a DWORD never reads as a string or the other way round.
//
// The process keeps one copy of the file for all its TRegistry objects, read again only
// when the file changed (another inode, size or time). Writes change the copy at once and
// reach the file together at the end of the event-loop turn, or at once outside the main
// thread's loop, and at exit: the writer takes the kernel lock, reads what other processes
// wrote meanwhile, puts its own changes on top and replaces the file atomically. So the
// program and its companion keep each other's values, and each read sees the latest write
// of either once that turn ended. A missing or damaged file reads as empty (lines that
// cannot be understood are skipped); a file that exists but cannot be read is never
// overwritten. Before a save leaves out lines or bytes it could not understand, the file
// as it was is copied to UnreadableStoreFileName(), unless such a copy is there already.
class TRegistry {
public:
    TRegistry() = default;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // The file that holds HKEY_CURRENT_USER, and the folder of this program's per-user files.
    static QString StoreFileName();
    static QString StoreFolder();
    // The store file as it was before a save left out what could not be read in it.
    static QString UnreadableStoreFileName();

    // The program's own key, Software\<the program file's name>, so a copy of the program
    // under another name keeps settings of its own ("OrvikEspTerminal.exe" lost its
    // extension on Windows; a Linux program file has none to cut).
    static QString ApplicationKey();

    // Writes this process's changes now; before another process is started to read them.
    // False when they could not be written (they stay for the next try).
    static bool Flush();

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
    std::optional<TRegValue> Find(const QString& Name) const; // in the open key
    // Sets (or, with no value, deletes) a value of the open key.
    bool Change(const QString& Name, const std::optional<TRegValue>& value);

    QString FCurrentPath;
    bool FKeyOpen = false;
};
