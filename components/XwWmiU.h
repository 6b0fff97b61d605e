#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Stand-ins for the WMI scripting objects: a locator, the connection it makes to a
// namespace of the local computer and the queries run over it.
class ISWbemServices {
public:
    // The text of every object that answers; nullopt when the query fails.
    std::optional<QStringList> ExecQuery(const QString& query, const QString& language, int flags) const;
};

class ISWbemLocator {
public:
    // Only the local computer (".") and its "root\cimv2" namespace are served.
    std::optional<ISWbemServices> ConnectServer(const QString& server, const QString& nameSpace, const QString& user,
                                                const QString& password, const QString& locale,
                                                const QString& authority, int securityFlags) const;
};

struct CoSWbemLocator {
    static ISWbemLocator Create();
};

// Runs a WQL query on the local computer and appends every line of every answer
// object's text to List. A failure ends it silently, keeping what was appended.
void WmiQueryToList(const QString& Query, QStringList& List);
