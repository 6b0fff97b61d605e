/*
 * Saves and restores the owner form's size and position, either under a per-window registry key or
 * in an INI section named after the form, and reads and writes typed settings under the program's
 * key. Once a layout has loaded the component, it puts its own handlers into the form's OnShow,
 * OnCloseQuery and OnDestroy, keeping the old ones and calling them too. Showing restores the
 * placement, and destroying saves it, but only after a restore has run. A restored window is
 * pulled onto a screen at once and again after the window manager has framed it. The file also
 * writes or removes an XDG autostart entry for the program and tells whether the user is root or
 * in an administrators' group.
 */
#include "XwFormSR.h"

#include "TRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// A name given as this text (after trimming) means the INI file sits beside the program file with
// the extension .ini; any other name is taken as a custom file.
const QString kAppIniPlaceholder = QStringLiteral("[ApplicationExeName.ini]");

// Runs in the member initialiser, so a wrong owner throws before the constructor body touches
// FMasterForm.
TForm* RequireForm(QObject* owner)
{
    auto* form = qobject_cast<TForm*>(owner);
    if (!form)
        throw std::invalid_argument("TXwFormSR needs a TForm as owner");
    return form;
}

// A stored number: decimal text with an optional "-"; anything else is no number.
std::optional<qint32> ParseInteger(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Base-10 toInt fails on empty text, on non-digits or on a value outside the qint32 range,
    // e.g. "3000000000", and then the caller's default applies.
    const qint32 value = text->toInt(&ok, 10);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

// Gives an empty size when there is no primary screen, so centring then yields minus half the
// window's size, e.g. -400 for a width of 800.
QSize ScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

QString AutostartFolder()
{
    // The XDG config directory, e.g. ~/.config, with autostart appended.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/autostart");
}

QString DesktopString(QString text)
{
    // Backslashes are doubled first, so the backslashes added for line breaks are not doubled
    // again: C:\x becomes C:\\x, and a line break becomes the two characters \n.
    return text.replace(u'\\', QLatin1String("\\\\")).replace(u'\n', QLatin1String("\\n")).replace(u'\r', QLatin1String("\\r"));
}

// One Exec argument of a desktop entry: quoted for the Exec parser, "%" kept from
// being a field code, then escaped as a desktop-file string.
QString DesktopExecArgument(const QString& path)
{
    QString quoted;
    for (const QChar c : path) {
        // These four characters must be escaped inside a double-quoted Exec argument.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // Example: /opt/a$b 50%/run becomes "/opt/a\$b 50%%/run" in quotes, and DesktopString then
    // doubles that backslash, because the Exec value is itself a string value.
    return DesktopString(u'"' + quoted.replace(u'%', QLatin1String("%%")) + u'"');
}

} // namespace

TXwFormSR::TXwFormSR(QObject* AOwner) : TComponent(AOwner), FMasterForm(RequireForm(AOwner))
{
    FMasterForm->SetPosition(TPosition::poDefaultPosOnly);
    // The placeholder given while FTypeIniName is still asAppIniName resolves FIniFileName to the
    // program's path with .ini.
    SetIniFileName(kAppIniPlaceholder);
    FMainAppRegKey = TRegistry::ApplicationKey();
    // Needs FMainAppRegKey set just before; RestoreFromRegistry and SavePos compute the key again,
    // so a form name set later by the layout is used.
    ComputeAppRegKey();
}

TXwFormSR::~TXwFormSR()
{
    // Puts the form's own handlers back, so its events no longer call into this object once it is
    // gone.
    UnhookMasterForm();
}

void TXwFormSR::Loaded()
{
    // Read before the base Loaded call. Only a component made from a layout hooks the form and
    // opens the INI file here; one made in code gets its INI file on first use in
    // RestoreFromIniFile or SavePos.
    const bool fromLayout = HasState(csLoading);
    TComponent::Loaded();
    if (!fromLayout)
        return;
    HookMasterForm();
    CreateIniFile();
}

void TXwFormSR::CreateIniFile()
{
    // Replaces any earlier QSettings, whose file stays the one it was opened with, so this must
    // follow any change of FIniFileName.
    IniFile = std::make_unique<QSettings>(FIniFileName, QSettings::IniFormat);
}

void TXwFormSR::ComputeAppRegKey()
{
    // Example: key Software\App, form MainForm and the custom INI name cfg.ini give
    // Software\App\MainForm_cfg.ini; with the program's INI name the suffix is left off.
    FAppRegKey = FMainAppRegKey + u'\\' + FMasterForm->Name();
    if (FTypeIniName == TApplicationIniName::asCustom)
        FAppRegKey += u'_' + FIniFileName;
}

// ---- typed settings -------------------------------------------------------------

bool TXwFormSR::ReadRegINI(const QString& Key, bool Default) const
{
    // An empty key, a key that cannot be opened or a missing value all give Default.
    if (Key.isEmpty())
        return Default;
    TRegistry reg;
    // Opened read-only, so a read never creates the program's key.
    if (!reg.OpenKeyReadOnly(FMainAppRegKey))
        return Default;
    return reg.ReadBool(Key).value_or(Default);
}

QString TXwFormSR::ReadRegINI(const QString& Key, const QString& Default) const
{
    if (Key.isEmpty())
        return Default;
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(FMainAppRegKey))
        return Default;
    return reg.ReadString(Key).value_or(Default);
}

