/*
 * Runs the window that lists Wi-Fi modules and makes one of them the UDP terminal's peer. A search
 * panel (message, busy bar, error label) and a five-column tree share one grid cell, so showing
 * the tree covers the search texts. AddModuleRow appends rows and keeps the columns and the window
 * wide enough for them. Each row keeps its mark picture's index in the first column's user data
 * next to the icon. An event filter on every child sends Escape to closing the window and a list
 * double-click to ListView1DblClick, which copies the chosen row into the UDP terminal frame and
 * Form1's bootloader component.
 */
#include "frmWiFiListU.h"

#include "Unit1.h"
#include "WindowLook.h"
#include "XwBootLoad.h"
#include "XwFormSR.h"
#include "frameUDPTerminalU.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmWiFiList* frmWiFiList = nullptr;

namespace {
const QColor WindowColor(0x00, 0x80, 0xFF);
const QColor SearchTextColor(0xFF, 0xFF, 0x00);
const QColor ErrorTextColor(0xFF, 0x80, 0xFF);
const QColor ErrorBackColor(0x00, 0x00, 0x80);
// The columns' widths as laid out; a column grows beyond them when its rows need it.
constexpr int DesignColumnWidths[] = {22, 120, 60, 154, 0};

// Columns of ListView1; the first one carries only the mark picture.
enum : int { colMark, colIP, colPort, colName, colBaud };

// Draws a 9-pixel circle centred in a transparent 16x16 pixmap (3.5 + 4.5 = 8); the half-pixel
// offset lays the 1-pixel outline on whole pixels, so antialiasing keeps it sharp.
QIcon MarkIcon(const QColor& fill)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    return QIcon(pixmap);
}

// Only the WindowText role changes; the widget keeps every other colour it already had.
void SetTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}
} // namespace

TfrmWiFiList::TfrmWiFiList(QWidget* parent)
    : TForm(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmWiFiList"));
    BeginLayout();
    // Hiding the window stores its position through XwFormSR1 (see FormHide).
    OnHide = [this](TObject* Sender) { FormHide(Sender); };
    CreateControls();
    // The window sees every key before its controls do.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    XwFormSR1 = new TXwFormSR(this);
    XwFormSR1->SetName(QStringLiteral("XwFormSR1"));
    EndLayout();
}

TfrmWiFiList::~TfrmWiFiList()
{
    RaiseDestroy();
}

