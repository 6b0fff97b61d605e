#pragma once

// The program's name, icon and style, set once the application object exists and before
// any window is made.
void SetUpApplication();