qint32 TXwFormSR::ReadRegINI(const QString& Key, qint32 Default) const
{
    if (Key.isEmpty())
        return Default;
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(FMainAppRegKey))
        return Default;
    // Integers are stored as text (see the qint32 SaveRegINI), so they are read as strings and
    // parsed; text such as "12a" gives Default.
    return ParseInteger(reg.ReadString(Key)).value_or(Default);
}

bool TXwFormSR::SaveRegINI(const QString& Key, bool Value) const
{
    if (Key.isEmpty())
        return false;
    TRegistry reg;
    // OpenKey with true creates a missing key; the write runs only if the open succeeded.
    return reg.OpenKey(FMainAppRegKey, true) && reg.WriteBool(Key, Value);
}

bool TXwFormSR::SaveRegINI(const QString& Key, const QString& Value) const
{
    if (Key.isEmpty())
        return false;
    TRegistry reg;
    return reg.OpenKey(FMainAppRegKey, true) && reg.WriteString(Key, Value);
}

bool TXwFormSR::SaveRegINI(const QString& Key, qint32 Value) const
{
    // Stored as decimal text, which the qint32 ReadRegINI parses back.
    return SaveRegINI(Key, QString::number(Value));
}

qint32 TXwFormSR::ReadFormRegInt(const QString& Name, qint32 Default) const
{
    // Placement values come from the window's own key FAppRegKey, not the program's key; unlike
    // the typed settings, an empty Name is not checked.
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(FAppRegKey))
        return Default;
    return ParseInteger(reg.ReadString(Name)).value_or(Default);
}

bool TXwFormSR::SaveFormRegInt(const QString& Name, qint32 Value) const
{
    TRegistry reg;
    return reg.OpenKey(FAppRegKey, true) && reg.WriteString(Name, QString::number(Value));
}

// ---- placement ------------------------------------------------------------------

void TXwFormSR::RestorePos()
{
    // Set before restoring, so MasterFormDestroy saves the placement even when nothing was stored
    // yet.
    bPosCanSave = true;
    if (FUseRegistry)
        RestoreFromRegistry();
    else
        RestoreFromIniFile();
    // A placement saved on a larger or another screen, or a layout at a large scale, must
    // not leave the window out of reach.
    FitToScreen(FMasterForm);
    // Arranged after the immediate fit, which may have worked with a frame size of zero.
    FitWhenFramed();
    // SavePos writes nothing until this flag is set here or in ResetPos.
    bWasReadPos = true;
}

// The window manager's frame (title bar and borders) is known only once it has framed
// the window; then the title bar is pulled onto the screen once more.
void TXwFormSR::FitWhenFramed()
{
    QWindow* window = FMasterForm->windowHandle();
    // With no native window yet, or one already exposed and framed, no second fit is arranged.
    if (!window || window->isExposed())
        return;
    // The filter stays only until the first exposing event, when eventFilter removes it.
    window->installEventFilter(this);
    bFitWhenFramed = true;
}

