#include "PortReleaseServer.h"
#include "Unit1.h"
#include "UpdateWizard.h"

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
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvikEspTerminal"));
    QApplication::setStyle(new THintStyle);

    CreateProgramWindows();
    TPortReleaseServer portRelease(Form1->Handle());
    if (!portRelease.Listen())
        std::fprintf(stderr, "OrvikEspTerminal: %s\n", qPrintable(portRelease.ErrorString()));

    Form1->show();
    const int rc = app.exec();
    FreeProgramWindows();
    // After an update the new program starts only now: settings stored, port and socket free.
    portRelease.Close();
    StartPendingRestart();
    return rc;
}
