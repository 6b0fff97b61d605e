// The companion TCP terminal: unpacked from the program's store once the update check has
// ended, replacing an older copy, and started by "TCP TERM".
#include "form1_fixture.h"

#include "CompanionStore.h"
#include "UpdateCheck.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>

#include <QtEndian>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

namespace {
// One archive member. A name ending in a slash with no data stands for a folder entry.
struct TMember {
    QString Name;
    QByteArray Data;
};

// A ZIP archive with the given members, made with libzip.
QByteArray MakeZip(const QList<TMember>& members)
{
    // The archive is built in a file and read back. The temporary folder is removed when the
    // function returns, after readAll has taken the bytes.
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("a.zip")).toLocal8Bit();
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // EXPECT is used rather than ASSERT because a fatal assertion cannot return from a function
    // that returns a value; failures are recorded and the build continues.
    EXPECT_NE(archive, nullptr);
    for (const TMember& member : members) {
        // With freep 0 libzip neither copies nor frees the buffer; it reads the data at zip_close.
        // This works because members outlives the whole call.
        zip_source_t* source = zip_source_buffer(archive, member.Data.constData(), zip_uint64_t(member.Data.size()), 0);
        EXPECT_GE(zip_file_add(archive, member.Name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    // The archive file exists on disk only after zip_close has written it.
    EXPECT_EQ(zip_close(archive), 0);
    QFile file(QString::fromLocal8Bit(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A missing file reads as empty, so a test cannot tell absence from empty content through this
    // helper.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // A failed ASSERT here ends only this helper, not the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}
} // namespace

TEST(CompanionArchive, MembersLandInTheTargetFolderWithoutTheirStoredFolders)
{
    QTemporaryDir target;
    ExtractArchive(MakeZip({{QStringLiteral("bin/"), {}},
                            {QStringLiteral("bin/XwTerminalTCP"), "program"},
                            {QStringLiteral("readme.txt"), "text"}}),
                   target.path());
    EXPECT_EQ(ReadFile(target.filePath(QStringLiteral("XwTerminalTCP"))), QByteArray("program"));
    EXPECT_EQ(ReadFile(target.filePath(QStringLiteral("readme.txt"))), QByteArray("text"));
    // Stored folders are dropped: bin's member lands directly in the target and no bin folder is
    // made.
    EXPECT_FALSE(QFileInfo::exists(target.filePath(QStringLiteral("bin"))));
}

TEST(CompanionArchive, NamesThatCouldLeaveTheTargetAreRefused)
{
    // Parent steps, an absolute path, a backslash parent step and a drive letter must each throw,
    // leave the target without files and create nothing beside it.
    for (const QString& name : {QStringLiteral("../escaped"), QStringLiteral("a/../../escaped"),
                                QStringLiteral("/tmp/escaped"), QStringLiteral("..\\escaped"),
                                QStringLiteral("C:/escaped")}) {
        // A fresh root for each name, so leftovers from one case cannot hide another.
        QTemporaryDir root;
        const QString target = root.filePath(QStringLiteral("target"));
        EXPECT_THROW(ExtractArchive(MakeZip({{name, "x"}}), target), std::runtime_error) << name.toStdString();
        EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 0) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("escaped"))));
    }
}

TEST(CompanionArchive, DamagedArchiveIsAnError)
{
    QTemporaryDir target;
    QByteArray zip = MakeZip({{QStringLiteral("XwTerminalTCP"), QByteArray(4000, 'p')}});
    // Both a cut-off archive and bytes that are no ZIP at all must throw runtime_error.
    EXPECT_THROW(ExtractArchive(zip.left(zip.size() / 2), target.path()), std::runtime_error);
    EXPECT_THROW(ExtractArchive(QByteArray("not a zip"), target.path()), std::runtime_error);
}

namespace {
// The archive with every member's uncompressed size, in its local header and in the
// central directory, replaced by size: the archive stays small and claims gigabytes.
QByteArray WithDeclaredSize(QByteArray zip, quint32 size)
{
    // Steps past each match by the 4-byte signature, so every member's header is patched, not only
    // the first. The size is written little-endian at the given offset from the signature.
    const auto patch = [&](const QByteArray& signature, qsizetype sizeOffset) {
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4))
            qToLittleEndian(size, zip.data() + at + sizeOffset);
    };
    // Local file header, where the uncompressed size sits 22 bytes in.
    patch(QByteArray("PK\x03\x04", 4), 22);
    // Central directory entry, where the uncompressed size sits 24 bytes in.
    patch(QByteArray("PK\x01\x02", 4), 24);
    return zip;
}