bool TXwFormSR::eventFilter(QObject* watched, QEvent* event)
{
    // The handle's exposed state is checked too, because an Expose event is also sent when a
    // window stops being exposed.
    if (bFitWhenFramed && event->type() == QEvent::Expose && watched == FMasterForm->windowHandle()
        && FMasterForm->windowHandle()->isExposed()) {
        bFitWhenFramed = false;
        watched->removeEventFilter(this);
        FitToScreen(FMasterForm);
    }
    // The event is never consumed here; the base filter decides.
    return TComponent::eventFilter(watched, event);
}

// Places are kept as the client area's (the window without its frame): X11 tells the
// frame only after the window is shown, so a place restored as the frame's would creep
// by the title bar's height at every start.
void TXwFormSR::PlaceAt(int left, int top)
{
    // setGeometry places the client area, not the frame, and keeps the current size.
    FMasterForm->setGeometry(QRect(QPoint(left, top), FMasterForm->size()));
}

void TXwFormSR::RestoreFromRegistry()
{
    ComputeAppRegKey();
    // 2 is what SavePos writes for a maximised window; the stored size and position are then
    // skipped and the window manager's maximised geometry stands.
    if (ReadFormRegInt(QStringLiteral("maximized"), 0) == 2) {
        FMasterForm->setWindowState(FMasterForm->windowState() | Qt::WindowMaximized);
        return;
    }
    // A missing or unparsable value keeps the current size, or centres the window when the
    // position is missing.
    RestoreBounds([this](const QString& name, int fallback) { return ReadFormRegInt(name, fallback); });
}

void TXwFormSR::RestoreFromIniFile()
{
    if (!IniFile)
        CreateIniFile(); // a store made in code has no file yet
    // Keys are grouped per window, e.g. MainForm/Width, so several windows can share one INI file.
    const QString section = FMasterForm->Name() + u'/';
    RestoreBounds([&](const QString& name, int fallback) {
        // A missing key turns into empty text, which ParseInteger rejects, so the fallback
        // applies.
        return ParseInteger(IniFile->value(section + name).toString()).value_or(fallback);
    });
}

// Size (unless only the position is restored), then position; a missing position
// centres the window at its new size.
void TXwFormSR::RestoreBounds(const std::function<int(const QString& Name, int Default)>& read)
{
    if (!FRestoreOnlyPosition) {
        const int width = read(QStringLiteral("Width"), FMasterForm->width());
        FMasterForm->resize(width, read(QStringLiteral("Height"), FMasterForm->height()));
    }
    const QSize screen = ScreenSize();
    // The defaults centre the window at the size just restored: on a 1920x1080 screen, an 800x600
    // window gets Top 240 and Left 560.
    const int top = read(QStringLiteral("Top"), (screen.height() - FMasterForm->height()) / 2);
    const int left = read(QStringLiteral("Left"), (screen.width() - FMasterForm->width()) / 2);
    PlaceAt(left, top);
}

void TXwFormSR::SavePos()
{
    // 0 normal, 1 minimised, 2 maximised; only the registry branch stores it, and
    // RestoreFromRegistry acts only on 2.
    int state = 0;
    if (FMasterForm->isMinimized())
        state = 1;
    else if (FMasterForm->isMaximized())
        state = 2;
    // A window closed before its placement was ever read leaves the stored one as it was.
    if (!bWasReadPos)
        return;
    if (FUseRegistry) {
        // Recomputed so that a form renamed since construction saves under its current name.
        ComputeAppRegKey();
        SaveFormRegInt(QStringLiteral("maximized"), state);
        SaveFormRegInt(QStringLiteral("Width"), FMasterForm->width());
        SaveFormRegInt(QStringLiteral("Height"), FMasterForm->height());
        // The client area's top-left, matching PlaceAt, so a restore does not shift the window by
        // its frame.
        SaveFormRegInt(QStringLiteral("Top"), FMasterForm->geometry().y());
        SaveFormRegInt(QStringLiteral("Left"), FMasterForm->geometry().x());
        return;
    }
    if (!IniFile)
        CreateIniFile();
    const QString section = FMasterForm->Name() + u'/';
    IniFile->setValue(section + QLatin1String("Top"), FMasterForm->geometry().y());
    IniFile->setValue(section + QLatin1String("Left"), FMasterForm->geometry().x());
    IniFile->setValue(section + QLatin1String("Width"), FMasterForm->width());
    IniFile->setValue(section + QLatin1String("Height"), FMasterForm->height());
    // sync writes the file now rather than when the QSettings object goes.
    IniFile->sync();
}

