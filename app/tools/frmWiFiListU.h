#pragma once

#include "BootloadDefs.h"
#include "TForm.h"

#include <QIcon>
#include <QList>

class QKeyEvent;
class QLabel;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
class TXwFormSR;

// The Wi-Fi modules that the main window's bootloader component found on the local
// network; a double-click makes one the UDP terminal's peer. Closing only hides it.
class TfrmWiFiList : public TForm {
    Q_OBJECT
public:
    explicit TfrmWiFiList(QWidget* parent = nullptr);
    ~TfrmWiFiList() override;

    // Mark pictures of a row.
    enum : int { NotConnectedPicture = 0, ConnectedPicture = 1 };

    // Shows the list with every row unmarked.
    void DeselectAllIp();
    // Marks the first row whose address is the bootloader component's RemoteIP.
    void ZaznaczIP();
    // Drops the connected module and unmarks every row.
    void Disconnect1Click();
    // Makes the selected module the UDP terminal's peer and starts its check.
    void ListView1DblClick();

    // One module row: mark picture, then IP, port, name and baud rate.
    void AddModuleRow(const TWIFIitem& item, int picture);
    // A row's mark picture.
    static int RowPicture(const QTreeWidgetItem* row);
    void SetRowPicture(QTreeWidgetItem* row, int picture) const;

    QLabel* Label1 = nullptr;
    QWidget* pbar = nullptr; // busy indicator while searching
    QLabel* lbErrorSearchWiFi = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QList<QIcon> ImageList1; // NotConnectedPicture, ConnectedPicture
    TXwFormSR* XwFormSR1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    // Widens the columns to their rows, and the window with them when they need more than it has.
    void FitColumns();
    void FormHide(TObject* Sender);
    bool FormKeyDown(QKeyEvent* event);
};

extern TfrmWiFiList* frmWiFiList;
