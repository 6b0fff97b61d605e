/*
 * Entry points for the UDP send-file window: showing runs no code, and the lookup always returns
 * nullptr.
 */
#include "frmUdpSendFileU.h"

void ShowUdpSendFileWindow()
{
}

QWidget* UdpSendFileWindow()
{
    return nullptr;
}
