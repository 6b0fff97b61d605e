#pragma once

// For tests whose windows must be real X11 windows under a window manager: the test runs once
// more, in a child of this program whose windows go to a desktop of its own (Xvfb with openbox).

#include "OpenboxDesktop.h"

#include <QByteArray>
#include <QProcessEnvironment>

#include <functional>

// True in the child that runs the current test on its desktop.
bool RunsOnItsDesktop();

// Runs the current test again in a child on a desktop of its own, with extra added to its
// environment, and fails the test unless the child passed (skips it without Xvfb or openbox).
// A line the child writes that starts with ask is a question: answer gets the desktop and the
// rest of the line, and what it returns goes to the child's input.
using TDesktopAnswer = std::function<QByteArray(TOpenboxDesktop& desktop, const QByteArray& question)>;
void RunOnItsDesktop(const QProcessEnvironment& extra = {}, const QByteArray& ask = {}, const TDesktopAnswer& answer = {});

// Runs the current test again in a child on a desktop of its own, with a runtime folder of its
// own as its desktop session would give it; false in that child, which goes on with the test.
bool RanOnItsDesktop();
