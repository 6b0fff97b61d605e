#pragma once

#include "TerminalMarkup.h"

#include <QFrame>
#include <QStringList>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class TXwFormSR;

// What the serial and the UDP terminal frames share: the view with its theme and font size,
// the command line with its stored history and the two exports. Each frame builds its own
// controls into these members and names its own settings.
class TTerminalFrame : public QFrame {
public:
    ~TTerminalFrame() override;

    TXwFormSR* FXwFormSr = nullptr; // the main window's settings store, lent

    virtual void ApplyTheme(bool dark);
    // Puts text at the top of the history, stores it and shows it in the command box.
    void AddRecentCommand(const QString& text);

    // Handlers of the shared controls, callable as a user's action.
    void cbATcmdDblClick();
    void AdvGlowButton1Click();
    void btnOpenHexClick();
    void rbLightClick();
    void cbFontSizeChange();

    std::unique_ptr<QStringList> RecentCommands; // most recent first, between AfterCreate and FrameClose
    int TermFontSize1 = 10;
    int TermFontSize2 = 8;
    TTerminalTheme Theme = TTerminalTheme::Light();

    QFrame* pnlTerm = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QComboBox* cbATcmd = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnOpenHex = nullptr;
    QPushButton* AdvGlowButton1 = nullptr;
    QCheckBox* cbxShowCRLF = nullptr;
    QCheckBox* cbxShowNonASCII = nullptr;
    QComboBox* cbFontName = nullptr;
    QComboBox* cbFontSize = nullptr;
    QRadioButton* rbLight = nullptr;
    QRadioButton* rbDark = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* SaveLOGtofile1 = nullptr;
    QAction* SendFile1 = nullptr;
    QAction* SaveHEXas1 = nullptr;

protected:
    // historyKey names the setting that keeps the command history; the view's settings are
    // stored under their names with settingPrefix in front.
    TTerminalFrame(QWidget* owner, const QString& historyKey, const QString& settingPrefix);

    // The panel that fills the frame and takes the theme's background; returns its column.
    QVBoxLayout* CreatePanel();
    // Call once the view exists.
    void CreateMarkup();
    // Reads the stored history into RecentCommands and the command box.
    void LoadHistory();
    // The stored view options: what the view shows, the font size box and the theme.
    void LoadViewSettings();
    // The stored sizes of normal and small text.
    void LoadTextSizes();
    // Stores what the two above read.
    void SaveViewSettings() const;
    int BoxFontSize() const;
    // Hands the view's options to the markup before a block is rendered.
    void PrepareMarkup(bool txMode);
    // The view's font carries the chosen family, for all text at once.
    void ApplyFontName();

    // The save dialog of both exports, started in the folder stored under folderKey; the
    // send-file window, when given, steps back from the top meanwhile. Empty when cancelled.
    QString AskSaveFile(const QString& folderKey, const QString& fileName, QWidget* sendFile);
    // A message box with the frames' error caption.
    void ShowError(const QString& text) const;
    // Writes the view's text, CR LF a line; false after showing why it could not.
    bool SaveLogTo(const QString& path);
    // Writes the view's lines as hex bytes into path, replacing it, up to a line too long for
    // one; the user is told when such a line stopped the export or the file could not be written.
    void SaveHexTo(const QString& path) const;

    bool TxMode = false; // the text being shown is an echo of sent text
    std::unique_ptr<TTerminalMarkup> FMarkup;

private:
    QString SettingKey(const char* name) const;

    QString FHistoryKey;
    QString FSettingPrefix;
};
