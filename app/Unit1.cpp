/*
 * Sets up the main window's object name, title and starting size between BeginLayout and
 * EndLayout.
 */
#include "Unit1.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("Form1"));
    BeginLayout();
    setWindowTitle(QStringLiteral("Orvik ESP Terminal"));
    resize(584, 515);
    EndLayout();
}

TForm1::~TForm1() = default;
