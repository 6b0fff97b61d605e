/*
 * Tests the registry emulation, which is kept in one text store file in the user's config folder.
 * It checks that values keep their types and exact texts through the file, that keys are created
 * and found, and that damaged files give their readable lines. It also checks that values of
 * unknown kinds are kept, that a burst of writes replaces the file once, that a file changed by
 * another process is read again, and that pending writes merge with it. Each test gets its own
 * config folder through Home.
 */
#include "TRegistry.h"
#include "TestWait.h"
#include "registry_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kAppKey = QStringLiteral("Software\\OrvikEspTerminal");
// The header and section line of the program's key in the file's text form, used to seed store
// files.
const QByteArray kAppSection = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\OrvikEspTerminal]\n";

class RegistryStore : public ::testing::Test {
protected:
    TTempConfigHome Home;

    static void WriteStoreFile(const QByteArray& bytes) { ReplaceStoreFile(bytes); }
};

TEST_F(RegistryStore, ValuesKeepTheirTypes)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kAppKey, true));
        ASSERT_TRUE(reg.WriteString(QStringLiteral("text"), QStringLiteral("hello")));
        ASSERT_TRUE(reg.WriteString(QStringLiteral("number_text"), QStringLiteral("12")));
        ASSERT_TRUE(reg.WriteInteger(QStringLiteral("dword"), 12));
        ASSERT_TRUE(reg.WriteInteger(QStringLiteral("negative"), -7));
        ASSERT_TRUE(reg.WriteBool(QStringLiteral("flag"), true));
        ASSERT_TRUE(reg.WriteBool(QStringLiteral("off"), false));
    }
    // Flushes and forces a reread, so the checks below test what the file holds rather than this
    // process's memory.
    ReadAgainFromFile();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kAppKey));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("text")), TRegDataType::rdString);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("dword")), TRegDataType::rdInteger);
    EXPECT_EQ(reg.ReadString(QStringLiteral("text")), QStringLiteral("hello"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("number_text")), QStringLiteral("12"));
    // A string value never reads as an integer, even when its text is a number; reads do not
    // convert between types.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("number_text")), std::nullopt);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("dword")), 12);
    EXPECT_EQ(reg.ReadString(QStringLiteral("dword")), std::nullopt);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("negative")), -7);
    EXPECT_EQ(reg.ReadBool(QStringLiteral("flag")), true);
    EXPECT_EQ(reg.ReadBool(QStringLiteral("off")), false);
    // The integer 12 reads as true, but the string "hello" gives no bool at all.
    EXPECT_EQ(reg.ReadBool(QStringLiteral("dword")), true);
    EXPECT_EQ(reg.ReadBool(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(reg.ReadString(QStringLiteral("missing")), std::nullopt);
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("missing")));
}

TEST_F(RegistryStore, TextsAndNamesSurviveUnchanged)
{
    const QStringList texts = {QString(), QStringLiteral("a, b"), QStringLiteral("@Variant(x)"), QStringLiteral("dword:00000001"),
                               QStringLiteral("line1\nline2\r\n"), QStringLiteral("\"quoted\" ;# = [x]"),
                               QStringLiteral("zażółć gęślą jaźń"), QStringLiteral("C:\\path/with%2Fslashes")};
    const QStringList names = {QStringLiteral("plain"), QStringLiteral("with/slash"), QStringLiteral("back\\slash"),
                               QStringLiteral("per%2Fcent"), QStringLiteral("spa ce=x")};
    {
        TRegistry reg;
        // The slash and bracket in the key name must survive the file's section syntax unchanged.
        ASSERT_TRUE(reg.OpenKey(kAppKey + QStringLiteral("\\Form1_/tmp/x].ini"), true));
        for (int i = 0; i < texts.size(); ++i)
            ASSERT_TRUE(reg.WriteString(QStringLiteral("t%1").arg(i), texts[i]));
        for (const QString& name : names)
            ASSERT_TRUE(reg.WriteString(name, name));
    }
    ReadAgainFromFile();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kAppKey + QStringLiteral("\\Form1_/tmp/x].ini")));
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(reg.ReadString(QStringLiteral("t%1").arg(i)), texts[i]) << i;
        EXPECT_EQ(reg.GetDataType(QStringLiteral("t%1").arg(i)), TRegDataType::rdString) << i;
    }
    for (const QString& name : names)
        EXPECT_EQ(reg.ReadString(name), name) << name.toStdString();
    // Only the full name "with/slash" exists. If the slash split names, a value called "with"
    // would show up here.
    EXPECT_EQ(reg.ReadString(QStringLiteral("with")), std::nullopt); // "/" is no separator in a name
    // A newline in a key name is refused, because it would break the line-based file.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Software\\bad\nname"), true));
}

