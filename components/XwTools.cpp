#include "XwTools.h"

#include "Dialogs.h"
#include "EventWait.h"
#include "Version.h"
#include "XwFormSR.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

void SetRadioCheckedSilent(QAbstractButton* button, bool Checked)
{
    if (!button)
        return;
    const QSignalBlocker blocker(button);
    button->setChecked(Checked);
}

void DelayWithMessages(quint32 ms)
{
    // The wait length is read as a signed number, as the callers have always passed it.
    const qint64 total = static_cast<qint32>(ms);
    if (total <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QElapsedTimer timer;
    timer.start();
    for (qint64 left = total; left > 0; left = total - timer.elapsed())
        ProcessMessagesFor(int(left));
}

int ShowMsgBox(const QString& Text, const QString& Caption, int Flags)
{
    return MessageBox(QApplication::activeWindow(), Text, Caption, unsigned(Flags));
}

int ShowInfoBox(const QString& Text, const QString& Caption, int Flags)
{
    return ShowMsgBox(Text, Caption, Flags);
}

void SetChildControlsEnabled(QWidget* control, bool Enabled)
{
    if (!control)
        return;
    const bool isPanel = control->metaObject() == &QFrame::staticMetaObject;
    if (!isPanel && !qobject_cast<QGroupBox*>(control))
        return;
    for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(Enabled);
}

void ScrollRichEditToEnd(QAbstractScrollArea* edit)
{
    if (!edit)
        return;
    QScrollBar* bar = edit->verticalScrollBar();
    bar->setValue(bar->maximum());
}

QString GetVersionText()
{
    const TFileVersion v = ProgramFileVersion();
    return QStringLiteral("ver: %1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.Build);
}

void SetStayOnTop(QWidget* window, bool OnTop, bool Activate)
{
    if (!window)
        return;
    const bool wasVisible = window->isVisible();
    const bool wasNoActivate = window->testAttribute(Qt::WA_ShowWithoutActivating);
    const bool placed = wasVisible || window->testAttribute(Qt::WA_Moved);
    const QRect client = window->geometry();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, OnTop);
    // The flag change makes a new native window placed by its frame, where the old frame was
    // as Qt last knew it; the new frame is not known yet. Placing the client area again keeps
    // the window where it was, also when Qt had not yet learnt the old frame and took the
    // client area for it, which would have moved the window down by its title bar.
    if (placed)
        window->setGeometry(client);
    if (!wasVisible)
        return;
    // Changing the flag hides the window; show it again in the same place.
    window->setAttribute(Qt::WA_ShowWithoutActivating, !Activate);
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, wasNoActivate);
    if (Activate)
        window->activateWindow();
}

// Only * and ? are wildcards in a file search; brackets are part of the name. Names match
// with their letter case, as the file system tells them apart.
static QRegularExpression FileNamePattern(const QString& fileName)
{
    QString rx;
    for (const QChar c : fileName)
        rx += c == u'*' ? QStringLiteral(".*") : c == u'?' ? QStringLiteral(".") : QRegularExpression::escape(QString(c));
    return QRegularExpression(QRegularExpression::anchoredPattern(rx));
}

qint64 GetFileSizeByName(const QString& name)
{
    const QFileInfo pattern(name);
    const QRegularExpression match = FileNamePattern(pattern.fileName());
    const QFileInfoList files = pattern.dir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& file : files)
        if (match.match(file.fileName()).hasMatch())
            return file.size() & 0xFFFFFFFFLL;
    return -1;
}

void EnsureFormOnScreen(QWidget* form)
{
    if (!form)
        return;
    const QRect frame = form->frameGeometry();
    const int cx = frame.left() + frame.width() / 2;
    const int cy = frame.top() + frame.height() / 2;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const bool lost = std::none_of(screens.begin(), screens.end(), [&](const QScreen* screen) {
        const QRect area = screen->availableGeometry();
        return cx >= area.left() && cx <= area.left() + area.width() && cy >= area.top() && cy <= area.top() + area.height();
    });
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (lost && primary) {
        const QRect full = primary->geometry();
        form->move(full.left() + (full.width() - frame.width()) / 2, full.top() + (full.height() - frame.height()) / 2);
    }
    TXwFormSR::FitToScreen(form); // nor partly off the screen
}

QString ExceptionText(const std::exception_ptr& error, const QString& unknownText)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return unknownText;
    }
}

QString FontFamilyOrFixed(const QString& family)
{
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return family;
    return QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(); // the family "monospace" resolves to
}

QStringList FontFamiliesOrFixed(const QStringList& families)
{
    QStringList available;
    for (const QString& family : families) {
        const QString used = FontFamilyOrFixed(family);
        if (!available.contains(used, Qt::CaseInsensitive))
            available.append(used);
    }
    return available;
}
