#pragma once

#include "TComponent.h"
#include "TForm.h"

#include <QSettings>
#include <QString>
#include <functional>
#include <memory>

enum class TApplicationIniName { asAppIniName, asCustom };

// Settings store and window placement of one window. Typed settings live in the
// program's key (HKEY_CURRENT_USER\Software\<program>), shared by every window; the
// window's placement lives in a subkey named after the window. Top and Left are those of
// the client area (the window without the window manager's frame).
//
// The program's key is named after the program file (TRegistry::ApplicationKey()).
class TXwFormSR : public TComponent {
    Q_OBJECT
public:
    // The owner must be a TForm; any other owner throws std::invalid_argument.
    explicit TXwFormSR(QObject* AOwner);
    ~TXwFormSR() override;

    void Loaded() override;

    // Typed settings; every read has a default, every write answers whether it was written.
    bool ReadRegINI(const QString& Key, bool Default) const;
    QString ReadRegINI(const QString& Key, const QString& Default) const;
    QString ReadRegINI(const QString& Key, const char* Default) const { return ReadRegINI(Key, QString::fromUtf8(Default)); }
    qint32 ReadRegINI(const QString& Key, qint32 Default) const;
    bool SaveRegINI(const QString& Key, bool Value) const;
    bool SaveRegINI(const QString& Key, const QString& Value) const;
    bool SaveRegINI(const QString& Key, const char* Value) const { return SaveRegINI(Key, QString::fromUtf8(Value)); }
    bool SaveRegINI(const QString& Key, qint32 Value) const;

    // Placement of the owner window.
    void RestorePos();
    void SavePos();
    void ResetPos();

    bool RestoreOnlyPosition() const { return FRestoreOnlyPosition; }
    void SetRestoreOnlyPosition(bool value) { FRestoreOnlyPosition = value; }
    QString IniFileName() const { return FIniFileName; }
    void SetIniFileName(const QString& value);
    TApplicationIniName TypeIniName() const { return FTypeIniName; }
    void SetTypeIniName(TApplicationIniName value);
    bool UseRegistry() const { return FUseRegistry; }
    void SetUseRegistry(bool value) { FUseRegistry = value; }
    // The program's entry in the user's autostart folder (an XDG .desktop file).
    bool StartWithWindows() const;
    void SetStartWithWindows(bool value);
    QString CustomRunAppName() const { return FCustomRunAppName; }
    void SetCustomRunAppName(const QString& value) { FCustomRunAppName = value; }
    QString Version() const { return QStringLiteral("1.3"); }

    // The application key, e.g. "Software\OrvikEspTerminal", and the owner window's key.
    QString MainAppRegKey() const { return FMainAppRegKey; }
    QString AppRegKey() const { return FAppRegKey; }

    // Keeps a window inside the work area of the screen that holds its centre: no larger
    // than that area, minimum size included, and not partly off it. A window whose centre
    // lies on no screen goes to the middle of the primary one. A maximised window is left to
    // the window manager.
    static void FitToScreen(QWidget* form);

    // True for the superuser and for members of the administrators' groups ("sudo", "wheel", "admin").
    static bool IsWindowsAdmin();

    // The INI file of the INI alternative; created once the layout is loaded.
    std::unique_ptr<QSettings> IniFile;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ComputeAppRegKey();
    qint32 ReadFormRegInt(const QString& Name, qint32 Default) const;
    bool SaveFormRegInt(const QString& Name, qint32 Value) const;
    void RestoreFromRegistry();
    void RestoreFromIniFile();
    void PlaceAt(int left, int top);
    void FitWhenFramed();
    void RestoreBounds(const std::function<int(const QString& Name, int Default)>& read);
    void HookMasterForm();
    void UnhookMasterForm();
    void MasterFormShow(TObject* Sender);
    void MasterFormCloseQuery(TObject* Sender, bool& CanClose);
    void MasterFormDestroy(TObject* Sender);
    QString RunEntryName() const;
    void CreateIniFile();

    TForm* FMasterForm = nullptr;
    QString FMainAppRegKey;
    QString FAppRegKey;
    bool FRestoreOnlyPosition = false;
    QString FIniFileName;
    TApplicationIniName FTypeIniName = TApplicationIniName::asAppIniName;
    bool FUseRegistry = true;
    QString FCustomRunAppName;
    bool bPosCanSave = false;
    bool bWasReadPos = false;
    bool bHooked = false;
    bool bFitWhenFramed = false;
    TNotifyEvent FSaveFormShow;
    TCloseQueryEvent FSaveFormCloseQuery;
    TNotifyEvent FSaveFormDestroy;
};