TEST_F(RegistryStore, KeysOpenCreateAndExist)
{
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists(kAppKey));
    EXPECT_FALSE(reg.OpenKeyReadOnly(kAppKey));
    // Writes fail while no key is open.
    EXPECT_FALSE(reg.WriteString(QStringLiteral("x"), QStringLiteral("no key open")));

    ASSERT_TRUE(reg.OpenKey(kAppKey + QStringLiteral("\\Form1"), true));
    EXPECT_EQ(reg.CurrentPath(), kAppKey + QStringLiteral("\\Form1"));
    // An empty value name is refused.
    EXPECT_FALSE(reg.WriteString(QString(), QStringLiteral("empty name")));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("Top"), QStringLiteral("5")));
    reg.CloseKey();
    EXPECT_TRUE(reg.KeyExists(kAppKey));
    // Leading and trailing backslashes are ignored, so this names the same key as kAppKey plus
    // Form1.
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Software\\OrvikEspTerminal\\Form1\\")));
    EXPECT_FALSE(reg.KeyExists(kAppKey + QStringLiteral("\\Form2")));
    // After CloseKey no key is open, so even an existing value reads as absent.
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Top"))); // closed

    ASSERT_TRUE(reg.OpenKeyReadOnly(kAppKey + QStringLiteral("\\Form1")));
    // A read-only open still allows DeleteValue here. The second delete fails because the value is
    // already gone.
    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("Top")));
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("Top")));
    // With its only value deleted, Form1 is no longer reported as an existing key.
    EXPECT_FALSE(TRegistry().KeyExists(kAppKey + QStringLiteral("\\Form1")));
}

// Returns the store file's inode, or 0 if the file is missing. A changed inode shows the file was
// replaced rather than rewritten in place.
ino_t StoreInode()
{
    struct stat info {};
    return ::stat(QFile::encodeName(TRegistry::StoreFileName()).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(RegistryStore, AWriteKeepsEveryOtherValueAndReplacesTheFile)
{
    TRegistry first;
    ASSERT_TRUE(first.OpenKey(kAppKey, true));
    ASSERT_TRUE(first.WriteString(QStringLiteral("a"), QStringLiteral("1")));
    ASSERT_TRUE(TRegistry::Flush());
    const ino_t before = StoreInode();

    TRegistry second;
    ASSERT_TRUE(second.OpenKey(QStringLiteral("Software\\XwTerminalTCP"), true));
    ASSERT_TRUE(second.WriteInteger(QStringLiteral("b"), 2));
    ASSERT_TRUE(TRegistry::Flush());
    EXPECT_NE(StoreInode(), before) << "the file must be replaced, not rewritten in place";
    // first writes again after second's flush, so its write must land in a file that still holds
    // second's value "b".
    ASSERT_TRUE(first.OpenKey(kAppKey, true));
    ASSERT_TRUE(first.WriteString(QStringLiteral("c"), QStringLiteral("3")));

    ReadAgainFromFile();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\XwTerminalTCP")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("b")), 2);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kAppKey));
    EXPECT_EQ(reg.ReadString(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("c")), QStringLiteral("3"));
}

TEST_F(RegistryStore, DamagedFilesGiveWhatTheyCan)
{
    struct TCase {
        QByteArray file;
        QStringList readable; // names in the program's key that still read
    };
    const std::vector<TCase> cases = {
        {QByteArrayLiteral("\x00\x01\xff\xfe garbage \x80\x81[[[\n=\n"), {}}, // NUL bytes included
        {QByteArray("[HKEY_CURRENT_USER\\Software\\OrvikEspTerminal]\n\"x\"=dword:0000"), {}}, // cut off while written
        {QByteArray("[HKEY_CURRENT_USER\\Software\\OrvikEspTerminal]\n\"x\"=\"unterminated\n\"y\"=dword:zzzzzzzz\n"
                    "\"z\"=hex:01,02\nno line of ours\n\"ok\"=\"fine\"\n[HKEY_CURRENT_USER\\Software\\Orvik"),
         {QStringLiteral("ok")}},
    };
    for (const TCase& c : cases) {
        TTempConfigHome home;
        WriteStoreFile(c.file);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kAppKey, true));
        for (const char* name : {"x", "y", "z", "ok"}) {
            const bool readable = c.readable.contains(QLatin1String(name));
            EXPECT_EQ(reg.ReadString(QLatin1String(name)).has_value(), readable) << name;
            // No case gives an integer, since the only dword in these files is malformed.
            EXPECT_EQ(reg.ReadInteger(QLatin1String(name)), std::nullopt) << name;
        }
        // Writing into a damaged store must still work and must keep every value that could be
        // read.
        EXPECT_TRUE(reg.WriteInteger(QStringLiteral("after"), 5));
        ReadAgainFromFile();
        TRegistry reader;
        ASSERT_TRUE(reader.OpenKeyReadOnly(kAppKey));
        EXPECT_EQ(reader.ReadInteger(QStringLiteral("after")), 5);
        for (const QString& name : c.readable)
            EXPECT_TRUE(reader.ValueExists(name)) << "a write keeps what could be read";
    }
}

