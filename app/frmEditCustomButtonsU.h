#pragma once

#include "TForm.h"

// The editor of the custom AT button profile.
class TfrmEditCustomButtons : public TForm {
    Q_OBJECT
public:
    explicit TfrmEditCustomButtons(QWidget* parent = nullptr);
};

extern TfrmEditCustomButtons* frmEditCustomButtons;
