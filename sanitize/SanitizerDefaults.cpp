// What the sanitizers are told of the system libraries under Qt, built into every program of
// a sanitizer build, so that a program a test starts judges as the test does whatever
// environment it gets. The runtimes read these at start-up; options and suppression files
// given in the environment add to them.

#define ORVIK_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used)) const char*

#ifdef ORVIK_TSAN
// Qt and the desktop libraries under it are not built for ThreadSanitizer, which sees their
// own locks and atomics only in part; their inner workings are not judged, our code is.
// The X11 layer hands the events its reader thread took from libxcb to the main thread
// through atomics of its own; its races are not judged, but its calls are still followed,
// or the locking libxcb does under them is seen only in part and reported as misuse.
ORVIK_SANITIZER_HOOK __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Network.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libQt6SerialPort.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libfontconfig.so.1\n"
           "race:libQt6XcbQpa.so.6\n"
           "race:tzset_internal\n";
}

// Qt starts a process without a child modifier with vfork semantics: the child shares the
// parent's memory until it runs the program, so ThreadSanitizer's note that it is a forked
// child lands in the parent, which would then die at its next new thread.
ORVIK_SANITIZER_HOOK __tsan_default_options()
{
    return "die_after_fork=0";
}
#endif

#ifdef ORVIK_ASAN
// Qt's D-Bus thread, which the X11 layer starts for the desktop's services, leaves a read
// buffer of libdbus behind at exit: libdbus frees what it still holds only in dbus_shutdown(),
// which Qt does not call. The program itself does not speak D-Bus.
ORVIK_SANITIZER_HOOK __lsan_default_suppressions()
{
    return "leak:libdbus-1.so.3\n";
}
#endif