TEST_F(RegistryStore, ValuesOfOtherTypesAreKeptAsFound)
{
    WriteStoreFile("[HKEY_CURRENT_USER\\Software\\OrvikEspTerminal]\n\"blob\"=hex:01,02\n");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kAppKey, true));
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("blob")));
    // A hex value exists, but its type is rdUnknown, so the typed reads do not return it.
    EXPECT_EQ(reg.GetDataType(QStringLiteral("blob")), TRegDataType::rdUnknown);
    ASSERT_TRUE(reg.WriteString(QStringLiteral("other"), QStringLiteral("x")));
    ASSERT_TRUE(TRegistry::Flush());
    const QByteArray file = StoreFileBytes();
    // Writing another value keeps the blob's line exactly as it was found.
    EXPECT_TRUE(file.contains("\n\"blob\"=hex:01,02\n"));
    EXPECT_TRUE(file.contains("\n\"other\"=\"x\"\n"));
}

TEST_F(RegistryStore, AnUnusableStoreGivesNothingAndFailsWrites)
{
    // A folder under the store's file name makes the store both unreadable and unwritable.
    ASSERT_TRUE(QDir().mkpath(TRegistry::StoreFileName())); // a folder where the file should be
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKeyReadOnly(kAppKey));
    // Creating the key still succeeds, but reads find nothing and writes report failure.
    ASSERT_TRUE(reg.OpenKey(kAppKey, true));
    EXPECT_EQ(reg.ReadString(QStringLiteral("x")), std::nullopt);
    EXPECT_FALSE(reg.WriteString(QStringLiteral("x"), QStringLiteral("1")));
}

// Counts the files put in place under the store's name, by creation or by rename.
class TStoreReplacements {
public:
    // Watches the store folder for files created there or moved in. The watch is non-blocking, so
    // Count returns once no events are pending.
    TStoreReplacements() : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(FFd, QFile::encodeName(TRegistry::StoreFolder()).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~TStoreReplacements() { ::close(FFd); }
    TStoreReplacements(const TStoreReplacements&) = delete;
    TStoreReplacements& operator=(const TStoreReplacements&) = delete;

    int Count()
    {
        // The buffer is aligned for inotify_event because events are read in place from it.
        alignas(inotify_event) char buffer[4096];
        ssize_t size = 0;
        // Reads every queued event. Each event is a header followed by len bytes of name, so p
        // advances past both. Only events that carry the store file's name are counted.
        while ((size = ::read(FFd, buffer, sizeof buffer)) > 0)
            for (const char* p = buffer; p < buffer + size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len && QFile::decodeName(event->name) == QFileInfo(TRegistry::StoreFileName()).fileName())
                    ++FCount;
                p += sizeof(inotify_event) + event->len;
            }
        // FCount is cumulative, so a later call adds to the earlier total.
        return FCount;
    }

private:
    int FFd;
    int FCount = 0;
};

