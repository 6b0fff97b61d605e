/*
 * Defines the global Wi-Fi list window pointer and a constructor that only sets the window's
 * object name and title.
 */
#include "frmWiFiListU.h"

TfrmWiFiList* frmWiFiList = nullptr;

TfrmWiFiList::TfrmWiFiList(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("frmWiFiList"));
    BeginLayout();
    setWindowTitle(QStringLiteral("WIFI List"));
    EndLayout();
}
