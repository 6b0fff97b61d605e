/*
 * Seals short secrets with libsodium's secretbox under a per-user key kept in a file, and opens
 * them again. ProtectString and UnprotectString each load the key into a TSecretKey that zeroes
 * its buffer when it goes out of scope. Only protecting may create the key file. The stored form
 * is the base64 of a random nonce followed by the MAC and the ciphertext.
 */
#include "DataProtection.h"

#include "TRegistry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Holds the key and wipes it when done.
class TSecretKey {
public:
    // The buffer is zeroed both at construction and at destruction. Copying is deleted, so there
    // is only one buffer to wipe.
    TSecretKey() { sodium_memzero(FBytes, sizeof FBytes); }
    ~TSecretKey() { sodium_memzero(FBytes, sizeof FBytes); }
    TSecretKey(const TSecretKey&) = delete;
    TSecretKey& operator=(const TSecretKey&) = delete;
    unsigned char* Data() { return FBytes; }

private:
    unsigned char FBytes[crypto_secretbox_KEYBYTES];
};

bool SodiumReady()
{
    // sodium_init runs once and its result is cached, so a failed init makes every later load fail
    // as well.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool ReadKey(const QString& path, TSecretKey& key)
{
    QFile file(path);
    // A file of any other size is rejected before reading, so a truncated file never yields a
    // partly filled key.
    if (!file.open(QIODevice::ReadOnly) || file.size() != crypto_secretbox_KEYBYTES)
        return false;
    return file.read(reinterpret_cast<char*>(key.Data()), crypto_secretbox_KEYBYTES) == crypto_secretbox_KEYBYTES;
}

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        // A short write advances the pointer and loops; a negative result fails the whole call.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A new key is written to a private temporary file and linked into place, so a
// process that loses the race to create it reads the winner's whole key.
bool CreateKey(const QString& path, TSecretKey& key)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QByteArray temp = (path + QLatin1String(".XXXXXX")).toLocal8Bit();
    // mkstemp rewrites the X's in temp's own buffer, which is why temp is a mutable copy.
    const int fd = ::mkstemp(temp.data()); // mode 0600
    if (fd < 0)
        return false;
    crypto_secretbox_keygen(key.Data());
    const bool written = WriteAll(fd, key.Data(), crypto_secretbox_KEYBYTES) && ::fsync(fd) == 0;
    ::close(fd);
    // link fails when path already exists, so only one process's key lands there and the file
    // never appears half written.
    const bool linked = written && ::link(temp.constData(), QFile::encodeName(path).constData()) == 0;
    ::unlink(temp.constData());
    // After a lost race, ReadKey overwrites the freshly generated key with the winner's bytes.
    return linked || ReadKey(path, key);
}

bool LoadKey(TSecretKey& key, bool create)
{
    if (!SodiumReady())
        return false;
    const QString path = DataProtectionKeyFile();
    if (QFileInfo::exists(path))
        return ReadKey(path, key);
    // Opening never creates a key: a new key could not open anything sealed before it.
    return create && CreateKey(path, key);
}

QString Fail(bool* ok)
{
    if (ok)
        *ok = false;
    return {};
}

} // namespace

QString DataProtectionKeyFile()
{
    return TRegistry::StoreFolder() + QLatin1String("/data-protection.key");
}

QString ProtectString(const QString& plain, bool* ok)
{
    TSecretKey key;
    if (!LoadKey(key, true))
        return Fail(ok);
    const QByteArray message = plain.toUtf8();
    // Layout is nonce, then MAC, then ciphertext. For a 5-byte message: 24 + 16 + 5 = 45 bytes,
    // which is 60 base64 characters.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // Each call draws a fresh nonce, so the same plain text gives a different stored form every
    // time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce, key.Data());
    if (ok)
        *ok = true;
    return QString::fromLatin1(sealed.toBase64());
}

QString UnprotectString(const QString& stored, bool* ok)
{
    const auto result = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& decoded = result.decoded;
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Input shorter than nonce plus MAC is rejected before the key file is touched.
    if (!result || decoded.size() < overhead)
        return Fail(ok);
    TSecretKey key;
    if (!LoadKey(key, false))
        return Fail(ok);
    const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.constData());
    QByteArray message(decoded.size() - overhead, Qt::Uninitialized);
    // The length passed covers MAC plus ciphertext; a wrong key or any changed byte makes the MAC
    // check fail.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(decoded.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   key.Data()) != 0)
        return Fail(ok);
    if (ok)
        *ok = true;
    return QString::fromUtf8(message);
}
