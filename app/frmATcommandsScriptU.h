/*
 * Declares the AT script window and a global pointer to such a window.
 */
#pragma once

#include "TForm.h"

// The AT script tool.
class TfrmATcommandsScript : public TForm {
    Q_OBJECT
public:
    explicit TfrmATcommandsScript(QWidget* parent = nullptr);
};

extern TfrmATcommandsScript* frmATcommandsScript;