void TfrmWiFiList::CreateControls()
{
    setWindowTitle(QStringLiteral("WIFI List"));
    // 450 is also the smallest width FitColumns sets when it later widens the window for wider
    // columns.
    setFixedWidth(450);
    setMinimumHeight(230);
    resize(450, 230);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, WindowColor);
    setPalette(palette);

    // Index 0 is light grey and index 1 is green; SetRowPicture looks them up by index, and an
    // index outside the list yields an empty icon, because QList::value returns a default value.
    ImageList1 = {MarkIcon(Qt::lightGray), MarkIcon(QColor(0x00, 0xC0, 0x00))};

    auto* searchPanel = new QWidget(this);
    Label1 = new QLabel(QStringLiteral("Searching for Wi-Fi networks \n      please, wait ..."), searchPanel);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    QFont large = Label1->font();
    large.setPointSize(16);
    Label1->setFont(large);
    SetTextColor(Label1, SearchTextColor);

    auto* busy = new QProgressBar(searchPanel);
    busy->setRange(0, 0); // no steps: it only shows that the search runs
    busy->setTextVisible(false);
    busy->hide();
    pbar = busy;

    lbErrorSearchWiFi = new QLabel(QStringLiteral("ERROR"), searchPanel);
    lbErrorSearchWiFi->setAlignment(Qt::AlignCenter);
    QFont bold = lbErrorSearchWiFi->font();
    bold.setBold(true);
    lbErrorSearchWiFi->setFont(bold);
    SetTextColor(lbErrorSearchWiFi, ErrorTextColor);
    // Pink on the window's blue is hard to read; a dark backing keeps the error legible.
    QPalette errorColours = lbErrorSearchWiFi->palette();
    errorColours.setColor(QPalette::Window, ErrorBackColor);
    lbErrorSearchWiFi->setPalette(errorColours);
    lbErrorSearchWiFi->setAutoFillBackground(true);
    lbErrorSearchWiFi->hide();

    // The stretches above and below centre the texts vertically in the panel.
    auto* column = new QVBoxLayout(searchPanel);
    column->addStretch();
    column->addWidget(Label1);
    column->addWidget(pbar);
    column->addWidget(lbErrorSearchWiFi);
    column->addStretch();

    ListView1 = new QTreeWidget(this);
    ListView1->setColumnCount(5);
    ListView1->setHeaderLabels({QString(), QStringLiteral("IP address"), QStringLiteral("Port"), QStringLiteral("Name"),
                                QStringLiteral("Baud")});
    // The Name and Baud headers are right-aligned to match the cells that AddModuleRow
    // right-aligns.
    ListView1->headerItem()->setTextAlignment(colName, Qt::AlignRight | Qt::AlignVCenter);
    ListView1->headerItem()->setTextAlignment(colBaud, Qt::AlignRight | Qt::AlignVCenter);
    // The loop stops before colBaud, so its 0 entry is never used; ResizeToContents sizes that
    // column instead.
    for (int column = colMark; column < colBaud; ++column)
        ListView1->setColumnWidth(column, DesignColumnWidths[column]);
    // Without this the Baud column would also fill any width left over; here it stays as wide as
    // its contents.
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionResizeMode(colBaud, QHeaderView::ResizeToContents);
    ListView1->setAccessibleName(QStringLiteral("Wi-Fi modules"));
    ListView1->header()->setSectionsClickable(false);
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetGridLines(ListView1, true);
    // The list stays hidden until DeselectAllIp shows it, so the search texts are visible until
    // then.
    ListView1->hide();

    // The list lies over the search texts and covers them while it is shown.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(searchPanel, 0, 0);
    // Both widgets sit in the same cell; the later one lies on top.
    grid->addWidget(ListView1, 0, 0);
}

void TfrmWiFiList::FormHide(TObject*)
{
    XwFormSR1->SavePos();
}

bool TfrmWiFiList::FormKeyDown(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    // The main window is activated first, so focus returns to it when this window closes.
    if (Form1)
        Form1->activateWindow();
    Close();
    // Only Escape is consumed; every other key goes on to normal handling.
    return true;
}

bool TfrmWiFiList::eventFilter(QObject* watched, QEvent* event)
{
    // Keys pressed in any child pass through FormKeyDown first, so Escape closes the window even
    // when the tree has focus.
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)))
        return true;
    // The list selects the row under the mouse first; the choice then takes that row.
    if (event->type() == QEvent::MouseButtonDblClick && watched == ListView1->viewport())
        QMetaObject::invokeMethod(this, &TfrmWiFiList::ListView1DblClick, Qt::QueuedConnection);
    // The double-click is not consumed, so the tree still handles it; the queued call runs after
    // the tree has selected the row.
    return TForm::eventFilter(watched, event);
}

void TfrmWiFiList::keyPressEvent(QKeyEvent* event)
{
    // Keys that reach the window itself get the same Escape handling as keys from its children.
    if (!FormKeyDown(event))
        TForm::keyPressEvent(event);
}

void TfrmWiFiList::AddModuleRow(const TWIFIitem& item, int picture)
{
    auto* row = new QTreeWidgetItem(ListView1);
    SetRowPicture(row, picture);
    row->setText(colIP, item.IP);
    row->setText(colPort, item.Port);
    row->setText(colName, item.Name);
    row->setText(colBaud, item.Baudrate);
    row->setTextAlignment(colName, Qt::AlignRight | Qt::AlignVCenter);
    row->setTextAlignment(colBaud, Qt::AlignRight | Qt::AlignVCenter);
    // Run after each added row, so the widths always fit the longest text seen so far.
    FitColumns();
}

