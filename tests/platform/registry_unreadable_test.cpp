// A store file with parts the store cannot read: a save keeps only what it understood, so the
// file as it was is kept beside the store first.
#include "TRegistry.h"
#include "registry_fixture.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

const QString kAppKey = QStringLiteral("Software\\OrvikEspTerminal");
// The header of the store's text form followed by the section for kAppKey. Case files append value
// lines after it, so whatever reads back lands under the key that ReadSetting opens.
const QByteArray kAppSection = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\OrvikEspTerminal]\n";

// Each byte is drawn from 0 to 255 by a generator with a fixed seed. The 64 KiB used below gives a
// file with no readable structure at all.
QByteArray RandomBytes(qsizetype size)
{
    QRandomGenerator generator(2025); // the same bytes every run
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Returns an empty array when the kept copy does not exist or cannot be opened. Comparing the
// result with a non-empty case file therefore fails if no copy was made.
QByteArray UnreadableCopy()
{
    QFile file(TRegistry::UnreadableStoreFileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The flush makes the save reach the file now, so the copy must already exist when this returns.
// The && chain stops at the first step that fails and returns false.
bool WriteSetting(const QString& name, const QString& value)
{
    TRegistry reg;
    return reg.OpenKey(kAppKey, true) && reg.WriteString(name, value) && TRegistry::Flush();
}

std::optional<QString> ReadSetting(const QString& name)
{
    TRegistry reg;
    return reg.OpenKeyReadOnly(kAppKey) ? reg.ReadString(name) : std::nullopt;
}

// Each test starts with a fresh config home, so there is no store and no kept copy.
class RegistryUnreadable : public ::testing::Test {
protected:
    TTempConfigHome Home;
};

TEST_F(RegistryUnreadable, ASaveKeepsTheFileItCouldNotReadBesideTheStore)
{
    // In the case where a name is given twice, COM1 comes before COM3 and COM3 is expected, so the
    // later line is the one that reads.
    const struct {
        const char* what;
        QByteArray file;
        QString keptName; // a value that still reads, empty for none
    } cases[] = {
        {"random bytes", RandomBytes(64 * 1024), QString()},
        {"an unparsable tail", kAppSection + "\"port\"=\"COM3\"\n\"half writ", QStringLiteral("port")},
        {"a value byte that is not UTF-8", kAppSection + "\"port\"=\"COM3\"\n\"ssid\"=\"Zak\xB3" "ad\"\n", QStringLiteral("port")},
        {"a value of another root", kAppSection + "\"port\"=\"COM3\"\n[HKEY_LOCAL_MACHINE\\Software\\X]\n\"a\"=\"1\"\n",
         QStringLiteral("port")},
        {"a name given twice", kAppSection + "\"port\"=\"COM1\"\n\"port\"=\"COM3\"\n", QStringLiteral("port")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own home. A copy left by an earlier case would otherwise count as the
        // first one, and later cases would not be kept.
        const TTempConfigHome home;
        ReplaceStoreFile(c.file);
        if (!c.keptName.isEmpty()) {
            EXPECT_EQ(ReadSetting(c.keptName), QStringLiteral("COM3")) << "what it understands reads as before";
        }
        // This flush comes before any write, so it checks that a save with nothing changed neither
        // rewrites the file nor makes the copy.
        ASSERT_TRUE(TRegistry::Flush());
        EXPECT_EQ(StoreFileBytes(), c.file) << "reading alone leaves the file as it is";
        EXPECT_FALSE(QFile::exists(TRegistry::UnreadableStoreFileName()));

        // This is the first save that changes something, and it is the one that must leave the
        // original bytes beside the store.
        ASSERT_TRUE(WriteSetting(QStringLiteral("after"), QStringLiteral("1")));
        EXPECT_EQ(UnreadableCopy(), c.file) << "byte for byte";
        // After reloading from disk, the reads show that the saved file itself holds the new value
        // and the values that were understood.
        ReadAgainFromFile();
        EXPECT_EQ(ReadSetting(QStringLiteral("after")), QStringLiteral("1"));
        if (!c.keptName.isEmpty()) {
            EXPECT_EQ(ReadSetting(c.keptName), QStringLiteral("COM3"));
        }
    }
}

TEST_F(RegistryUnreadable, AReadableStoreLeavesNoCopy)
{
    // An empty entry means no store file is created. The third entry shows that CR LF line ends,
    // blank lines and leading blanks do not count as unreadable.
    const QByteArray files[] = {
        QByteArray(), // no file yet
        kAppSection + "\"port\"=\"COM3\"\n\"flag\"=dword:00000001\n\"blob\"=hex:01,02\n",
        "\r\n[HKEY_CURRENT_USER\\Software\\OrvikEspTerminal]\r\n  \"port\"=\"Za\xC5\x82\"  \r\n\r\n", // CR LF, blanks, UTF-8
    };
    for (const QByteArray& file : files) {
        SCOPED_TRACE(file.constData());
        const TTempConfigHome home;
        if (!file.isEmpty())
            ReplaceStoreFile(file);
        ASSERT_TRUE(WriteSetting(QStringLiteral("after"), QStringLiteral("1")));
        // The second save works from the file the first save wrote, so a store that could not read
        // its own output would show up here as a copy.
        ASSERT_TRUE(WriteSetting(QStringLiteral("again"), QStringLiteral("2")));
        EXPECT_FALSE(QFile::exists(TRegistry::UnreadableStoreFileName()));
    }
}

// The first copy stays: it holds the values from before anything was left out. Once it has
// been taken away, the next unreadable file is kept again.
TEST_F(RegistryUnreadable, OnlyTheFirstUnreadableFileIsKept)
{
    const QByteArray first = kAppSection + "\"port\"=\"COM3\"\nfirst damage\n";
    ReplaceStoreFile(first);
    ASSERT_TRUE(WriteSetting(QStringLiteral("a"), QStringLiteral("1")));
    ASSERT_EQ(UnreadableCopy(), first);

    const QByteArray second = kAppSection + "\"port\"=\"COM4\"\nsecond damage\n";
    ReplaceStoreFile(second);
    ASSERT_TRUE(WriteSetting(QStringLiteral("b"), QStringLiteral("2")));
    EXPECT_EQ(UnreadableCopy(), first);
    // The second file was not kept, yet its readable value COM4 survives the save.
    EXPECT_EQ(ReadSetting(QStringLiteral("port")), QStringLiteral("COM4")) << "the store saved all the same";
    EXPECT_FALSE(StoreFileBytes().contains("damage"));

    ASSERT_TRUE(QFile::remove(TRegistry::UnreadableStoreFileName()));
    // The store saved by the previous step reads whole, so this save must not create a new copy.
    ASSERT_TRUE(WriteSetting(QStringLiteral("c"), QStringLiteral("3")));
    EXPECT_FALSE(QFile::exists(TRegistry::UnreadableStoreFileName())) << "the file it saved reads whole";
    const QByteArray third = kAppSection + "third damage\n";
    ReplaceStoreFile(third);
    ASSERT_TRUE(WriteSetting(QStringLiteral("d"), QStringLiteral("4")));
    EXPECT_EQ(UnreadableCopy(), third);
}

} // namespace
