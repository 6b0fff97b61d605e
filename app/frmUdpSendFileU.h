#pragma once

class QWidget;

// Creates the "UDP Send File" window when none exists, then shows and raises it.
void ShowUdpSendFileWindow();
// The open window, or nullptr.
QWidget* UdpSendFileWindow();