void TXwFormSR::ResetPos()
{
    const QSize screen = ScreenSize();
    // Centres on the primary screen's full geometry; FitToScreen then pulls the window into the
    // work area, and the flag below lets an explicit SavePos store this place.
    PlaceAt(screen.width() / 2 - FMasterForm->width() / 2, screen.height() / 2 - FMasterForm->height() / 2);
    FitToScreen(FMasterForm);
    bWasReadPos = true;
}

void TXwFormSR::FitToScreen(QWidget* form)
{
    // Maximised and full-screen windows keep the geometry the window manager gave them.
    if (!form || form->isMaximized() || form->isFullScreen())
        return;
    // The screen holding the frame's centre is used, so a window across two screens is fitted to
    // that one.
    const QScreen* screen = QGuiApplication::screenAt(form->frameGeometry().center());
    const bool lost = !screen;
    if (lost)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Until the window is framed, the frame equals the client area and this difference is zero.
    const QSize frame = form->frameGeometry().size() - form->size(); // title bar and borders, once known
    // At least 1x1, so a frame as large as the work area cannot leave a zero or negative room.
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    // The minimum size is lowered first, since resize cannot go below it.
    form->setMinimumSize(form->minimumSize().boundedTo(room));
    form->resize(form->size().boundedTo(room));
    QRect outer = form->frameGeometry();
    if (lost) // on a screen no longer there: the middle of the primary one
        outer.moveCenter(area.center());
    // The inner min keeps the right edge inside; the outer max wins for a frame wider than the
    // area and pins it to the left edge. Example: area 0 to 1920, frame left 1800 and width 400
    // gives left 1520.
    const QPoint fitted(std::max(area.left(), std::min(outer.left(), area.left() + area.width() - outer.width())),
                        std::max(area.top(), std::min(outer.top(), area.top() + area.height() - outer.height())));
    // Moved as the client area, so that a frame not yet known cannot shift it.
    const QPoint shift = fitted - form->frameGeometry().topLeft();
    // The shift is measured on the frame and applied to the client geometry, so the client moves
    // exactly as far as the frame must.
    if (!shift.isNull())
        form->setGeometry(form->geometry().translated(shift));
}

// ---- INI file name --------------------------------------------------------------

void TXwFormSR::SetIniFileName(const QString& value)
{
    // Any name other than the placeholder switches to a custom name; only SetTypeIniName switches
    // back to the program's name.
    if (value.trimmed() != kAppIniPlaceholder)
        FTypeIniName = TApplicationIniName::asCustom;
    if (FTypeIniName == TApplicationIniName::asCustom) {
        FIniFileName = value;
        return;
    }
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // Drops only the last extension: /opt/app/run.bin gives /opt/app/run.ini, and /opt/app/run
    // gives /opt/app/run.ini too.
    const QString base = program.suffix().isEmpty() ? program.filePath() : program.filePath().chopped(program.suffix().size() + 1);
    FIniFileName = base + QLatin1String(".ini");
}

void TXwFormSR::SetTypeIniName(TApplicationIniName value)
{
    FTypeIniName = value;
    // Choosing the program's name recomputes the path; choosing custom keeps the current name.
    if (value == TApplicationIniName::asAppIniName)
        SetIniFileName(kAppIniPlaceholder);
}

// ---- owner window hooks ---------------------------------------------------------

void TXwFormSR::HookMasterForm()
{
    // Guarded so that a second call cannot save this component's own handlers as the form's
    // originals, which would make them call themselves.
    if (bHooked)
        return;
    // The form's existing handlers are kept and called from ours, so handlers set by the layout
    // still run.
    FSaveFormShow = FMasterForm->OnShow;
    FSaveFormCloseQuery = FMasterForm->OnCloseQuery;
    FSaveFormDestroy = FMasterForm->OnDestroy;
    FMasterForm->OnShow = [this](TObject* Sender) { MasterFormShow(Sender); };
    FMasterForm->OnCloseQuery = [this](TObject* Sender, bool& CanClose) { MasterFormCloseQuery(Sender, CanClose); };
    FMasterForm->OnDestroy = [this](TObject* Sender) { MasterFormDestroy(Sender); };
    bHooked = true;
}

