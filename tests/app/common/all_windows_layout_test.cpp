// Every window and page at its default size, with the Fusion style in a light and a dark
// palette and with the default and a larger application font: no text is cut, no control
// lies outside its window, text stays readable on its background, every control a key can
// reach has a name, and no two mnemonics of a window clash.
#include "dark_palette_fixture.h"
#include "form1_fixture.h"

#include "BootloadDefs.h"
#include "WindowLook.h"
#include "XwFormSR.h"
#include "frmTcpTerminalU.h"
#include "frmUartSendFileU.h"
#include "frmUdpSendFileU.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QTreeWidget>

#include <cmath>

namespace {

// One look the suite runs under. Name also becomes the test name's suffix once its spaces are
// replaced by underscores.
struct TLook {
    const char* Name;
    bool Dark;
    int PointSize; // 0: the application's own font size
};

double Luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Contrast ratio from 1 (the same colour twice) up to 21 (black on white: 1.05 / 0.05). The order
// of the arguments does not matter, because the lighter colour is always put on top.
double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the user reads from; below this, text on its background is a guess.
constexpr double ReadableContrast = 3.0;

// True when any ancestor is a scroll area. When area is given, it receives the nearest such
// ancestor, and it is written only when one is found.
bool Inside(const QWidget* w, const QAbstractScrollArea** area = nullptr)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* a = qobject_cast<QAbstractScrollArea*>(p)) {
            if (area)
                *area = a;
            return true;
        }
    return false;
}

// A control of its own, not a part of a combo box, a spin box or an item view.
bool IsControl(const QWidget* w)
{
    // Anything inside a scroll area, such as viewport children, is judged as part of its view, not
    // as a control of its own.
    if (Inside(w))
        return false;
    // The inner parts of combo boxes and tab bars are skipped; the combo box itself is still
    // checked.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QTabBar*>(p))
            return false;
    // Only these kinds count as controls. A scroll area counts too, because Inside looks only at
    // the parents. Frames and plain containers are left out.
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w)
           || qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w)
           || qobject_cast<const QGroupBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w)
           || qobject_cast<const QSlider*>(w) || qobject_cast<const QTabWidget*>(w);
}

// Builds the name used in failure text: class name, then the object name and the hint when they
// are set, then the text the user sees in quotes. The text is empty for kinds not listed, e.g.
// QPushButton btnSend "Send".
QString Describe(const QWidget* w)
{
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    else if (auto* combo = qobject_cast<const QComboBox*>(w))
        text = combo->currentText();
    else if (auto* edit = qobject_cast<const QLineEdit*>(w))
        text = edit->text();
    else if (auto* group = qobject_cast<const QGroupBox*>(w))
        text = group->title();
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char(' ') + w->objectName();
    if (!w->toolTip().isEmpty())
        name += QStringLiteral(" hint \"%1\"").arg(w->toolTip().trimmed());
    return QStringLiteral("%1 \"%2\"").arg(name, text);
}

// The text is measured as drawn, with & only marking the mnemonic. An icon adds its width, plus a
// 4 px gap when there is also text. The style's button margin and both frame sides come on top.
// Example: 60 px of text and a 16 px icon need 80 px plus margins.
int PushButtonTextNeed(const QPushButton* b)
{
    const QString text = b->text();
    int content = text.isEmpty() ? 0 : b->fontMetrics().size(Qt::TextShowMnemonic, text).width();
    if (!b->icon().isNull())
        content += b->iconSize().width() + (text.isEmpty() ? 0 : 4);
    const QStyle* s = b->style();
    return content + s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b)
           + 2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
}

// The room a combo box leaves its text: the style's edit field, less the line edit's own
// margins when the box is editable.
int ComboTextRoom(const QComboBox* combo)
{
    // Fills the style option as the combo box paints itself, so the edit field rectangle matches
    // what the current style draws at the box's present size.
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    constexpr int EditHorizontalMargin = 2;
    // Example: in an editable box, a 100 px field leaves 95 px for text. A non-editable box keeps
    // the whole field.
    return field.width() - (combo->isEditable() ? 2 * EditHorizontalMargin + 1 : 0);
}