TEST_F(RegistryStore, ABurstOfWritesReplacesTheFileOnce)
{
    // The file is seeded before the watcher starts, so the seeding itself is not counted.
    ReplaceStoreFile(kAppSection);
    TStoreReplacements replacements;
    for (int i = 0; i < 20; ++i) {
        TRegistry reg; // each setting opens its own, as the settings store does
        ASSERT_TRUE(reg.OpenKey(kAppKey + (i % 2 ? QStringLiteral("\\Form1") : QString()), true));
        ASSERT_TRUE(reg.WriteInteger(QStringLiteral("n%1").arg(i), i));
        // The read sees the value at once, even though writing it to the file is delayed.
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("n%1").arg(i)), i) << "a read sees the write at once";
    }
    // Waits until the last value reaches the file. 19 is stored in hex, so it appears as
    // dword:00000013.
    ASSERT_TRUE(WaitUntil([] { return StoreFileBytes().contains("\"n19\"=dword:00000013"); }));
    // Waits a little longer, so that a second replacement would also be counted.
    ProcessMessagesFor(20);
    EXPECT_EQ(replacements.Count(), 1);
    // The first write of the burst is in that single file too.
    EXPECT_TRUE(StoreFileBytes().contains("\"n0\"=dword:00000000"));
}

// Another process replaces the file or rewrites it in place: same size, and even the
// same modification time, must not hide the change.
TEST_F(RegistryStore, AChangedFileIsReadAgain)
{
    // Covers both ways another process can change the file: by putting a new file in place, or by
    // writing into the old one.
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place" : "replaced");
        TTempConfigHome home;
        ReplaceStoreFile(kAppSection + "\"x\"=\"1\"\n");
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(kAppKey));
        ASSERT_EQ(reg.ReadString(QStringLiteral("x")), QStringLiteral("1"));

        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(TRegistry::StoreFileName()).constData(), &before), 0);
        const QByteArray changed = kAppSection + "\"x\"=\"2\"\n";
        if (inPlace) {
            QFile file(TRegistry::StoreFileName());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.write(changed);
        } else {
            ReplaceStoreFile(changed);
        }
        // Restores the old access and modification times, so neither the size nor the time can
        // reveal the change.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(TRegistry::StoreFileName()).constData(), times, 0), 0);
        // The same reg returns the new value without being reopened.
        EXPECT_EQ(reg.ReadString(QStringLiteral("x")), QStringLiteral("2"));
    }
}

// Values this process wrote and has not put in the file yet stay on top of what another
// process wrote meanwhile, and the burst keeps the other's values.
TEST_F(RegistryStore, PendingWritesMergeWithAnotherProcessesWrite)
{
    ReplaceStoreFile(kAppSection + "\"mine\"=\"old\"\n\"theirs\"=\"old\"\n");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kAppKey, true));
    // This write is still pending and has not reached the file yet.
    ASSERT_TRUE(reg.WriteString(QStringLiteral("mine"), QStringLiteral("new")));
    // Meanwhile another process replaces the file, with "mine" still holding its old value.
    ReplaceStoreFile(kAppSection + "\"mine\"=\"old\"\n\"theirs\"=\"new\"\n\"added\"=\"1\"\n");

    // The pending write stays on top of the other process's old value.
    EXPECT_EQ(reg.ReadString(QStringLiteral("mine")), QStringLiteral("new"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("theirs")), QStringLiteral("new"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("added")), QStringLiteral("1"));
    // After the flush, the file holds this process's write together with both of the other
    // process's changes.
    ASSERT_TRUE(TRegistry::Flush());
    const QByteArray file = StoreFileBytes();
    for (const char* line : {"\n\"mine\"=\"new\"\n", "\n\"theirs\"=\"new\"\n", "\n\"added\"=\"1\"\n"})
        EXPECT_TRUE(file.contains(line)) << line;
}

} // namespace
