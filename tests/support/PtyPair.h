#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair: the program opens SlavePath as its serial port, the test
// plays the module on the master side.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool IsOpen() const { return FMaster >= 0; }
    QString SlavePath() const { return FSlavePath; }
    int MasterFd() const { return FMaster; }

    void Write(const QByteArray& bytes);
    // Reads what is there now, waiting up to timeoutMs for the first byte.
    QByteArray Read(int timeoutMs = 0);
    // Reads until the collected bytes contain `needle` or timeoutMs passes (events keep running).
    QByteArray ReadUntil(const QByteArray& needle, int timeoutMs = 3000);
    // Bytes the module side wrote that the program has not read yet.
    int SlavePending() const;
    // Closes the module side, as when an adapter is pulled.
    void CloseMaster();

private:
    int FMaster = -1;
    int FSlaveKeep = -1; // keeps the slave side alive while the program reopens it
    QString FSlavePath;
};