// Room for text in a line edit: the style's contents rectangle for the edit's frame, less its text
// margins and the fixed space on each side.
int LineEditRoom(const QLineEdit* edit)
{
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->rect();
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    const QMargins margins = edit->textMargins();
    constexpr int EditHorizontalMargin = 2; // the line edit's own space at each side of its text
    // Example: 120 px of contents with no text margins leaves 116 px. The caller asks for one
    // pixel more than the text's advance.
    return contents.width() - margins.left() - margins.right() - 2 * EditHorizontalMargin;
}

// Where a control's own colours stand: its background is the nearest widget that paints one.
QColor BackgroundOf(const QWidget* w, QPalette::ColorRole role)
{
    // The widget itself counts only when it fills its own background, and then the colour of the
    // requested role is used. An ancestor counts when it fills or is a window, and then that
    // ancestor's own background role is used. Example: a label in a plain group box in a window is
    // judged against the window's colour.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == w ? p->autoFillBackground() : p->autoFillBackground() || p->isWindow())
            return p->palette().color(p == w ? role : p->backgroundRole());
    // Reached only when no widget in the chain paints a background.
    return w->palette().color(role);
}

// Runs every control check over one window and prefixes each failure with the look, the window and
// its state. ADD_FAILURE does not stop the test, so a single run lists every problem it finds.
class TLayoutChecker {
public:
    TLayoutChecker(QString look) : FLook(std::move(look)) {}

    void Check(QWidget* window, const QString& state)
    {
        // The window must be shown before it is measured. ASSERT_TRUE leaves only this Check call.
        ASSERT_TRUE(window->isVisible()) << window->objectName().toStdString();
        // Lets pending layout and show events run so that geometry is final before anything is
        // measured.
        QCoreApplication::processEvents();
        window->grab(); // paints: eliding controls decide what they show
        // Example prefix: [dark] Form1 "title" (connected).
        FWhere = QStringLiteral("[%1] %2 \"%3\"%4")
                     .arg(FLook, window->objectName(), window->windowTitle(),
                          state.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(state));
        // A new table for each Check call, so mnemonics clash only within one window in one state.
        QHash<QChar, QString> mnemonics;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Skips widgets that belong to another window, hidden widgets such as the other tab
            // pages, and anything that is not a control.
            if (w->window() != window || !w->isVisible() || !IsControl(w))
                continue;
            CheckPlace(window, w);
            CheckText(w);
            CheckColours(w);
            CheckName(w);
            CheckMnemonic(w, mnemonics);
            if (auto* view = qobject_cast<QTreeView*>(w))
                CheckColumns(view);
        }
    }