// Bytes of address space this process has mapped.
qint64 MappedBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The first field of statm is the total mapped size in pages; times the page size it gives
    // bytes. Returns -1 when the file cannot be opened.
    return statm.readAll().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// Extracts with the address space capped; exits 0 when refused with an error, else not.
[[noreturn]] void ExtractWithLittleAddressSpace(const QByteArray& zip, const QString& target)
{
    // The cap is the current mapping plus 512 MiB, so reserving a member's declared gigabytes
    // fails in this process.
    const auto cap = rlim_t(MappedBytes() + 512LL * 1024 * 1024);
    const rlimit limit{cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
    // Exit codes: 0 for a refusal by runtime_error, 2 for any other exception such as a failed
    // allocation, 3 if extraction succeeded. _Exit skips destructors and atexit handlers in the
    // child.
    try {
        ExtractArchive(zip, target);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "refused: %s\n", error.what());
        std::_Exit(0);
    } catch (...) {
        std::_Exit(2);
    }
    std::_Exit(3);
}
} // namespace

TEST(CompanionArchiveDeathTest, MemberThatDeclaresGigabytesIsRefusedWithoutReservingThem)
{
    // The threadsafe style starts the child by re-running the test binary instead of forking the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray zip = WithDeclaredSize(MakeZip({{CompanionFileName(), QByteArray(100, 'p')}}), 0xF5000000u);
    // Confirms the archive itself stays tiny while it claims a huge member.
    ASSERT_LT(zip.size(), 400);
    QTemporaryDir target;
    // In a child whose address space ends 512 MiB above what it uses: a member's declared
    // size taken at its word cannot be reserved there.
    EXPECT_EXIT(ExtractWithLittleAddressSpace(zip, target.path()), ::testing::ExitedWithCode(0),
                "refused: .*larger than");
    // A refused member leaves no partial file behind.
    EXPECT_FALSE(QFileInfo::exists(target.filePath(CompanionFileName())));
}

TEST(CompanionArchive, FolderThatCannotBeWrittenGivesWayToTheDataFolder)
{
    QTemporaryDir program;
    // A writable folder is returned unchanged; a missing one is swapped for another folder that
    // can be written.
    EXPECT_EQ(CompanionFolder(program.path()), program.path());
    const QString missing = program.filePath(QStringLiteral("no/such/folder"));
    const QString chosen = CompanionFolder(missing);
    EXPECT_NE(chosen, missing);
    EXPECT_TRUE(QFileInfo(chosen).isWritable());
}

class CompanionTest : public Form1Fixture {
protected:
    // Starts the program with the store holding archive and the program in its own folder.
    void StartWithStore(const QByteArray& archive)
    {
        ASSERT_TRUE(Store.isValid());
        ASSERT_TRUE(ProgramDir.isValid());
        WriteFile(Store.filePath(QString::fromLatin1(CompanionArchiveName)), archive);
        CreateForm1();
        // The end of the check is posted; it arrives once events run.
        Form1->mxStorage1->SetFolder(Store.path());
        Form1->ProgramFolder = ProgramDir.path();
    }

    bool WaitForEndOfCheck() { return WaitUntil([] { return CompanionUnpacked; }); }

    QString Companion() const { return ProgramDir.filePath(CompanionFileName()); }

    // The status panel holds HTML; parsing it into a document gives the plain text the user reads.
    static QString PanelText()
    {
        QTextDocument document;
        document.setHtml(Form1->StatusPanels[1]->text());
        return document.toPlainText();
    }

    // Both temporary folders are removed when each test's fixture is destroyed.
    QTemporaryDir Store;
    QTemporaryDir ProgramDir;
};

