// The four custom AT buttons of the page "Terminal" and their profile file.
#include "Unit1.h"

#include "CustomProfile.h"
#include "Dialogs.h"
#include "TextLines.h"
#include "TextFiles.h"
#include "XwFormSR.h"
#include "WindowLook.h"
#include "XwTools.h"
#include "frmEditCustomButtonsU.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>

#include <functional>

// Command text of each custom button, filled by ReadCustomButtons from the profile's first four
// lines and read by btnATCustomClick with the same index.
QString CustomButtonCommands[4];

namespace {

// Pointers to the four button fields, so loops and the click lambdas can reach btnATCustom1 to
// btnATCustom4 by an index 0 to 3; that index also selects CustomButtonCommands.
constexpr QPushButton* TForm1::*CustomButtons[4] = {&TForm1::btnATCustom1, &TForm1::btnATCustom2,
                                                     &TForm1::btnATCustom3, &TForm1::btnATCustom4};

// Shown by Label41Click; it gives the profile format ReadCustomButtons expects: one "buttonN:"
// line per button, holding either a command or a caption followed by "|"-separated commands.
const QString HelpText = QStringLiteral(
    "Utwórz plik o nazwie \"custom_at_buttons.txt\" w folderze programu (obok pliku programu).\r\n"
    "\r\n"
    "Zawartość pliku powinna wyglądać tak:\r\n"
    "button1:AT+CWMODE?\r\n"
    "button2:AT+CWSAP?\r\n"
    "button3:AT+CIPSTA?\r\n"
    "button4:AT+CIFSR\r\n"
    "\r\n"
    "Komendy można zmieniać; linia bez komendy, np. \"button2:\", ukrywa ten przycisk.\r\n"
    "\r\n"
    "Po utworzeniu lub zmianie pliku uruchom program ponownie.\r\n"
    "\r\n"
    "Pod jednym przyciskiem można umieścić kilka komend według wzoru:\r\n"
    "buttonX:NAZWA|AT+CMD1|AT+CMD2|AT+CMD3\r\n"
    "(dowolna ilość komend), np. dla przycisku 3:\r\n"
    "button1:AT+CWMODE?\r\n"
    "button2:AT+CWSAP?\r\n"
    "button3:myCFG_01|AT+CIPSTA?|AT+CWMODE|AT+CWAUTOCONN?\r\n"
    "button4:AT+CIFSR");

// A grey link-like label: its look changes while the mouse is over it, a click acts. It keeps
// the room of its wider look, so hovering moves nothing around it.
class TLinkLabel : public QLabel {
public:
    // lkPlain is the resting look; the other two are used only as hover looks: underlined in the
    // palette's link colour, or underlined, bold and red.
    enum TLook { lkPlain, lkUnderlinedLink, lkBoldRed };

    // The hover text may be spaced wider than the plain text ("HELP" against " H E L P "), which
    // is why the label reserves room for both.
    TLinkLabel(const QString& text, const QString& hoverText, TLook hoverLook, QWidget* parent)
        : QLabel(text, parent), FText(text), FHoverText(hoverText), FHoverLook(hoverLook)
    {
        setCursor(Qt::PointingHandCursor);
        ShowLook(lkPlain);
    }

    std::function<void()> OnClick;

    // Equal to the minimum, so layouts give the label the room of its wider look and never the
    // width of the text shown at the moment.
    QSize sizeHint() const override { return minimumSizeHint(); }
    // Each dimension is the larger of the two looks' sizes: if the plain "HELP" measures 30x14 and
    // the bold " H E L P " 60x15, the room is 60x15 in either look.
    QSize minimumSizeHint() const override
    {
        // Layouts ask often; the looks' texts are measured once per font.
        if (!FTextRoom.isValid())
            FTextRoom = QFontMetrics(LookFont(lkPlain))
                            .size(0, FText)
                            .expandedTo(QFontMetrics(LookFont(FHoverLook)).size(0, FHoverText));
        // Margins are added on each call rather than cached, so a change of margins needs no new
        // measuring.
        return FTextRoom.grownBy(contentsMargins());
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QLabel::enterEvent(event);
        ShowLook(FHoverLook);
    }

    void leaveEvent(QEvent* event) override
    {
        QLabel::leaveEvent(event);
        ShowLook(lkPlain);
    }