private:
    void Fail(const QWidget* w, const QString& what)
    {
        ADD_FAILURE() << QStringLiteral("%1: %2 %3").arg(FWhere, Describe(w), what).toStdString();
    }

    // The parent is checked only when the control lies inside the window, so a control outside the
    // window is reported once, not twice.
    void CheckPlace(QWidget* window, QWidget* w)
    {
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!window->rect().contains(inWindow))
            Fail(w, QStringLiteral("lies at %1,%2 %3x%4, outside the window's %5x%6")
                        .arg(inWindow.x()).arg(inWindow.y()).arg(inWindow.width()).arg(inWindow.height())
                        .arg(window->width()).arg(window->height()));
        else if (QWidget* parent = w->parentWidget(); parent && !parent->rect().contains(w->geometry()))
            Fail(w, QStringLiteral("sticks out of its %1").arg(Describe(parent)));
    }

    void CheckWidth(const QWidget* w, int have, int need, const QString& text)
    {
        if (have < need)
            Fail(w, QStringLiteral("is %1 px wide; \"%2\" needs %3").arg(have).arg(text).arg(need));
    }

    // The branches are tried in order and the first type that matches decides the rule.
    void CheckText(QWidget* w)
    {
        if (auto* panel = qobject_cast<TStatusPanel*>(w)) {
            // The panel's text may be HTML, so its plain text is compared with what it shows.
            CheckElided(w, panel->ShownText(), QTextDocumentFragment::fromHtml(panel->text()).toPlainText());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty())
                return;
            // A wrapping label gets its width from the layout, so only its height is checked
            // against the height its text needs at that width.
            if (label->wordWrap()) {
                if (label->height() < label->heightForWidth(label->width()))
                    Fail(w, QStringLiteral("is %1 px high; its text needs %2").arg(label->height())
                                .arg(label->heightForWidth(label->width())));
                return;
            }
            const QSize need = label->minimumSizeHint();
            CheckWidth(w, label->width(), need.width(), label->text());
            if (label->height() < need.height())
                Fail(w, QStringLiteral("is %1 px high; its text needs %2").arg(label->height()).arg(need.height()));
        } else if (auto* elided = qobject_cast<TElidedButton*>(w)) {
            CheckElided(w, elided->ShownText(), CaptionShown(elided->text()));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            CheckWidth(w, button->width(), PushButtonTextNeed(button), button->text());
        } else if (auto* check = qobject_cast<QAbstractButton*>(w)) {
            if (!check->text().isEmpty())
                CheckWidth(w, check->width(), check->minimumSizeHint().width(), check->text());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // A non-editable box must fit every item, since any item can become current. An
            // editable box is judged only by what it holds now.
            QStringList texts{combo->currentText()};
            if (!combo->isEditable())
                for (int i = 0; i < combo->count(); ++i)
                    texts << combo->itemText(i);
            for (const QString& text : texts)
                if (!text.isEmpty())
                    CheckWidth(w, ComboTextRoom(combo), combo->fontMetrics().horizontalAdvance(text), text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            const QString text = edit->displayText();
            if (!text.isEmpty())
                CheckWidth(w, LineEditRoom(edit), edit->fontMetrics().horizontalAdvance(text) + 1, text);
        }
    }

    // A text cut short says so: "..." where it is cut and the whole text as the hint.
    void CheckElided(const QWidget* w, const QString& shown, const QString& whole)
    {
        if (shown == whole)
            return;
        // What is shown must end in U+2026, and the part before it must begin the whole text.
        // Example: "Configure th…" of "Configure the access point" passes. Both conditions and the
        // hint are reported on their own.
        if (!shown.endsWith(QChar(0x2026)) || !whole.startsWith(shown.chopped(1)))
            Fail(w, QStringLiteral("shows \"%1\" of \"%2\" without marking the cut").arg(shown, whole));
        if (w->toolTip() != whole)
            Fail(w, QStringLiteral("is cut to \"%1\" but its hint does not give \"%2\"").arg(shown, whole));
    }

    void CheckColours(const QWidget* w)
    {
        // Disabled controls are not judged.
        if (!w->isEnabled())
            return;
        // Picks the colour pair the widget paints with: buttons and non-editable combo boxes use
        // ButtonText on Button, text fields use Text on Base, and the rest use their foreground on
        // the nearest painted background.
        QColor fg, bg;
        if (qobject_cast<const QPushButton*>(w)) {
            fg = w->palette().color(QPalette::ButtonText);
            bg = w->palette().color(QPalette::Button);
        } else if (qobject_cast<const QLineEdit*>(w)
                   || (qobject_cast<const QComboBox*>(w) && static_cast<const QComboBox*>(w)->isEditable())) {
            fg = w->palette().color(QPalette::Text);
            bg = w->palette().color(QPalette::Base);
        } else if (qobject_cast<const QComboBox*>(w)) {
            fg = w->palette().color(QPalette::ButtonText);
            bg = w->palette().color(QPalette::Button);
        } else if (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w)
                   || qobject_cast<const QGroupBox*>(w)) {
            // A label with no text draws nothing to read.
            if (auto* label = qobject_cast<const QLabel*>(w); label && label->text().isEmpty())
                return;
            fg = w->palette().color(w->foregroundRole());
            bg = BackgroundOf(w, w->backgroundRole());
        } else {
            return;
        }
        const double contrast = Contrast(fg, bg);
        // Example: #777777 on white gives about 4.48:1 and passes; #aaaaaa on white gives about
        // 2.32:1 and fails.
        if (contrast < ReadableContrast)
            Fail(w, QStringLiteral("draws %1 on %2, contrast %3:1").arg(fg.name(), bg.name()).arg(contrast, 0, 'f', 2));
    }

    // Every control a key can reach tells a screen reader what it is.
    void CheckName(QWidget* w)
    {
        // Only widgets that Tab can reach are checked; group boxes and tab widgets are left out.
        if (!(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QGroupBox*>(w) || qobject_cast<QTabWidget*>(w))
            return;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        // A name made only of spaces counts as no name.
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            Fail(w, QStringLiteral("has no accessible name"));
    }

    void CheckMnemonic(QWidget* w, QHash<QChar, QString>& taken)
    {
        // Only three kinds carry a mnemonic here: buttons, labels with a buddy, and checkable
        // group boxes. Other widgets leave text empty, so no key is found for them.
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
            text = label->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w); group && group->isCheckable())
            text = group->title();
        // Gives Alt plus a letter for text like "&Send", and an empty sequence when there is no
        // single &.
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (key.isEmpty())
            return;
        // Upper case, so that "&s" and "&S" clash. Example: "S&TOP" takes T.
        const QChar letter = QChar(key[0].key()).toUpper();
        if (taken.contains(letter))
            Fail(w, QStringLiteral("takes Alt+%1, which %2 has already").arg(letter).arg(taken.value(letter)));
        // Stored even after a clash, so the next report names the most recent holder of the
        // letter.
        taken.insert(letter, Describe(w));
    }

    // Each column of a list shows its rows and header whole, inside the visible part.
    void CheckColumns(QTreeView* view)
    {
        QHeaderView* header = view->header();
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            // The rows' need is the widest size hint the delegate gives across all rows, built the
            // way the view lays out its items. With no rows it stays 0.
            const int size = header->sectionSize(column);
            int rows = 0;
            QStyleOptionViewItem option;
            option.initFrom(view->viewport());
            option.widget = view;
            option.font = view->font();
            const int small = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
            option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(small, small);
            for (int row = 0; row < view->model()->rowCount(); ++row)
                rows = std::max(rows, view->itemDelegate()->sizeHint(option, view->model()->index(row, column)).width());
            const int title = header->sectionSizeHint(column);
            const QString name = view->model()->headerData(column, Qt::Horizontal).toString();
            if (size < rows)
                Fail(view, QStringLiteral("column \"%1\" is %2 px wide; its rows need %3").arg(name).arg(size).arg(rows));
            if (size < title)
                Fail(view, QStringLiteral("column \"%1\" is %2 px wide; its title needs %3").arg(name).arg(size).arg(title));
            // The viewport position already takes horizontal scrolling into account, so a column
            // that is partly scrolled out of view counts as beyond the visible part.
            const int right = header->sectionViewportPosition(column) + size;
            if (right > view->viewport()->width())
                Fail(view, QStringLiteral("column \"%1\" ends at %2 px, beyond the visible %3")
                               .arg(name).arg(right).arg(view->viewport()->width()));
        }
    }

    // Look name, fixed for one checker.
    QString FLook;
    // Failure prefix, rebuilt by each Check call.
    QString FWhere;
};

} // namespace

