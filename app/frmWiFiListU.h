#pragma once

#include "TForm.h"

// The list of Wi-Fi modules found on the local network.
class TfrmWiFiList : public TForm {
    Q_OBJECT
public:
    explicit TfrmWiFiList(QWidget* parent = nullptr);
};

extern TfrmWiFiList* frmWiFiList;
