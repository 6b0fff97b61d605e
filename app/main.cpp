#include "PortReleaseServer.h"
#include "Unit1.h"
#include "frmATcommandsScriptU.h"
#include "frmComPortSettingsU.h"
#include "frmEditCustomButtonsU.h"
#include "frmWiFiListU.h"
#include "frm_reklamaU.h"

#include <QApplication>
#include <QProxyStyle>

#include <cstdio>

namespace {
// Hints show after 200 ms.
class THintStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 200;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A tool window created at start; the program ends with the main window, not with it.
template <typename TWindow>
TWindow* CreateToolWindow()
{
    auto* window = new TWindow;
    window->setAttribute(Qt::WA_QuitOnClose, false);
    return window;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvikEspTerminal"));
    QApplication::setStyle(new THintStyle);

    new TForm1;
    frmComPortSettings = CreateToolWindow<TfrmComPortSettings>();
    frm_reklama = CreateToolWindow<Tfrm_reklama>();
    frmEditCustomButtons = CreateToolWindow<TfrmEditCustomButtons>();
    frmWiFiList = CreateToolWindow<TfrmWiFiList>();
    frmATcommandsScript = CreateToolWindow<TfrmATcommandsScript>();

    TPortReleaseServer portRelease(Form1->Handle());
    if (!portRelease.Listen())
        std::fprintf(stderr, "OrvikEspTerminal: %s\n", qPrintable(portRelease.ErrorString()));

    Form1->show();
    const int rc = app.exec();

    // The terminal windows free themselves when the main window closes them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete frmATcommandsScript;
    delete frmWiFiList;
    delete frmEditCustomButtons;
    delete frm_reklama;
    delete frmComPortSettings;
    delete Form1;
    return rc;
}