// Each parameter changes the application-wide style, palette and font for one test. TearDown puts
// back what SetUp saved, so the tests that follow keep their own look.
class AllWindowsLayout : public Form1Fixture, public ::testing::WithParamInterface<TLook> {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        // Saved before any change, so that TearDown can restore it.
        FSavedPalette = QApplication::palette();
        FSavedFont = QApplication::font();
        FSavedStyle = QApplication::style()->name();
        // Fusion makes sizes and colours independent of the platform's own style.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // The light look takes Fusion's standard palette, not the palette that was saved.
        QApplication::setPalette(GetParam().Dark ? DarkPalette() : QApplication::style()->standardPalette());
        // A point size of 0 keeps the saved font.
        if (GetParam().PointSize > 0) {
            QFont font = QApplication::font();
            font.setPointSize(GetParam().PointSize);
            QApplication::setFont(font);
        }
    }

    void TearDown() override
    {
        Form1Fixture::TearDown();
        // The style is restored by name, as a new instance.
        QApplication::setStyle(QStyleFactory::create(FSavedStyle));
        QApplication::setPalette(FSavedPalette);
        QApplication::setFont(FSavedFont);
    }

    // A profile whose captions run from a few letters to more than a button can hold.
    void UseLongCaptionProfile()
    {
        // Writes four button definitions of very different caption lengths, each line ending in
        // CRLF, into the fixture's temporary directory.
        const QString name = QStringLiteral("long_captions.txt");
        QFile file(FProfileDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("button1:AT\r\n"
                   "button2:Configure the access point for the workshop demo|AT+CWMODE=2|AT+CWSAP?\r\n"
                   "button3:myCFG_01|AT+CIPSTA?|AT+CWMODE|AT+CWAUTOCONN?\r\n"
                   "button4:AT+CWLAPOPT=1,23\r\n");
        file.close();
        // The path is given with a trailing slash.
        CustomProfilePath = FProfileDir.path() + QLatin1Char('/');
        CustomProfileName = name;
        // Reloads the buttons so their captions take the new profile.
        Form1->ReadCustomButtons();
    }

    // What the module's answers and a user's typing put into the main window's boxes.
    void FillMainWindow()
    {
        // Four scan answers arrive as if from the serial port, each ending in CRLF, and fill the
        // network list with names of varied length.
        for (const char* line : {"+CWLAP:(3,\"FRITZ!Box 7590 XY\",-48,11)", "+CWLAP:(4,\"Livebox-A1B2\",-67,6)",
                                 "+CWLAP:(0,\"Guest\",-80,1)", "+CWLAP:(5,\"eduroam\",-71,13)"})
            Form1->XwComPort1RxString(nullptr, QByteArray(line) + "\r\n");
        // The widest values each box can hold: a 15-character address, a five-digit port of 65535
        // and a full MAC address.
        const QString address = QStringLiteral("192.168.100.200");
        for (QLineEdit* edit : {Form1->edDestIP, Form1->edSTAip, Form1->edSTAgw, Form1->edAPip, Form1->edAPgw,
                                Form1->edAPDHCPFrom, Form1->edAPDHCPTo})
            edit->setText(address);
        for (QLineEdit* edit : {Form1->edSTAmask, Form1->edAPmask})
            edit->setText(QStringLiteral("255.255.255.0"));
        for (QLineEdit* edit : {Form1->edSTAmac, Form1->edAPmac})
            edit->setText(QStringLiteral("a4:cf:12:d8:5e:0b"));
        for (QLineEdit* edit : {Form1->edDestPort, Form1->edLocalPort, Form1->edServerPort})
            edit->setText(QStringLiteral("65535"));
        Form1->edAPleaseTime->setText(QStringLiteral("2880"));
        Form1->edSSID->setText(QStringLiteral("FRITZ!Box 7590 XY"));
        Form1->edAPssid->setText(QStringLiteral("ESP_A1B2C3"));
        Form1->edAPpass->setText(QStringLiteral("secret-1234"));
        Form1->edAPmaxConn->setText(QStringLiteral("4"));
        Form1->edDataLength->setText(QStringLiteral("1024"));
        UseLongCaptionProfile();
        // The version text after a check that could not reach the server.
        UpdateStatusShown = false;
        NewVersionText.clear();
        Form1->ShowUpdateStatus();
    }

    void FillTerminals()
    {
        // Long values for the terminals: a two-digit USB port, a seven-digit speed and the UDP
        // window's longest adapter text.
        RS232Window->cbComPort->setEditText(QStringLiteral("/dev/ttyUSB10"));
        RS232Window->ComboBox1->setEditText(QStringLiteral("1500000"));
        UdpWindow->ComboBox1->addItem(QStringLiteral("No network adapter on the local computer."));
        UdpWindow->ComboBox1->setEditText(QStringLiteral("No network adapter on the local computer."));
        UdpWindow->edLocalRxPort->setText(QStringLiteral("65535"));
        UdpWindow->edOwnerLERx->setText(QStringLiteral("#END#"));
        UdpTerminalFrame->edRemoteIP->setText(QStringLiteral("192.168.100.200"));
        UdpTerminalFrame->edRemotePort->setText(QStringLiteral("48899"));
    }

    QTemporaryDir FProfileDir;

private:
    QPalette FSavedPalette;
    QFont FSavedFont;
    QString FSavedStyle;
};

