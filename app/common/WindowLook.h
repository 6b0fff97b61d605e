#pragma once

#include <QPalette>
#include <QPushButton>

#include <functional>

class QComboBox;
class QFontMetrics;

// The text as it fits into width: whole, or cut at the end with "...".
QString ElideToWidth(const QFontMetrics& metrics, const QString& text, int width);

// A caption shown as text: "&" marks a mnemonic, "&&" shows one "&".
QString CaptionShown(const QString& caption);

// A caption that shows every "&" of a user's text instead of taking it for a mnemonic.
QString CaptionOfText(const QString& text);

// A push button that may be narrower than its caption: the caption is then cut with "..."
// and given whole as the button's hint, so no text is cut at both ends without a sign.
class TElidedButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    QSize minimumSizeHint() const override;
    // The caption as the button shows it now, mnemonics resolved.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int TextRoom() const;
    void UpdateHint();
};

// Colours that stay readable whatever the theme: a text colour for a fixed background, and
// the subdued colour of notes, halfway between the palette's text and window colours.
QColor ReadableTextOn(const QColor& background);
QColor NoteColor(const QPalette& palette);

// A control's own colour for role while it is enabled (the active and inactive groups); a
// disabled control keeps the desktop's colour there, so it looks disabled like any other.
void SetEnabledColor(QPalette& palette, QPalette::ColorRole role, const QColor& color);

// Return pressed where no control takes it (a line edit, a check box, the window itself)
// presses button, as the default button of a dialog; a focused push button takes Return itself.
void SetDefaultButton(QPushButton* button);

// The window may not be made smaller than its controls' texts need, nor than designMin;
// it starts at designSize or as large as its texts need. A fixed window keeps that size.
void FitWindowToText(QWidget* window, const QSize& designMin, const QSize& designSize, bool fixedSize = false);

// Grid lines around the cells of a list, drawn in the palette's mid colour over the normal
// item look, so a selected row keeps its highlight. Off draws the plain list again.
void SetGridLines(class QAbstractItemView* view, bool on);

// Makes the box editable without completion from its list: what the user types is what it
// holds, never a longer entry that merely starts alike. Return or Enter in the box runs
// onReturn, once a key, and nothing else.
void SetEditableAsTyped(QComboBox* box, std::function<void()> onReturn = {});

// A line edit or combo box never gets narrower than sample needs, in the control's font.
void KeepRoomFor(QWidget* control, const QString& sample);

// An icon-only control is named by its hint, so a screen reader can say what it does.
void NameFromHint(QWidget* control);

// Widest texts the address and port boxes hold.
inline const QString WidestAddress = QStringLiteral("255.255.255.255");
inline const QString WidestPort = QStringLiteral("65535");
