#pragma once

#include "BootloadDefs.h"

#include <QList>
#include <QStringList>

// Text pieces at every delimiter, empty ones kept.
QStringList SplitStr(const QString& text, const QString& delimiter);

// True when a module's text holds a line break or another control character: it was
// meant as one line of the module list, and could otherwise add lines of its own.
bool HasControlChars(const QString& text);

// Turns the check results that cannot make a whole module list line into failed ones
// and says how many there were: a line break in a module's text would add lines of its
// making, too few fields would leave its line without port, name or type. Empty and
// failed results are left as they are.
int FailUnlistableResults(QStringList& results);

// The discovery's module list: each "address,name" line gets its module's check result
// inserted after the address; lines whose check failed or never ended (empty result)
// go; the rest are sorted as text, ignoring case.
QStringList MergeModuleList(const QStringList& modsList, const QStringList& infoArray);

// The module list text: every line followed by CR LF.
QString ModuleListText(const QStringList& lines);

// count entries filled from the module list text; a line of fewer than seven fields ends
// the filling and leaves the remaining entries empty.
QList<TWIFIitem> ParseModuleList(const QString& text, int count);
