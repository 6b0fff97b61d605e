/*
 * Sets the application-wide name, desktop file name, window icon and style. The style wraps the
 * current one and changes a single hint: tooltips wake up after 200 ms, and every other hint comes
 * from the base style.
 */
#include "ProgramSetup.h"

#include <QApplication>
#include <QIcon>
#include <QProxyStyle>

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

void SetUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("OrvikEspTerminal"));
    QApplication::setDesktopFileName(QStringLiteral("orvik-esp-terminal"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvik/orvik-esp-terminal.png")));
    // QApplication takes ownership of the style object, so it is created with new and never
    // deleted here.
    QApplication::setStyle(new THintStyle);
}
