/*
 * Hosts a plain-text editor for the custom AT button profile, with load, save and save-as buttons,
 * and leaves the file choice and the rereading of the buttons to the main window. SetProfile fills
 * the editor and keeps the encoding the file was read in, so WriteProfile writes the text back in
 * that same encoding. A successful write clears the document's modified flag, which is what
 * HasUnsavedChanges reports. Every load or save that succeeds ends with Form1 rereading the
 * profile.
 */
#include "frmEditCustomButtonsU.h"

#include "WindowLook.h"
#include "Dialogs.h"
#include "Unit1.h"
#include "TextFiles.h"
#include "XwFormSR.h"
#include "XwTools.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

TfrmEditCustomButtons* frmEditCustomButtons = nullptr;

TfrmEditCustomButtons::TfrmEditCustomButtons(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("frmEditCustomButtons"));
    BeginLayout();
    // The close query only stores the window position and leaves CanClose untouched, so it never
    // blocks a close.
    OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    CreateControls();
    XwFormSR1 = new TXwFormSR(this);
    XwFormSR1->SetName(QStringLiteral("XwFormSR1"));
    EndLayout();
}

TfrmEditCustomButtons::~TfrmEditCustomButtons()
{
    RaiseDestroy();
}

void TfrmEditCustomButtons::CreateControls()
{
    setWindowTitle(QStringLiteral("EDIT Custom AT Buttons"));
    FitWindowToText(this, {685, 230}, {685, 230});

    Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), this);
    QFont font(FontFamilyOrFixed(QStringLiteral("Consolas")));
    font.setStyleHint(QFont::TypeWriter);
    Memo1->setFont(font);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setAccessibleName(QStringLiteral("custom buttons profile"));

    Button4 = new QPushButton(QStringLiteral("&LOAD"), this);
    Button1 = new QPushButton(QStringLiteral("&SAVE"), this);
    Button3 = new QPushButton(QStringLiteral("SAVE &AS"), this);
    Button2 = new QPushButton(QStringLiteral("&CLOSE"), this);
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button4);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(Button2);
    auto* column = new QVBoxLayout(this);
    column->addWidget(Memo1, 1);
    column->addLayout(buttons);
}

void TfrmEditCustomButtons::FormCloseQuery(TObject*, bool&)
{
    XwFormSR1->SavePos();
}

void TfrmEditCustomButtons::SetProfile(const TTextFile& profile)
{
    Memo1->setPlainText(profile.Text);
    FEncoding = profile.Encoding;
}

bool TfrmEditCustomButtons::HasUnsavedChanges() const
{
    return Memo1->document()->isModified();
}

bool TfrmEditCustomButtons::WriteProfile(const QString& fileName)
{
    QString error;
    if (WriteProfileFile(fileName, {Memo1->toPlainText(), FEncoding}, error)) {
        // The modified flag is cleared only after the file was written, so after a failed write
        // HasUnsavedChanges still reports the edits.
        Memo1->document()->setModified(false);
        return true;
    }
    ShowProfileError(error);
    return false;
}

void TfrmEditCustomButtons::ShowInFront()
{
    show();
    raise();
    activateWindow();
}

void TfrmEditCustomButtons::Button4Click()
{
    // The dialog belongs to this window, so closing it hands the focus back here.
    if (!Form1 || !Form1->PickCustomProfile(this))
        return;
    ShowInFront();
    // Reading the profile puts its text here too.
    Form1->ReadCustomButtons();
}

void TfrmEditCustomButtons::Button1Click()
{
    // Without a current profile path and name, or with only whitespace in either, SAVE does
    // nothing. The two are joined as stored, with no separator added between them.
    if (CustomProfilePath.trimmed().isEmpty() || CustomProfileName.trimmed().isEmpty())
        return;
    if (WriteProfile(CustomProfilePath + CustomProfileName) && Form1)
        Form1->ReadCustomButtons();
}

void TfrmEditCustomButtons::Button3Click()
{
    // The dialog opens in the folder last used for "SAVE AS", or in the default profile folder,
    // and proposes the current profile's name. An empty result means the dialog was cancelled.
    const QString folder = XwFormSR1->ReadRegINI(QStringLiteral("save_profile_pth"), DefaultCustomProfileFolder());
    const QString fileName = SaveFileDialog(this, QString(), QDir(folder).filePath(CustomProfileName), QString());
    if (fileName.isEmpty())
        return;
    // The chosen file becomes the current profile before the write, and its folder is stored both
    // as the save-as folder and as the last profile path. A later SAVE then writes to this file.
    CustomProfilePath = FolderOf(fileName);
    CustomProfileName = QFileInfo(fileName).fileName();
    XwFormSR1->SaveRegINI(QStringLiteral("save_profile_pth"), CustomProfilePath);
    XwFormSR1->SaveRegINI(QStringLiteral("last_at_cust_button_path"), CustomProfilePath);
    XwFormSR1->SaveRegINI(QStringLiteral("last_at_cust_button_name"), CustomProfileName);
    if (WriteProfile(fileName) && Form1)
        Form1->ReadCustomButtons();
}

void TfrmEditCustomButtons::Button2Click()
{
    Close();
}
