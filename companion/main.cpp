// XwTerminalTCP: the TCP terminal that Orvik ESP Terminal carries and starts.
#include "frmTcpTerminalU.h"
#include "frm_reklamaU.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("XwTerminalTCP"));
    TfrmTcpTerminal window;
    frm_reklama = new Tfrm_reklama;
    frm_reklama->setAttribute(Qt::WA_QuitOnClose, false);
    window.show();
    const int rc = app.exec();
    delete frm_reklama;
    frm_reklama = nullptr;
    return rc;
}
