#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files as the tool windows read and write them.

// Where file dialogs start when no folder has been stored yet.
QString DefaultFileFolder();

// How a text file is encoded. UTF-16 files carry their byte-order mark, UTF-8 ones may.
enum class TTextEncoding { SystemCodePage, Utf8, Utf8Bom, Utf16LE, Utf16BE };

// A text file's content and the encoding it was read in, so saving can keep it.
struct TTextFile {
    QString Text;
    TTextEncoding Encoding = TTextEncoding::SystemCodePage;
};

// A file's bytes as text: a byte-order mark selects UTF-8 or UTF-16; without one, bytes that
// are valid UTF-8 are UTF-8 (what editors write today) and any others the program's 8-bit
// code page (Windows-1250).
TTextFile DecodeTextFile(const QByteArray& bytes);
QString DecodeText(const QByteArray& bytes);

// The lines as a file of the given encoding holds them, each ended by CR LF, with the
// encoding's byte-order mark. Text the code page cannot hold goes out as UTF-8 with its
// mark instead, so no character is lost.
QByteArray EncodeTextLines(const QStringList& lines, TTextEncoding encoding);
// Writes the lines so, replacing the file only once it is completely written; false with
// the system's reason in error.
bool WriteTextLines(const QString& path, const QStringList& lines, TTextEncoding encoding, QString& error);

// Reads a whole file, or its first maxBytes bytes when maxBytes is given; false with the
// reason in error.
bool ReadFileBytes(const QString& path, QByteArray& bytes, QString& error, qint64 maxBytes = -1);
// Reads a file the user chose; when it cannot be read, an error box says why and the
// result is false.
bool ReadChosenFile(const QString& path, QByteArray& bytes);

// Scripts and button profiles are a few KiB of text. A file far larger was picked by mistake,
// and putting it into an editor would stall the window and take its size many times over.
constexpr qint64 MaxScriptFileBytes = 2 * 1024 * 1024;

// Reads a script or profile (see DecodeTextFile). A file over MaxScriptFileBytes is refused,
// read no further than one byte past the limit. False with the whole message for the user in
// error.
bool ReadScriptFile(const QString& path, TTextFile& file, QString& error);
// The same for a file the user chose; a refusal or a read error ends with an error box.
bool ReadChosenScriptFile(const QString& path, TTextFile& file);
// A chosen script or profile over MaxScriptFileBytes: the error box says so and the result is
// true. Lets a caller refuse the file before it changes anything.
bool RefuseLargeScriptFile(const QString& path);

// The folder of a chosen file, with its trailing separator.
QString FolderOf(const QString& path);
