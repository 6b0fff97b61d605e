/*
 * Builds the program's version from four macros the build defines.
 */
#include "Version.h"

TFileVersion ProgramFileVersion()
{
    return {ORVIK_VERSION_MAJOR, ORVIK_VERSION_MINOR, ORVIK_VERSION_RELEASE, ORVIK_VERSION_BUILD};
}
