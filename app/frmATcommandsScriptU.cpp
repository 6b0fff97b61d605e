/*
 * Sets up the AT script window: its object name and title, between BeginLayout and EndLayout.
 */
#include "frmATcommandsScriptU.h"

TfrmATcommandsScript* frmATcommandsScript = nullptr;

TfrmATcommandsScript::TfrmATcommandsScript(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("frmATcommandsScript"));
    BeginLayout();
    setWindowTitle(QStringLiteral("AT Commands Script TOOL (UART/RS232)"));
    EndLayout();
}
