// XwTerminalTCP: the TCP terminal that Orvik ESP Terminal carries and starts.
#include "UpdateWizard.h"
#include "frmTcpTerminalU.h"
#include "frm_reklamaU.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("XwTerminalTCP"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvik/orvik-esp-terminal.png")));
    int rc = 0;
    {
        TfrmTcpTerminal window;
        frm_reklama = new Tfrm_reklama;
        frm_reklama->setAttribute(Qt::WA_QuitOnClose, false);
        window.show();
        rc = app.exec();
        delete frm_reklama;
        frm_reklama = nullptr;
    }
    // After an update the new program starts once this one has stored its settings.
    StartPendingRestart();
    return rc;
}
