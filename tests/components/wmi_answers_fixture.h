#pragma once

#include "DeviceLookups.h"
#include "DeviceNotifications.h"
#include "Dialogs.h"
#include "TestWait.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// An object text as WMI gives it (values with doubled backslashes); lines without tab and ";".
inline QString Object(const QString& className, const QStringList& lines)
{
    QString text = QStringLiteral("\ninstance of %1\n{\n").arg(className);
    for (const QString& line : lines)
        text += u'\t' + line + QStringLiteral(";\n");
    return text + QStringLiteral("};\n");
}

// Recorded WMI answers by query text; a query with no record answers nothing, or, when
// Machine is set, what the look-ups make of its records.
class TRecordedWmi {
public:
    TRecordedWmi()
    {
        SetDeviceQuerySource([this](const QString& query) -> std::optional<QStringList> {
            Asked.append(query);
            if (Machine && !Answers.contains(query))
                return AnswerDeviceQuery(query, *Machine);
            return Answers.value(query);
        });
    }
    ~TRecordedWmi() { SetDeviceQuerySource({}); }
    TRecordedWmi(const TRecordedWmi&) = delete;
    TRecordedWmi& operator=(const TRecordedWmi&) = delete;

    QHash<QString, QStringList> Answers;
    std::optional<TDeviceRecords> Machine;
    QStringList Asked;
};

// The system's device layer announces a device to every detector.
inline void Announce(unsigned event, unsigned type, const QString& name, quint32 mask = 0)
{
    const QUuid guid = type == DBT_DEVTYP_DEVICEINTERFACE ? GUID_DEVINTERFACE_USB_DEVICE : QUuid();
    TDeviceNotifier::Instance().Broadcast(event, {type, name, mask, guid});
}

// The interface name of a USB device with that instance text (its serial number or bus position).
inline QString UsbInterfaceOf(const QString& instance)
{
    return QStringLiteral("\\\\?\\USB#VID_0403&PID_6001#%1#{guid}").arg(instance);
}

inline void UsbArrives(const QString& instance)
{
    Announce(DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, UsbInterfaceOf(instance));
}

// Lets every message posted so far run, the detector's deferred look-ups among them.
inline void FlushPosted()
{
    bool done = false;
    QMetaObject::invokeMethod(qApp, [&] { done = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitUntil([&] { return done; }));
}

// Message boxes are written down and answered OK, never shown.
class TBoxRecorder {
public:
    TBoxRecorder()
    {
        DialogHooks().MessageBox = [this](const QString& text, const QString&, unsigned) {
            Texts.append(text);
            return IDOK;
        };
    }
    ~TBoxRecorder() { DialogHooks().MessageBox = {}; }
    TBoxRecorder(const TBoxRecorder&) = delete;
    TBoxRecorder& operator=(const TBoxRecorder&) = delete;

    QStringList Texts;
};
