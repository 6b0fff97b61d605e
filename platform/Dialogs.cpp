#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

TDialogHooks& DialogHooks()
{
    static TDialogHooks hooks;
    return hooks;
}

namespace {

QMessageBox::Icon IconOf(unsigned flags)
{
    // Icon bits 4 to 7: MB_YESNO | MB_ICONQUESTION (0x24) masks to 0x20, Question; unknown values
    // give no icon.
    switch (flags & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

struct TButtonSpec {
    QMessageBox::StandardButton button;
    int result;
};

QList<TButtonSpec> ButtonsOf(unsigned flags)
{
    // The low four bits pick the button set: 0x24 masks to 4, Yes and No; an unknown value gives
    // OK alone.
    switch (flags & 0x0F) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
    }
}

} // namespace

int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags)
{
    if (DialogHooks().MessageBox)
        return DialogHooks().MessageBox(text, caption, flags);
    QMessageBox box(IconOf(flags), caption, text, QMessageBox::NoButton, parent);
    const auto buttons = ButtonsOf(flags);
    for (const auto& spec : buttons)
        box.addButton(spec.button);
    // MB_DEFBUTTON2 on a one-button set falls back to the first button, so the index stays in
    // range.
    const int defaultIndex = (flags & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[defaultIndex].button);
    // Topmost and system-modal both map to stay-on-top; MB_TASKMODAL changes nothing here.
    if (flags & (MB_TOPMOST | MB_SYSTEMMODAL))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec returns the StandardButton value of the clicked button, which is matched against the
    // specs.
    const int pressed = box.exec();
    for (const auto& spec : buttons)
        if (spec.button == pressed)
            return spec.result;
    // Closed with Escape or the title bar: Windows reports Cancel, or OK for a lone OK.
    return buttons.size() == 1 ? IDOK : IDCANCEL;
}

void ShowMessage(const QString& text)
{
    MessageBox(QApplication::activeWindow(), text, QApplication::applicationName(), MB_OK);
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    if (DialogHooks().InputQuery)
        return DialogHooks().InputQuery(caption, prompt, value);
    // The parent is the active window, which may be null.
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setCancelButtonText(QStringLiteral("Cancel"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // value is overwritten only on acceptance, so a cancel leaves the caller's text as it was.
    value = dialog.textValue();
    return true;
}

namespace {
QString RunFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                      const QString& defaultSuffix, bool save)
{
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // Empty when no file was selected.
    return dialog.selectedFiles().value(0);
}
} // namespace

QString OpenFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                       const QString& defaultSuffix)
{
    if (DialogHooks().FileDialog)
        return DialogHooks().FileDialog(caption, dir, filter, false);
    // Only a dialog instance takes a default suffix; without one the static helper is used.
    if (!defaultSuffix.isEmpty())
        return RunFileDialog(parent, caption, dir, filter, defaultSuffix, false);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString SaveFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                       const QString& defaultSuffix)
{
    if (DialogHooks().FileDialog)
        return DialogHooks().FileDialog(caption, dir, filter, true);
    if (!defaultSuffix.isEmpty())
        return RunFileDialog(parent, caption, dir, filter, defaultSuffix, true);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}
