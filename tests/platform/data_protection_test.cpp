/*
 * Tests string sealing with a per-user key file kept under a temporary config home. It covers
 * round trips that hide the plain text, a fresh nonce on every seal, and a key file that is
 * private and made only on the first ProtectString. It also checks that damaged, truncated,
 * foreign or keyless values, and a damaged key file, all give an empty string with ok cleared.
 */
#include "DataProtection.h"
#include "registry_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class DataProtection : public ::testing::Test {
protected:
    // Home points the config folder at a new temporary folder for each test, so every test starts
    // with no key file.
    TTempConfigHome Home;
};

TEST_F(DataProtection, RoundTripsAndHidesThePlainText)
{
    const QStringList secrets = {QString(), QStringLiteral("secret"), QStringLiteral("zażółć gęślą jaźń"),
                                 QStringLiteral("with \"quotes\", commas\\ and\nnewlines"), QString(500, u'x')};
    for (const QString& plain : secrets) {
        bool ok = false;
        const QString stored = ProtectString(plain, &ok);
        ASSERT_TRUE(ok);
        if (!plain.isEmpty()) {
            // The empty secret is skipped here, because every string contains it.
            EXPECT_FALSE(stored.contains(plain));
            // Even the base64 form of the UTF-8 text must not appear, so the stored value is more
            // than an encoding.
            EXPECT_FALSE(stored.contains(QLatin1String(plain.toUtf8().toBase64())));
        }
        // Sealing the same text twice must give different stored values. This call passes no ok
        // pointer.
        EXPECT_NE(stored, ProtectString(plain)) << "each sealing takes a fresh nonce";
        bool back = false;
        EXPECT_EQ(UnprotectString(stored, &back), plain);
        EXPECT_TRUE(back);
    }
}

TEST_F(DataProtection, KeyFileIsPrivateAndMadeOnFirstProtect)
{
    bool ok = true;
    // With no key file yet, unprotecting fails, and the read must not create a key as a side
    // effect.
    EXPECT_EQ(UnprotectString(QStringLiteral("AAAA"), &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(QFileInfo::exists(DataProtectionKeyFile())) << "reading alone makes no key";

    ProtectString(QStringLiteral("x"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(DataProtectionKeyFile()).constData(), &info), 0);
    // Only the owner may read or write the key file, since anyone who holds the key can open every
    // stored value.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(DataProtectionKeyFile().startsWith(Home.Path()));
}

TEST_F(DataProtection, DamagedOrForeignValuesGiveNothing)
{
    const QString stored = ProtectString(QStringLiteral("secret"));
    QByteArray flipped = QByteArray::fromBase64(stored.toLatin1());
    // One flipped bit near the end of the decoded value must make the check fail, rather than give
    // back a wrong text.
    flipped[flipped.size() - 1] = static_cast<char>(flipped.at(flipped.size() - 1) ^ 1);
    QString foreign;
    {
        // otherUser points the config folder elsewhere, so foreign is sealed with a second key.
        // Its destructor restores Home's folder.
        TTempConfigHome otherUser;
        foreign = ProtectString(QStringLiteral("secret"));
    }
    const QStringList damaged = {QString(), QStringLiteral("secret"), QStringLiteral("!!not base64!!"),
                                 QString::fromLatin1(flipped.toBase64()), stored.left(stored.size() / 2),
                                 stored + QStringLiteral("AAAA"), QStringLiteral("ąę") + stored, foreign};
    for (const QString& value : damaged) {
        bool ok = true;
        EXPECT_EQ(UnprotectString(value, &ok), QString()) << value.toStdString();
        EXPECT_FALSE(ok) << value.toStdString();
    }
}

TEST_F(DataProtection, ADamagedKeyFileIsNeitherUsedNorReplaced)
{
    const QString stored = ProtectString(QStringLiteral("secret"));
    QFile key(DataProtectionKeyFile());
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("short");
    key.close();

    bool ok = true;
    // A key file of the wrong length makes both calls fail. Its size staying at 5 shows that no
    // new key was written over it.
    EXPECT_EQ(ProtectString(QStringLiteral("secret"), &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(UnprotectString(stored, &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(QFileInfo(DataProtectionKeyFile()).size(), 5);
}

} // namespace