TEST_P(AllWindowsLayout, EveryWindowShowsItsTextsWhole)
{
    // The windows are filled first, so every check below sees the long texts.
    ShowForm1();
    FillMainWindow();
    FillTerminals();
    TLayoutChecker checker(QString::fromLatin1(GetParam().Name));

    // Each tab page of the main window is checked as its own state.
    for (int page = 0; page < Form1->PC->count(); ++page) {
        Form1->PC->setCurrentIndex(page);
        checker.Check(Form1, Form1->PC->tabText(page));
    }

    RS232Window->show();
    checker.Check(RS232Window, QStringLiteral("disconnected"));
    // The connected state is checked, then the window is set back to disconnected.
    RS232Window->ShowConnectionState(true);
    checker.Check(RS232Window, QStringLiteral("connected"));
    RS232Window->ShowConnectionState(false);

    UdpWindow->show();
    checker.Check(UdpWindow, QStringLiteral("receive line ends"));
    UdpWindow->rbLETX->setChecked(true);
    // Sets the caption a running server shows, without starting a server.
    UdpWindow->btnSrvStart->setText(QStringLiteral("S&TOP"));
    checker.Check(UdpWindow, QStringLiteral("send line ends, server running"));

    frmComPortSettings->show();
    checker.Check(frmComPortSettings, {});
    frmComPortSettings->hide();

    Form1->Label42Click(); // EDIT: the editor with the profile
    checker.Check(frmEditCustomButtons, {});

    frmATcommandsScript->show();
    checker.Check(frmATcommandsScript, {});

    frmWiFiList->show();
    checker.Check(frmWiFiList, QStringLiteral("searching"));
    // A failed search with code -200 puts the list window into its error state.
    Form1->XwBootload1Status(nullptr, QStringLiteral("time-out"), -200);
    checker.Check(frmWiFiList, QStringLiteral("error"));
    QList<TWIFIitem> modules;
    modules.append({QStringLiteral("192.168.100.200"), QStringLiteral("48899"), QStringLiteral("UDP"),
                    QStringLiteral("srv"), QStringLiteral("1500000"), QStringLiteral("ESP_Workshop_Kitchen"), true});
    modules.append({QStringLiteral("10.0.0.7"), QStringLiteral("8899"), QStringLiteral("UDP"), QStringLiteral("srv"),
                    QStringLiteral("115200"), QStringLiteral("HF-LPB100"), false});
    // Two modules, one with a long name, fill the list state.
    Form1->XwBootload1GetWiFiList(nullptr, modules, int(modules.size()));
    checker.Check(frmWiFiList, QStringLiteral("list"));

    frm_reklama->show();
    checker.Check(frm_reklama, {});

    ShowUartSendFileWindow();
    checker.Check(UartSendFileWindow(), {});
    ShowUdpSendFileWindow();
    checker.Check(UdpSendFileWindow(), {});
    // Closed so they do not stay open for later tests.
    UartSendFileWindow()->close();
    UdpSendFileWindow()->close();

    // A local window of the TCP companion, destroyed when the test ends.
    TfrmTcpTerminal companion;
    companion.cbServerIP->setEditText(QStringLiteral("255.255.255.255"));
    companion.edServerPort->setText(QStringLiteral("65535"));
    companion.edHost->setText(QStringLiteral("192.168.100.200"));
    companion.edClientPort->setText(QStringLiteral("65535"));
    companion.lbUpdate->setText(QStringLiteral("It's current ver. of XwTerminalTCP 2.0.51 (web check error)"));
    companion.show();
    checker.Check(&companion, QStringLiteral("stopped"));
    companion.btnListen->setText(QStringLiteral("Stop"));
    checker.Check(&companion, QStringLiteral("listening"));
}

