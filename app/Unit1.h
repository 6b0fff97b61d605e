#pragma once

#include "TForm.h"

class QHBoxLayout;
class QTabWidget;
class QTreeWidget;

// The main window.
class TForm1 : public TForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- BEGIN command pages and queue (Unit1Pages.cpp, Unit1Queue.cpp) ----
    // Top-row buttons "RS232 TERM", "READ ALL - AT CONFIG (RS232)", "UDP TERM".
    void CreateTopButtons(QHBoxLayout* row);
    // The pages "Terminal", "TCP / UDP", "STA", "AP", "Common" of PC.
    void CreateCommandPages();
    // The page controls' settings keys, read at create and written at close.
    void LoadCommandPageSettings();
    void SaveCommandPageSettings();

    QTreeWidget* ListView1 = nullptr; // the network list
    // ---- END command pages and queue ----

    QTabWidget* PC = nullptr;
};

extern TForm1* Form1;

// ---- BEGIN command queue globals (Unit1Queue.cpp) ----
// ---- END command queue globals ----
