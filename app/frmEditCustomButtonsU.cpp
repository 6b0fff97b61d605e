/*
 * Sets up the custom AT button editor: its object name and title, between BeginLayout and
 * EndLayout.
 */
#include "frmEditCustomButtonsU.h"

TfrmEditCustomButtons* frmEditCustomButtons = nullptr;

TfrmEditCustomButtons::TfrmEditCustomButtons(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("frmEditCustomButtons"));
    BeginLayout();
    setWindowTitle(QStringLiteral("EDIT Custom AT Buttons"));
    EndLayout();
}
