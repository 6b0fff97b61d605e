#pragma once

#include "CustomProfile.h"
#include "TForm.h"

class QPlainTextEdit;
class QPushButton;
class TXwFormSR;

// The editor of the custom AT button profile: shows the profile as text, loads and saves it.
// Closing only hides it.
class TfrmEditCustomButtons : public TForm {
    Q_OBJECT
public:
    explicit TfrmEditCustomButtons(QWidget* parent = nullptr);
    ~TfrmEditCustomButtons() override;

    // The profile as read from its file; saving writes it back in the same encoding.
    void SetProfile(const TTextFile& profile);
    // The text was changed since it was last loaded or saved here.
    bool HasUnsavedChanges() const;
    // Shows the editor as the active window, in front of the main window.
    void ShowInFront();

    void Button4Click(); // LOAD
    void Button1Click(); // SAVE
    void Button3Click(); // SAVE AS
    void Button2Click(); // CLOSE

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button2 = nullptr;
    TXwFormSR* XwFormSR1 = nullptr;

private:
    void CreateControls();
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    // Writes the text to the file; false (after the error box) when it cannot be written.
    bool WriteProfile(const QString& fileName);

    TTextEncoding FEncoding = TTextEncoding::SystemCodePage;
};

extern TfrmEditCustomButtons* frmEditCustomButtons;