void TfrmWiFiList::FitColumns()
{
    for (int column = colIP; column < colBaud; ++column) {
        ListView1->resizeColumnToContents(column);
        // A column never gets narrower than its laid-out width: if the IP text needs 95 pixels it
        // stays at 120, and if it needs 140 it becomes 140.
        ListView1->setColumnWidth(column, qMax(DesignColumnWidths[column], ListView1->columnWidth(column)));
    }
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListView1);
    // Example: columns of 22 + 140 + 60 + 154 + 50 = 426, plus two 1-pixel frames and a 16-pixel
    // scroll bar, give 444, so the window stays at 450.
    const int need = ListView1->header()->length() + 2 * ListView1->frameWidth() + scrollBar;
    setFixedWidth(qMax(450, need));
}

int TfrmWiFiList::RowPicture(const QTreeWidgetItem* row)
{
    // A row that was never given a picture reads 0 here, because an invalid QVariant converts to
    // 0, which is NotConnectedPicture.
    return row->data(colMark, Qt::UserRole).toInt();
}

void TfrmWiFiList::SetRowPicture(QTreeWidgetItem* row, int picture) const
{
    row->setIcon(colMark, ImageList1.value(picture));
    // The index is stored beside the icon, so RowPicture can read it without comparing icons.
    row->setData(colMark, Qt::UserRole, picture);
}

void TfrmWiFiList::DeselectAllIp()
{
    // Showing the list also covers the search texts.
    ListView1->show();
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        SetRowPicture(ListView1->topLevelItem(i), NotConnectedPicture);
}

void TfrmWiFiList::ZaznaczIP()
{
    if (!Form1)
        return;
    // Only the first row with this address is marked. Marks on other rows are not cleared here.
    const QString ip = Form1->XwBootload1->RemoteIP();
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ListView1->topLevelItem(i);
        if (row->text(colIP) == ip) {
            SetRowPicture(row, ConnectedPicture);
            return;
        }
    }
}

void TfrmWiFiList::Disconnect1Click()
{
    if (Form1)
        Form1->XwBootload1->SetWiFiActive(false);
    // The rows are unmarked even when Form1 is gone.
    DeselectAllIp();
}

void TfrmWiFiList::ListView1DblClick()
{
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    // The peer boxes live in the UDP frame; without it (program closing) there is no peer to set.
    if (selected.isEmpty() || !Form1 || !UdpTerminalFrame)
        return;
    // The list allows only single selection, so the first selected item is the only one.
    const QString ip = selected.first()->text(colIP);
    const QString port = selected.first()->text(colPort);
    const QString name = selected.first()->text(colName);
    TXwBootload* boot = Form1->XwBootload1;

    // The component is switched off and every mark is cleared before the address and port change;
    // it is switched back on only at the end, after both are set.
    DeselectAllIp();
    boot->SetWiFiActive(false);
    UdpTerminalFrame->edRemoteIP->setText(ip);
    // In AT command mode the frame keeps the modules' fixed command port.
    if (!UdpTerminalFrame->cbxAtcmd->isChecked())
        UdpTerminalFrame->edRemotePort->setText(port);
    UdpTerminalFrame->edRemoteIP->selectAll();
    // The hint reads " address - name ", with a space at each end.
    UdpTerminalFrame->SetRemoteIPHint(QStringLiteral(" ") + ip + QStringLiteral(" - ") + name + QStringLiteral(" "),
                                      true);
    UdpTerminalFrame->Memo1->appendPlainText(QStringLiteral("Selected IP: ") + ip);
    UdpTerminalFrame->Memo1->appendPlainText(QStringLiteral("Module name: ") + name);
    XwFormSR1->SaveRegINI(QStringLiteral("wifi_ip_port"), ip + QLatin1Char(':') + port);
    XwFormSR1->SaveRegINI(QStringLiteral("wifi_name"), UdpTerminalFrame->edRemoteIP->text());
    boot->SetRemoteIP(ip);
    boot->SetRemotePort(port);
    boot->SetWiFiActive(true);
}
