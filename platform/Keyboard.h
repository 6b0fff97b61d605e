#pragma once

#include <optional>

// Whether the Shift key is held down at this moment (the keyboard state, not an event).
bool IsShiftDown();

// Tests answer IsShiftDown() through this; std::nullopt asks the keyboard again.
void SetShiftDownOverride(std::optional<bool> value);