    // ShowLook's own setPalette and setFont raise PaletteChange and FontChange; FApplying keeps
    // those from clearing the cache and calling ShowLook again from inside itself.
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        // A new theme or font reaches the label as a change of its own.
        if (!FApplying && (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)) {
            // Dropping the cached room makes the next size query measure the looks again with the
            // new font.
            FTextRoom = QSize();
            ShowLook(FLook);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        // Only a left release inside the label clicks, so pressing and dragging off the label
        // cancels the action.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
            OnClick();
    }

private:
    QFont LookFont(TLook look) const
    {
        // The parent's font is the base, not the label's own, which ShowLook has already
        // underlined or bolded; starting from it would carry one look's styling into another.
        QFont f = parentWidget() ? parentWidget()->font() : QApplication::font();
        f.setUnderline(look != lkPlain);
        f.setBold(look == lkBoldRed);
        return f;
    }

    void ShowLook(TLook look)
    {
        FLook = look;
        FApplying = true;
        // Colours come from the parent too, because the label's own palette has been overwritten
        // by the previous look.
        const QPalette base = parentWidget() ? parentWidget()->palette() : QApplication::palette();
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, look == lkPlain            ? NoteColor(base)
                                               : look == lkUnderlinedLink ? base.color(QPalette::Link)
                                                                          : QColor(Qt::red));
        setPalette(colours);
        setFont(LookFont(look));
        setText(look == lkPlain ? FText : FHoverText);
        FApplying = false;
    }

    QString FText;
    QString FHoverText;
    TLook FHoverLook;
    TLook FLook = lkPlain;
    bool FApplying = false;
    mutable QSize FTextRoom;
};

// Gives a plain label the note colour of its current palette, as the link labels use in their
// plain look.
void SetNoteColor(QLabel* label)
{
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, NoteColor(colours));
    label->setPalette(colours);
}

bool EditorHoldsUnsavedChanges()
{
    // With no editor window there are no unsaved changes to lose.
    return frmEditCustomButtons && frmEditCustomButtons->HasUnsavedChanges();
}

// Loading a profile puts its text over the editor's: changes not saved there go only when the
// user agrees.
bool MayDropEditorChanges(const QString& fileName)
{
    if (!EditorHoldsUnsavedChanges())
        return true;
    const QString question = QStringLiteral("The profile in the editor has unsaved changes.\r\n"
                                            "Load \"%1\" and discard them?")
                                 .arg(QFileInfo(fileName).fileName());
    // Cancel is the default button, so only an explicit OK drops the editor's changes.
    return ShowMsgBox(question, QCoreApplication::applicationName(), MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2)
           == IDOK;
}

} // namespace

// An installed program whose folder cannot be written gets the user's config folder, created here
// if it is missing; either way the result ends with "/", ready for a file name to be appended.
QString DefaultCustomProfileFolder()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (QFileInfo(programFolder).isWritable())
        return programFolder + QLatin1Char('/');
    const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(configFolder);
    return configFolder + QLatin1Char('/');
}

void TForm1::CreateCustomCommandsGroup()
{
    // The buttons sit in two rows of two, each after its digit: i=0 goes to row 0, columns 0 and
    // 1; i=1 to row 0, columns 2 and 3; i=2 and i=3 do the same in row 1. Row 2 holds the file
    // name, row 3 the links and row 4 takes spare height.
    auto* grid = new QGridLayout(grCustomCommands);
    for (int i = 0; i < 4; ++i) {
        auto* button = new TElidedButton(grCustomCommands);
        // Buttons stay hidden until ReadCustomButtons finds a definition for them.
        button->hide();
        this->*CustomButtons[i] = button;
        connect(button, &QPushButton::clicked, this, [this, i] { btnATCustomClick(i); });
        auto* digit = new QLabel(QString::number(i + 1), grCustomCommands);
        SetNoteColor(digit);
        grid->addWidget(digit, i / 2, (i % 2) * 2);
        grid->addWidget(button, i / 2, (i % 2) * 2 + 1);
    }
    // Only the button columns stretch; the digit columns keep their natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    lbCustomFname = new QLabel(grCustomCommands);
    lbCustomFname->setAlignment(Qt::AlignCenter);
    lbCustomFname->setStyleSheet(QStringLiteral("color: #0080FF;"));
    grid->addWidget(lbCustomFname, 2, 0, 1, 4);

    auto* help = new TLinkLabel(QStringLiteral("HELP"), QStringLiteral(" H E L P "), TLinkLabel::lkUnderlinedLink,
                                grCustomCommands);
    auto* edit = new TLinkLabel(QStringLiteral("EDIT"), QStringLiteral(" E D I T "), TLinkLabel::lkUnderlinedLink,
                                grCustomCommands);
    auto* load = new TLinkLabel(QStringLiteral("Load Profile"), QStringLiteral("Load Profile"),
                                TLinkLabel::lkBoldRed, grCustomCommands);
    help->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    help->OnClick = [this] { Label41Click(); };
    edit->OnClick = [this] { Label42Click(); };
    load->OnClick = [this] { Label43Click(); };
    Label41 = help;
    Label42 = edit;
    Label43 = load;
    grid->addWidget(Label41, 3, 0, 1, 2);
    grid->addWidget(Label42, 3, 2);
    grid->addWidget(Label43, 3, 3);
    grid->setRowStretch(4, 1);
}

