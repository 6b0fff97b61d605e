#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// One property of a WMI object. Text and 64-bit values are quoted in the object text.
struct TWmiProperty {
    QString Name;
    QString Value;
    bool Quoted = true;
};

// One WMI object: its class and the properties that have a value.
struct TWmiObject {
    QString Class;
    QList<TWmiProperty> Props;

    std::optional<QString> Value(const QString& name) const;
};

// The object text WMI gives: class line, brace, one "\tName = value;" line per property in
// alphabetical order (backslashes and quotes escaped inside quoted values), closing line.
// selected limits the properties; empty or "*" keeps all.
QString WmiObjectText(const TWmiObject& object, const QStringList& selected = {});

// What the system holds, for the classes and associations the program asks about.
class TWmiRepository {
public:
    virtual ~TWmiRepository() = default;
    virtual QList<TWmiObject> Instances(const QString& className) const = 0;
    // The objects tied to the className object whose DeviceID is deviceId through assocClass.
    virtual QList<TWmiObject> Associators(const QString& className, const QString& deviceId,
                                          const QString& assocClass) const = 0;
};

// Runs a WQL query: "SELECT props FROM class [WHERE ...]" with LIKE and = comparisons
// joined by AND, OR, NOT and parentheses, or "ASSOCIATORS OF {Class.DeviceID="id"} WHERE
// AssocClass = X". Returns the text of every object that answers; nullopt when the query
// cannot be read.
std::optional<QStringList> RunWql(const QString& query, const TWmiRepository& repository);

// WQL's LIKE: % any run, _ one character, letter case ignored.
bool WqlLike(const QString& text, const QString& pattern);

// A text as the inside of a WQL string literal.
QString WqlEscape(const QString& text);

// The system's own repository, read from sysfs and the kernel's device properties at each call.
std::unique_ptr<TWmiRepository> SystemWmiRepository();

// Where queries go: the system's repository unless a test put recorded answers in place.
using TWmiQuerySource = std::function<std::optional<QStringList>(const QString& query)>;
void SetWmiQuerySource(TWmiQuerySource source); // empty: back to the system's
std::optional<QStringList> WmiExecQuery(const QString& query);

// How a serial port shows in a device caption: "(COM" on Windows; on Linux captions carry
// the device path, as in "FT232R USB UART (/dev/ttyUSB0)".
QString WmiPortCaptionMark();