TEST_F(CompanionTest, OlderCopyIsReplacedAndTheButtonEnabled)
{
    WriteFile(ProgramDir.filePath(CompanionFileName()), "older companion");
    StartWithStore(MakeZip({{CompanionFileName(), "stored companion"}}));
    // The button stays disabled until the end of the check arrives.
    EXPECT_FALSE(Form1->btnTcpTerm->isEnabled());
    ASSERT_TRUE(WaitForEndOfCheck());
    EXPECT_EQ(ReadFile(Companion()), QByteArray("stored companion"));
    EXPECT_TRUE(Form1->btnTcpTerm->isEnabled());
    EXPECT_EQ(Form1->CompanionFile, Companion());
    EXPECT_TRUE(UpdateStatusShown);
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(CompanionTest, UnpackedOncePerRun)
{
    StartWithStore(MakeZip({{CompanionFileName(), "stored companion"}}));
    ASSERT_TRUE(WaitForEndOfCheck());
    WriteFile(Companion(), "changed meanwhile");
    // A second end-of-check message after the first unpack must not overwrite the file again.
    PostMessage(Form1->Handle(), WM_UPDATE_CHECKED);
    ProcessMessagesFor(50);
    EXPECT_EQ(ReadFile(Companion()), QByteArray("changed meanwhile"));
}

TEST_F(CompanionTest, ArchiveWithoutTheProgramLeavesTheButtonDisabled)
{
    StartWithStore(MakeZip({{QStringLiteral("other.txt"), "x"}}));
    ASSERT_TRUE(WaitForEndOfCheck());
    EXPECT_FALSE(Form1->btnTcpTerm->isEnabled());
    EXPECT_TRUE(UpdateStatusShown);
}

TEST_F(CompanionTest, FailedUnpackIsReportedAndKeepsTheStartState)
{
    WriteFile(ProgramDir.filePath(CompanionFileName()), "older companion");
    StartWithStore(QByteArrayLiteral("damaged archive"));
    ASSERT_TRUE(WaitForEndOfCheck());
    ASSERT_EQ(Boxes.size(), 1);
    // A failed unpack gives exactly one error box that mentions the archive. The button, the
    // status panel and UpdateStatusShown stay as they were at start.
    EXPECT_EQ(Boxes[0].Flags, unsigned(MB_OK | MB_ICONERROR));
    EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("archive")));
    EXPECT_FALSE(Form1->btnTcpTerm->isEnabled()); // even with an older copy present
    EXPECT_EQ(PanelText(), QStringLiteral("wait for update check ..."));
    EXPECT_FALSE(UpdateStatusShown);
}

TEST_F(CompanionTest, ProgramBuiltWithoutTheStoreUnpacksNothingAndSaysNothing)
{
    CreateForm1();
    Form1->mxStorage1->SetFolder(Store.path()); // holds no archive
    Form1->ProgramFolder = ProgramDir.path();
    ASSERT_TRUE(WaitForEndOfCheck());
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_FALSE(Form1->btnTcpTerm->isEnabled());
    EXPECT_TRUE(UpdateStatusShown);
    // With no archive in the store, the program folder gets no files at all.
    EXPECT_TRUE(QDir(ProgramDir.path()).isEmpty());
}

TEST_F(CompanionTest, TcpTermStartsTheUnpackedProgramWithoutArguments)
{
    const QString marker = ProgramDir.filePath(QStringLiteral("started"));
    // The script writes its argument count ($#) to the marker, so "0\n" proves the program was
    // started with no arguments.
    StartWithStore(MakeZip({{CompanionFileName(),
                             "#!/bin/sh\necho \"$#\" > '" + marker.toLocal8Bit() + "'\n"}}));
    ASSERT_TRUE(WaitForEndOfCheck());
    ASSERT_TRUE(Form1->btnTcpTerm->isEnabled());
    // Adds owner execute permission so the shell script can run when the button is clicked.
    QFile::setPermissions(Companion(), QFile::permissions(Companion()) | QFileDevice::ExeOwner);
    Form1->btnTcpTerm->click();
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(marker) == "0\n"; }));
}