using AllWindowsBoxes = Form1Fixture;

// Every editable box of every window holds what is typed as it stands: none completes it
// from its list.
TEST_F(AllWindowsBoxes, NoEditableBoxCompletesWhatIsTyped)
{
    // Runs with the application's default look only.
    ShowForm1();
    ShowUartSendFileWindow();
    ShowUdpSendFileWindow();
    TfrmTcpTerminal companion;
    QStringList editable;
    // Goes over every widget of the application, including the send-file windows and the
    // companion.
    for (QWidget* widget : QApplication::allWidgets()) {
        const auto* box = qobject_cast<QComboBox*>(widget);
        if (!box || !box->isEditable())
            continue;
        const QString where = QString::fromLatin1(box->window()->metaObject()->className());
        editable << where;
        EXPECT_EQ(box->completer(), nullptr) << where.toStdString();
    }
    // Both command lines, the port and speed boxes, the UDP address and the companion's address.
    EXPECT_GE(editable.size(), 6) << editable.join(QLatin1Char(' ')).toStdString();
}

// Test names become, for example, light_11_pt, since the spaces are replaced by underscores.
INSTANTIATE_TEST_SUITE_P(Looks, AllWindowsLayout,
                         ::testing::Values(TLook{"light", false, 0}, TLook{"dark", true, 0},
                                           TLook{"light 11 pt", false, 11}, TLook{"dark 11 pt", true, 11}),
                         [](const ::testing::TestParamInfo<TLook>& info) {
                             QString name = QString::fromLatin1(info.param.Name);
                             name.replace(QLatin1Char(' '), QLatin1Char('_'));
                             return name.toStdString();
                         });
