#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextCursor>

class QFont;
class QWidget;

class QPlainTextEdit;
class QTextDocument;

// Font styles of a written text; combine with |.
enum TFontStyle : unsigned { fsBold = 1u << 0, fsItalic = 1u << 1, fsUnderline = 1u << 2, fsStrikeOut = 1u << 3 };
using TFontStyles = unsigned;

// The ten colours a terminal view takes from its theme.
struct TTerminalTheme {
    QColor ThemeBackground;
    QColor ThemeText;
    QColor ThemeCrLabel;
    QColor ThemeLfLabel;
    QColor ThemeByteParens;
    QColor ThemeByteDigits;
    QColor ThemeCharParens;
    QColor ThemeCharDigits;
    QColor ThemePrefix;
    QColor ThemeSent;

    static TTerminalTheme Light();
    static TTerminalTheme Dark();
    static TTerminalTheme ForDark(bool dark) { return dark ? Dark() : Light(); }
};

// Colour of the two-digit code of an "(27)[0;NNm" colour code; white for any unlisted code.
QColor ColorCodeColor(const QString& code);

// The small text size that goes with a normal size (byte and character digits).
int SmallFontSize(int size);

// Received text as the view shows it: CR, LF and TAB become "<CR>", "<LF>" and "<TAB>" when
// showCrLf is set and stay otherwise; every other character below 32 is dropped.
QString FilterControlChars(const QString& text, bool showCrLf);

// A block that begins with a colour code, cut into pieces that each begin with one.
QStringList SplitAtColorCodes(const QString& text);

// A line grows by one write after another; once it holds more than this many characters the
// next write goes on in a block of its own, so each write lays out a bounded piece of text
// instead of the whole session's line.
constexpr int TerminalLongLine = 1024;

// The lines of a terminal view; a long line that went on in further blocks is one line.
QStringList TerminalViewLines(const QTextDocument* document);

// Writes text with in-band markers at the end of a terminal view. The view's own font gives
// the family and the size of text written while the view is empty; every write names its
// colour and style and either names its size or takes the size in effect at the end.
class TTerminalMarkup {
public:
    explicit TTerminalMarkup(QPlainTextEdit* view);

    TTerminalTheme Theme = TTerminalTheme::Light();
    bool TxMode = false;          // the text is an echo of sent text
    bool ShowNonAscii = false;    // byte and character markers as hexadecimal codes
    int TermFontSize1 = 10;       // normal text size
    int TermFontSize2 = 8;        // small text size
    int BoxFontSize = 10;         // the size chosen for the whole view (character markers)

    // Groups the writes of one received block into one change of the document, so a long
    // line with many markers is laid out once instead of at every write.
    void BeginEdit();
    void EndEdit();

    // Renders one piece by the marker rules, then leaves the caret at the end in ThemeText.
    void RenderMarkedText(QString s);
    // Renders one received datagram the way the UDP view does: the sender of an
    // "@IP@address:port|end|" prefix in brackets, the answer prefix, then labels and markers
    // at the size in effect; screen-control and colour codes stay plain text.
    void RenderUdpText(QString s);

    // Inserts text at the end; size 0 keeps the size in effect at the end of the view.
    void Write(const QString& text, const QColor& color, TFontStyles style = 0, int size = 0);
    // The size later writes without a size of their own take.
    void SetSize(int size) { FSize = size; }
    int Size() const { return FSize; }

    // Appends one line, starting a new one first when the last line is not empty.
    void AddLine(const QString& text, const QColor& color);
    // Empties the view, text and formatting.
    void Clear();
    // Removes the view's last line that holds text (with its line break).
    void RemoveLastLine();
    // Caret at the end, regular, in ThemeText: typing continues in the theme's colour.
    void ResetCaret();

    // Labels, byte and character markers as they are drawn; usable on their own.
    void WriteLineEndLabel(bool lf);
    void WriteLineEndLabel(bool lf, int labelSize);
    void WriteByteMarker(int value);
    // A byte marker drawn relative to the size in effect.
    void WriteByteMarkerAtSize(int value);
    void WriteCharMarker(int value);

    QColor PlainColor() const { return TxMode ? Theme.ThemeSent : Theme.ThemeText; }

    // Text written at fromNormal takes toNormal, text at fromSmall the small size of toNormal;
    // other sizes stay. The view's own font takes toNormal.
    void ResizeText(int fromNormal, int fromSmall, int toNormal);
    // The view's font takes the family, for all text at once: written text names none.
    void SetFontFamily(const QString& family);
    // The theme's background and text colour on the view and on its panel, the view's font
    // family and size; text already shown keeps its colours.
    void ApplyTheme(const TTerminalTheme& theme, const QString& family, int size, QWidget* panel);

private:
    // A marker found in a text: where it begins and, for a byte or character marker, its number.
    struct TMarkerAt {
        const QString* Marker = nullptr;
        qsizetype At = -1;
        int Value = 0;
    };
    // Handles the first marker in s; false when none is left. relativeSizes draws labels and
    // byte markers relative to the size in effect, as the UDP view does.
    bool HandleNextMarker(QString& s, bool relativeSizes);
    // The first "<CR>", "<LF>", "[0x" or "[@" in s that is a marker; a "[0x" or "[@" without a
    // decimal number up to its "]" is plain text.
    static TMarkerAt FirstMarker(const QString& s);
    void WriteSender(QString sender);
    // The size of the view's last character becomes the size in effect, unless only this
    // markup wrote since it set that size.
    void SyncSizeWithEnd();
    void TakeSizeFromEnd();
    // Every change of the view's font goes through here: it changes the height of its lines.
    void SetViewFont(const QFont& font);

    QPlainTextEdit* FView;
    QTextCursor FEdit;
    int FSize = 10;
    int FEndMark = -1; // the document's length after this markup's last write
};
