// The main window's update check, the companion TCP terminal and the advertisement.
#include "Unit1.h"

#include "CompanionStore.h"
#include "Dialogs.h"
#include "TRegistry.h"
#include "UpdateCheck.h"
#include "UpdateWizard.h"
#include "WebUpdate.h"
#include "XwFormSR.h"
#include "XwTools.h"
#include "frm_reklamaU.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <stdexcept>

// The outcome of the start-up update check, copied from the thread's result in OnUpdateChecked.
bool UpdateAvailable = false;
QString NewVersionText;
// Makes OnUpdateChecked act only on its first message.
bool CompanionUnpacked = false;
// Makes ShowUpdateStatus build the panel only once.
bool UpdateStatusShown = false;
// Set after the first advertisement start, so StartAdvertisementOnce does nothing afterwards.
bool AdvertStarted = false;

namespace {
constexpr int BlinkMs = 600;

// Why the start-up check found no answer, shown as the panel's hint.
QString UpdateCheckError;

// The whole HTML is rebuilt for each color. The version text is escaped because it is placed
// inside markup.
QString UpdateOfferText(const QString& color)
{
    return QStringLiteral("<span style=\"font-family:'%1'; font-size:14pt; color:%2;\"><b>Click &amp; get "
                          "update: ver.%3</b></span>")
        .arg(FontFamilyOrFixed(QStringLiteral("Consolas")), color, NewVersionText.toHtmlEscaped());
}
} // namespace

// Creates the update, wizard and companion store components and connects them to this window. A
// click on status panel 1 opens the wizard, and the TCP terminal button starts the unpacked
// companion.
void TForm1::CreateUpdateComponents()
{
    WebUpdate1 = new TWebUpdate(this);
    WebUpdate1->OnAppRestart = [this](TObject* Sender, bool& Allow) { WebUpdate1AppRestart(Sender, Allow); };
    WebUpdateWizard1 = new TWebUpdateWizard(this);
    WebUpdateWizard1->WebUpdate = WebUpdate1;
    mxStorage1 = new TCompanionStore(this);
    mxStorage1->SetName(QStringLiteral("mxStorage1"));
    ProgramFolder = QCoreApplication::applicationDirPath();
    StatusPanels[1]->OnClick = [this](TObject* Sender) { StatusBar1PanelClick(Sender, 1); };
    connect(btnTcpTerm, &QPushButton::clicked, this, [this] { btnTcpTermClick(btnTcpTerm); });
}

QString TForm1::UpdateURL() const
{
    return XwFormSR1->ReadRegINI(QStringLiteral("update_url"), QString()).trimmed();
}

QString TForm1::UpdateLogFileName() const
{
    return XwFormSR1->ReadRegINI(QStringLiteral("update_log_file"),
                                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                     + QStringLiteral("/update.log"));
}

void TForm1::StartUpdateCheck()
{
    StartUpdateCheckThread(UpdateURL(), UpdateLogFileName(), Handle());
}

// The flag is set before any work. If unpacking throws, the error is shown and the method returns
// before ShowUpdateStatus, and later messages are ignored. With no result object, the update
// values keep their earlier contents.
void TForm1::OnUpdateChecked(TMessage& Message)
{
    if (CompanionUnpacked)
        return;
    CompanionUnpacked = true;
    UpdateCheckError.clear();
    if (const auto result = std::static_pointer_cast<TUpdateCheckResult>(Message.Obj)) {
        UpdateAvailable = result->UpdateAvailable;
        NewVersionText = result->NewVersionText;
        UpdateCheckError = result->Error;
    }
    try {
        UnpackCompanion();
    } catch (const std::exception& error) {
        MessageBox(this, QString::fromStdString(error.what()), QApplication::applicationName(),
                   MB_OK | MB_ICONERROR);
        return;
    }
    ShowUpdateStatus();
}

// The TCP terminal button is enabled only when the expected file exists after extraction.
void TForm1::UnpackCompanion()
{
    // Only the program's own build packs the companion; without it there is nothing to unpack.
    if (!mxStorage1->HasItem(QString::fromLatin1(CompanionArchiveName)))
        return;
    const QString folder = CompanionFolder(ProgramFolder);
    ExtractArchive(mxStorage1->ItemByName(QString::fromLatin1(CompanionArchiveName)), folder);
    const QString target = QDir(folder).filePath(CompanionFileName());
    if (!QFileInfo::exists(target))
        return;
    CompanionFile = target;
    btnTcpTerm->setEnabled(true);
}

// Shows one of three texts: name and version when no URL is set; the "current version" text when
// no update was found, with the failure reason in the tooltip; or a dark panel that blinks the
// update offer.
void TForm1::ShowUpdateStatus()
{
    if (UpdateStatusShown)
        return;
    UpdateStatusShown = true;
    WebUpdate1->LogFileName = UpdateLogFileName();
    WebUpdate1->URL = UpdateURL();
    TStatusPanel* panel = StatusPanels[1];
    if (WebUpdate1->URL.isEmpty()) {
        // Nothing was asked, so nothing is claimed: only the name and the version.
        panel->setText((QStringLiteral("Orvik ESP Terminal ") + GetVersionText()).toHtmlEscaped());
        return;
    }
    if (!UpdateAvailable) {
        QString text = QStringLiteral("It's current ver. of Orvik ESP Terminal ") + GetVersionText();
        if (!UpdateCheckError.isEmpty()) {
            text += QStringLiteral(" (web check error)");
            panel->setToolTip(QStringLiteral("Update check failed: ") + UpdateCheckError);
        }
        panel->setText(text.toHtmlEscaped());
        return;
    }
    panel->setStyleSheet(QStringLiteral("background-color:#2b2b2b; border:1px outset #555555;"));
    panel->setText(UpdateOfferText(QStringLiteral("#ff0044")));
    // The timer is parented to the panel, so it is destroyed with it.
    auto* blink = new QTimer(panel);
    // lit starts false, so the first tick paints the text in the panel color, which hides it. The
    // next tick shows it in red, and so on every 600 ms.
    connect(blink, &QTimer::timeout, panel, [panel, lit = false]() mutable {
        lit = !lit;
        panel->setText(UpdateOfferText(lit ? QStringLiteral("#2b2b2b") : QStringLiteral("#ff0044")));
    });
    blink->start(BlinkMs);
}

void TForm1::StatusBar1PanelClick(TObject*, int PanelIndex)
{
    if (PanelIndex == 1)
        WebUpdateWizard1->Execute(true);
}

void TForm1::btnTcpTermClick(TObject*)
{
    if (CompanionFile.isEmpty())
        return;
    TRegistry::Flush(); // the companion reads the store as soon as it starts
    QProcess::startDetached(CompanionFile, {});
}

// Called on every command queue tick. While the advertisement form is visible, it returns without
// setting the flag, so a later tick can still start the advertisement.
void TForm1::StartAdvertisementOnce()
{
    if (AdvertStarted || (frm_reklama && frm_reklama->isVisible()))
        return;
    ShowAdvertisement();
    AdvertStarted = true;
}

void TForm1::ShowAdvertisement()
{
    StartAdvertisementDownload(XwFormSR1);
}
