#pragma once

// For checks the superuser would pass anyway (a device with mode 000). Call at the top of
// such a test: in a process without privileges it returns true and the test goes on; as
// root it runs this one test again in a child process that has dropped to the user
// "nobody" (a copy of the test program in a folder anyone may enter), fails the test when
// the child does not pass, and returns false.
bool RunsUnprivileged();
