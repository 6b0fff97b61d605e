/*
 * Entry points for the UART send-file window: showing runs no code, and the lookup always returns
 * nullptr.
 */
#include "frmUartSendFileU.h"

void ShowUartSendFileWindow()
{
}

QWidget* UartSendFileWindow()
{
    return nullptr;
}