void TXwFormSR::UnhookMasterForm()
{
    if (!bHooked)
        return;
    // Any handler assigned to the form while it was hooked is replaced by the one saved here.
    FMasterForm->OnShow = FSaveFormShow;
    FMasterForm->OnCloseQuery = FSaveFormCloseQuery;
    FMasterForm->OnDestroy = FSaveFormDestroy;
    bHooked = false;
}

void TXwFormSR::MasterFormShow(TObject* Sender)
{
    // Placement is restored before the form's own OnShow handler, so that handler sees the
    // restored geometry.
    RestorePos();
    if (FSaveFormShow)
        FSaveFormShow(Sender);
}

void TXwFormSR::MasterFormCloseQuery(TObject* Sender, bool& CanClose)
{
    // Only forwards; CanClose is left to the form's handler.
    if (FSaveFormCloseQuery)
        FSaveFormCloseQuery(Sender, CanClose);
}

void TXwFormSR::MasterFormDestroy(TObject* Sender)
{
    // Saved before the form's own OnDestroy handler runs.
    if (bPosCanSave)
        SavePos();
    if (FSaveFormDestroy)
        FSaveFormDestroy(Sender);
}

// ---- start-up entry -------------------------------------------------------------

QString TXwFormSR::RunEntryName() const
{
    if (!FCustomRunAppName.trimmed().isEmpty())
        return QFileInfo(FCustomRunAppName).completeBaseName();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const qsizetype exe = program.indexOf(QLatin1String(".exe"));
    // For the running program, the name is cut before ".exe": app.exe gives app, and a name
    // without it stays whole.
    return exe < 0 ? program : program.left(exe);
}

bool TXwFormSR::StartWithWindows() const
{
    const QString name = RunEntryName();
    // The entry counts as present when the .desktop file exists; its content is not checked.
    return !name.isEmpty() && QFileInfo::exists(AutostartFolder() + u'/' + name + QLatin1String(".desktop"));
}

void TXwFormSR::SetStartWithWindows(bool value)
{
    const QString name = RunEntryName();
    // Nothing happens without a name, or when the entry already matches the wish.
    if (name.isEmpty() || value == StartWithWindows())
        return;
    const QString entry = AutostartFolder() + u'/' + name + QLatin1String(".desktop");
    if (!value) {
        QFile::remove(entry);
        return;
    }
    const QString program = FCustomRunAppName.trimmed().isEmpty() ? QCoreApplication::applicationFilePath() : FCustomRunAppName;
    // The folder is created if needed; a failed open leaves no new entry.
    QDir().mkpath(AutostartFolder());
    // QSaveFile writes to a temporary file and replaces the entry only on commit.
    QSaveFile file(entry);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QString text = QLatin1String("[Desktop Entry]\nType=Application\nName=") + DesktopString(name)
        + QLatin1String("\nExec=") + DesktopExecArgument(program) + QLatin1String("\nX-GNOME-Autostart-enabled=true\n");
    file.write(text.toUtf8());
    file.commit();
}

// ---- administrator check --------------------------------------------------------

bool TXwFormSR::IsWindowsAdmin()
{
    // The superuser counts without a group check.
    if (geteuid() == 0)
        return true;
    // With size 0, getgroups only returns the number of supplementary groups.
    const int count = getgroups(0, nullptr);
    if (count < 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgroups(count, groups.data()) < 0)
        return false;
    // The effective group is added because getgroups need not include it.
    groups.push_back(getegid());
    for (const char* name : {"sudo", "wheel", "admin"}) {
        const group* entry = getgrnam(name);
        // A group that does not exist on this system is skipped.
        if (entry && std::find(groups.begin(), groups.end(), entry->gr_gid) != groups.end())
            return true;
    }
    return false;
}
