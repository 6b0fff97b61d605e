#pragma once

#include "Dialogs.h"
#include "DeviceLookups.h"

#include <QHash>
#include <QStringList>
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

// Recorded WMI answers by query text; a query with no record answers nothing.
class TRecordedWmi {
public:
    TRecordedWmi()
    {
        SetDeviceQuerySource([this](const QString& query) -> std::optional<QStringList> {
            Asked.append(query);
            return Answers.value(query);
        });
    }
    ~TRecordedWmi() { SetDeviceQuerySource({}); }
    TRecordedWmi(const TRecordedWmi&) = delete;
    TRecordedWmi& operator=(const TRecordedWmi&) = delete;

    QHash<QString, QStringList> Answers;
    QStringList Asked;
};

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
