/*
 * Replaces Qt's message handler while the object lives with one that appends every message, of any
 * type, to a process-wide list guarded by a static mutex. The constructor empties the list and the
 * destructor restores the previous handler.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// What the program logs while the capture lives; messages may come from any thread.
class TLogCapture {
public:
    TLogCapture()
    {
        std::lock_guard lock(Lock());
        Messages().clear();
        FPrevious = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            std::lock_guard lock(Lock());
            Messages() << message;
        });
    }
    ~TLogCapture() { qInstallMessageHandler(FPrevious); }
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    QString Text() const
    {
        std::lock_guard lock(Lock());
        return Messages().join('\n');
    }
    bool Contains(const QString& part) const { return Text().contains(part); }

private:
    static std::mutex& Lock()
    {
        // Function-local statics, so the handler lambda, which captures nothing, can reach them.
        static std::mutex lock;
        return lock;
    }
    static QStringList& Messages()
    {
        static QStringList messages;
        return messages;
    }
    QtMessageHandler FPrevious;
};
