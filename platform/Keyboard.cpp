/*
 * Reports whether Shift is held by querying the live keyboard state, unless an override set for
 * tests answers instead.
 */
#include "Keyboard.h"

#include <QGuiApplication>

namespace {
std::optional<bool>& ShiftOverride()
{
    static std::optional<bool> value;
    return value;
}
} // namespace

bool IsShiftDown()
{
    if (ShiftOverride())
        return *ShiftOverride();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void SetShiftDownOverride(std::optional<bool> value)
{
    ShiftOverride() = value;
}
