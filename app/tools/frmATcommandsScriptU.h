#pragma once

#include "TForm.h"
#include "TextFiles.h"

#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class QTimer;
class TXwFormSR;
class TXwGauge;

// The AT script tool: edits, loads and saves scripts of AT commands and sends them to the
// module one line at a time, each next line after the module's "OK".
class TfrmATcommandsScript : public TForm {
    Q_OBJECT
public:
    explicit TfrmATcommandsScript(QWidget* parent = nullptr);
    ~TfrmATcommandsScript() override;

    // Handlers of the controls, callable as the user's action.
    void btnOpenHexClick();      // "Load from file"
    void AdvGlowButton1Click();  // "Save to file"
    void AdvGlowButton2Click();  // "clear"
    void btnSendClick();         // "SEND"
    void AdvGlowButton4Click();  // "STOP"
    void AdvGlowButton3Click();  // "CLOSE"
    void Timer1Timer();

    // A received block, CR and LF removed, while a script runs: "OK" paces, "ERROR" stops.
    void ModuleAnswer(const QString& answer);

    QPushButton* btnOpenHex = nullptr;
    QPushButton* AdvGlowButton1 = nullptr;
    QPushButton* AdvGlowButton2 = nullptr;
    TXwGauge* pbar = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QStringList Memo2; // the run queue: the lines not yet taken
    QPushButton* btnSend = nullptr;
    QPushButton* AdvGlowButton4 = nullptr;
    QPushButton* AdvGlowButton3 = nullptr;
    QTimer* Timer1 = nullptr;
    TXwFormSR* XwFormSR1 = nullptr;

private:
    void CreateControls();
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void StopRun();
    // Stops the run and frees the editor, keeping the lines not taken.
    void HaltRun();
    void RestartTimer(int ms);
    QStringList EditorLines() const;
    void RemoveFirstEditorLine();

    TTextEncoding FEncoding = TTextEncoding::SystemCodePage; // of the script loaded last, for saving
};

extern TfrmATcommandsScript* frmATcommandsScript;
// A script runs: between its first tick and its end, "ERROR" or STOP.
extern bool ScriptRunning;