void TForm1::ReadCustomButtons()
{
    // Every button is hidden first, so a profile that no longer defines a button hides it.
    for (QPushButton* TForm1::*button : CustomButtons)
        (this->*button)->hide();
    // With no path or name set, all buttons stay hidden and the file-name label keeps its old
    // text.
    if (CustomProfilePath.trimmed().isEmpty() || CustomProfileName.trimmed().isEmpty())
        return;
    const QString fileName = CustomProfilePath + CustomProfileName;
    if (QFileInfo::exists(fileName)) {
        TTextFile profile;
        QString error;
        // On a read error the buttons stay hidden and the label is left unchanged.
        if (!ReadProfileFile(fileName, profile, error)) {
            ShowProfileError(error);
            return;
        }
        if (frmEditCustomButtons)
            frmEditCustomButtons->SetProfile(profile);
        const QStringList lines = SplitTextLines(profile.Text);
        // A profile defines its buttons only when it has a line for each of them.
        for (int i = 0; lines.size() >= 4 && i < 4; ++i) {
            // A line that fails to parse leaves its button hidden and its stored command text as
            // it was.
            const std::optional<TCustomButtonDef> definition = ParseCustomButtonLine(lines.at(i));
            if (!definition)
                continue;
            QPushButton* button = this->*CustomButtons[i];
            button->setText(CaptionOfText(definition->Caption));
            button->show();
            CustomButtonCommands[i] = definition->Commands;
        }
    }
    // Set even when the file does not exist, so the label names the profile that was looked for.
    lbCustomFname->setText(CustomProfileName);
}

void TForm1::btnATCustomClick(int index)
{
    // The button's text is split into separate AT commands, appended after whatever is already
    // queued, and the queue timer is started with 50 ms.
    CommandQueue.append(SplitCustomCommands(CustomButtonCommands[index]));
    StartCommandQueue(50);
}

void TForm1::Label41Click()
{
    ShowInfoBox(HelpText, QStringLiteral(" INFORMACJA"), MB_OK | MB_ICONINFORMATION);
}

void TForm1::Label42Click()
{
    // Reading the profile would put the file's text over changes not saved in the editor.
    if (!EditorHoldsUnsavedChanges())
        ReadCustomButtons();
    // The editor is brought forward even when its unsaved changes kept the profile from being read
    // again.
    if (frmEditCustomButtons)
        frmEditCustomButtons->ShowInFront();
}

void TForm1::Label43Click()
{
    // A cancelled or refused choice leaves the buttons and the editor as they were.
    if (!PickCustomProfile(this))
        return;
    // Reading the profile also puts its text into the editor; an open editor comes forward with it.
    ReadCustomButtons();
    if (frmEditCustomButtons && frmEditCustomButtons->isVisible())
        frmEditCustomButtons->ShowInFront();
}

bool TForm1::PickCustomProfile(QWidget* dialogOwner)
{
    // The dialog opens in the folder last used for a profile, or in the default profile folder the
    // first time.
    const QString folder = XwFormSR1->ReadRegINI(QStringLiteral("load_profile_pth"), DefaultCustomProfileFolder());
    const QString fileName = OpenFileDialog(dialogOwner, QString(), folder, QString());
    if (fileName.isEmpty())
        return false;
    // Refused, or not wanted over the editor's changes, before it becomes current: the buttons and
    // the editor keep what they hold.
    if (RefuseLargeScriptFile(fileName) || !MayDropEditorChanges(fileName))
        return false;
    // The path keeps its trailing separator, because ReadCustomButtons joins path and name
    // directly.
    CustomProfilePath = FolderOf(fileName);
    CustomProfileName = QFileInfo(fileName).fileName();
    XwFormSR1->SaveRegINI(QStringLiteral("last_at_cust_button_path"), CustomProfilePath);
    XwFormSR1->SaveRegINI(QStringLiteral("last_at_cust_button_name"), CustomProfileName);
    // The folder is stored again under the dialog's key, so the next dialog opens where this
    // profile was found.
    XwFormSR1->SaveRegINI(QStringLiteral("load_profile_pth"), CustomProfilePath);
    return true;
}
