#pragma once

// The program file's four-part version, set by the build.
struct TFileVersion {
    int Major;
    int Minor;
    int Release;
    int Build;
};

TFileVersion ProgramFileVersion();
