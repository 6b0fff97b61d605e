#pragma once

class QWidget;

// Creates the "UART Send File" window when none exists, then shows and raises it.
void ShowUartSendFileWindow();
// The open window, or nullptr.
QWidget* UartSendFileWindow();
