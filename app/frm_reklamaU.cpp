/*
 * Defines the global advertisement window pointer and a constructor that only sets the window's
 * object name and title.
 */
#include "frm_reklamaU.h"

Tfrm_reklama* frm_reklama = nullptr;

Tfrm_reklama::Tfrm_reklama(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("frm_reklama"));
    BeginLayout();
    setWindowTitle(QStringLiteral("Orvik"));
    EndLayout();
}
