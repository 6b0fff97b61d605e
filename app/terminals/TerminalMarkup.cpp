#include "TerminalMarkup.h"

#include "AtText.h"
#include "TUDPBlockSocket.h" // Fetch
#include "WindowLook.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace {

const QString kColorCode = QStringLiteral("(27)[0;");
const QString kColorReset = QStringLiteral("(27)[0m");
const QString kClearView = QStringLiteral("(27)[2J");
const QString kLastLine = QStringLiteral("[9;LL]");
const QString kCrMark = QStringLiteral("<CR>");
const QString kLfMark = QStringLiteral("<LF>");
const QString kByteMark = QStringLiteral("[0x");
const QString kCharMark = QStringLiteral("[@");
const QString kSenderMark = QStringLiteral("@IP@");
const QString kSenderEnd = QStringLiteral("|end|");

// Block state of a block a long line went on in: it belongs to the line before it.
constexpr int kContinuedLine = 1;

// True when text begins with a line break of its own.
bool StartsLine(const QString& text)
{
    const QChar first = text.at(0);
    return first == QLatin1Char('\n') || first == QLatin1Char('\r') || first == QChar::ParagraphSeparator;
}

QString HexDigits(int value, int width)
{
    return QString::number(uint(value), 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

// Fetch at a place already found: the text in front and the rest after the delimiter, both
// trimmed of spaces.
QString CutAt(QString& s, qsizetype at, qsizetype length)
{
    const QString head = TrimSpaces(s.left(at));
    s = TrimSpaces(s.mid(at + length));
    return head;
}

// The number of a byte or character marker, from just after "[0x" or "[@" up to "]" or the
// end: a decimal integer, spaces around it allowed. Anything else, a line end too, is not.
bool ReadMarkerNumber(QStringView rest, int& value)
{
    qsizetype end = 0;
    for (; end < rest.size() && rest[end] != QLatin1Char(']'); ++end) {
        const QChar c = rest[end];
        if (!c.isDigit() && c != QLatin1Char(' ') && c != QLatin1Char('+') && c != QLatin1Char('-'))
            return false;
    }
    bool ok = false;
    value = rest.first(end).toInt(&ok, 10);
    return ok;
}

} // namespace

TTerminalTheme TTerminalTheme::Light()
{
    return {QColor(255, 255, 255), QColor(78, 78, 78),   QColor(255, 0, 0),  QColor(255, 0, 255),
            QColor(255, 128, 64),  QColor(0, 128, 0),    QColor(0, 128, 255), QColor(0, 0, 255),
            QColor(81, 128, 206),  QColor(0, 0, 255)};
}

TTerminalTheme TTerminalTheme::Dark()
{
    return {QColor(0, 0, 0),       QColor(235, 235, 235), QColor(255, 0, 0),   QColor(255, 0, 255),
            QColor(0, 128, 0),     QColor(0, 255, 0),     QColor(0, 128, 255), QColor(0, 255, 255),
            QColor(121, 162, 255), QColor(255, 255, 0)};
}

QColor ColorCodeColor(const QString& code)
{
    static const QHash<QString, QColor> colors = {
        {QStringLiteral("31"), QColor(255, 0, 0)},     {QStringLiteral("32"), QColor(0, 255, 0)},
        {QStringLiteral("33"), QColor(255, 255, 0)},   {QStringLiteral("34"), QColor(0, 0, 255)},
        {QStringLiteral("35"), QColor(255, 0, 255)},   {QStringLiteral("36"), QColor(0, 255, 255)},
        {QStringLiteral("37"), QColor(0, 128, 0)},     {QStringLiteral("38"), QColor(255, 128, 128)},
        {QStringLiteral("39"), QColor(36, 146, 255)},  {QStringLiteral("40"), QColor(255, 128, 0)},
        {QStringLiteral("41"), QColor(128, 128, 128)},
    };
    return colors.value(code, QColor(255, 255, 255));
}

int SmallFontSize(int size)
{
    return size == 10 ? 8 : size - 4;
}

QString FilterControlChars(const QString& text, bool showCrLf)
{
    QString copy;
    copy.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code >= 32)
            copy += c;
        else if (code == '\r')
            copy += showCrLf ? kCrMark : QString(c);
        else if (code == '\n')
            copy += showCrLf ? kLfMark : QString(c);
        else if (code == '\t')
            copy += showCrLf ? QStringLiteral("<TAB>") : QString(c);
    }
    return copy;
}

QStringList SplitAtColorCodes(const QString& text)
{
    QStringList pieces;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype next = text.indexOf(kColorCode, start + 1);
        if (next < 0)
            next = text.size();
        pieces << text.mid(start, next - start);
        start = next;
    }
    return pieces;
}

TTerminalMarkup::TTerminalMarkup(QPlainTextEdit* view) : FView(view), FEdit(view->document())
{
}

void TTerminalMarkup::BeginEdit()
{
    FEdit = QTextCursor(FView->document());
    FEdit.beginEditBlock();
}

void TTerminalMarkup::EndEdit()
{
    FEdit.endEditBlock();
}

void TTerminalMarkup::Write(const QString& text, const QColor& color, TFontStyles style, int size)
{
    if (size > 0)
        FSize = size;
    if (text.isEmpty())
        return;
    QTextCharFormat format;
    format.setForeground(color);
    format.setFontWeight((style & fsBold) ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style & fsItalic);
    format.setFontUnderline(style & fsUnderline);
    format.setFontStrikeOut(style & fsStrikeOut);
    format.setFontPointSize(FSize);
    QTextDocument* document = FView->document();
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    if (end.block().length() > TerminalLongLine && !StartsLine(text)) {
        end.insertBlock(end.blockFormat(), format);
        end.block().setUserState(kContinuedLine);
    }
    end.insertText(text, format);
    FEndMark = document->characterCount();
}

void TTerminalMarkup::SyncSizeWithEnd()
{
    // While only this markup wrote, the size it set last (a restored one too) stays in effect.
    if (FView->document()->characterCount() != FEndMark)
        TakeSizeFromEnd();
}

void TTerminalMarkup::TakeSizeFromEnd()
{
    QTextDocument* document = FView->document();
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    const qreal size = end.position() > 0 ? end.charFormat().fontPointSize() : 0;
    FSize = size > 0 ? qRound(size) : FView->font().pointSize();
    FEndMark = document->characterCount();
}

QStringList TerminalViewLines(const QTextDocument* document)
{
    QStringList lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.userState() == kContinuedLine && !lines.isEmpty())
            lines.last() += block.text();
        else
            lines << block.text();
    }
    return lines;
}

void TTerminalMarkup::AddLine(const QString& text, const QColor& color)
{
    SyncSizeWithEnd();
    const QTextBlock last = FView->document()->lastBlock();
    if (last.length() > 1)
        Write(QStringLiteral("\n") + text, color);
    else
        Write(text + QStringLiteral("\n"), color);
}

void TTerminalMarkup::Clear()
{
    // Through a cursor, not the view's clear(), which would reset the document under a
    // running edit.
    QTextCursor all(FView->document());
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    all.setBlockCharFormat(QTextCharFormat());
    all.setCharFormat(QTextCharFormat());
    all.block().setUserState(-1);
    TakeSizeFromEnd();
}

void TTerminalMarkup::RemoveLastLine()
{
    // A view that ends with a line break has an empty last block: the line is the one before.
    // A long line spans the blocks it went on in.
    QTextBlock last = FView->document()->lastBlock();
    QTextCursor cut(FView->document());
    QTextBlock first = last;
    int end = -1;
    if (last.length() > 1) {
        cut.movePosition(QTextCursor::End);
        end = cut.position();
    } else if (last.previous().isValid()) {
        first = last.previous();
        end = last.position();
    }
    while (end >= 0 && first.userState() == kContinuedLine && first.previous().isValid())
        first = first.previous();
    if (end >= 0) {
        cut.setPosition(first.position());
        cut.setPosition(end, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        // The block left at the end may be one a long line went on in: it starts a line now.
        cut.block().setUserState(-1);
    }
    TakeSizeFromEnd();
}

void TTerminalMarkup::ResetCaret()
{
    QTextCursor caret = FView->textCursor();
    if (caret.hasSelection())
        return; // the user's selection stays as it is
    if (!caret.atEnd()) {
        // Moving the caret scrolls it into view; scrolling belongs to the caller.
        QScrollBar* bar = FView->verticalScrollBar();
        const int kept = bar->value();
        caret.movePosition(QTextCursor::End);
        FView->setTextCursor(caret);
        bar->setValue(kept);
    }
    QTextCharFormat format;
    format.setForeground(Theme.ThemeText);
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    format.setFontStrikeOut(false);
    FView->mergeCurrentCharFormat(format);
}

void TTerminalMarkup::WriteLineEndLabel(bool lf)
{
    WriteLineEndLabel(lf, TermFontSize1);
}

void TTerminalMarkup::WriteLineEndLabel(bool lf, int labelSize)
{
    const int before = FSize;
    Write(lf ? QStringLiteral("LF") : QStringLiteral("CR"), lf ? Theme.ThemeLfLabel : Theme.ThemeCrLabel, 0,
          labelSize);
    SetSize(before);
    if (lf)
        Write(QStringLiteral("\n"), Theme.ThemeLfLabel);
}

void TTerminalMarkup::WriteByteMarker(int value)
{
    SetSize(TermFontSize1);
    WriteByteMarkerAtSize(value);
}

void TTerminalMarkup::WriteByteMarkerAtSize(int value)
{
    const int size = FSize;
    if (ShowNonAscii) {
        Write(QStringLiteral("("), Theme.ThemeByteParens);
        Write(HexDigits(value, 2), Theme.ThemeByteDigits, 0, SmallFontSize(size));
        Write(QStringLiteral(")"), Theme.ThemeByteParens, 0, size);
    } else {
        Write(QStringLiteral("."), Theme.ThemeByteDigits, 0, size + 4);
        SetSize(size);
    }
}

void TTerminalMarkup::WriteCharMarker(int value)
{
    const int size = FSize;
    if (ShowNonAscii) {
        Write(QStringLiteral("("), Theme.ThemeCharParens);
        Write(HexDigits(value, value > 255 ? 4 : 2), Theme.ThemeCharDigits, 0, SmallFontSize(size));
        Write(QStringLiteral(")"), Theme.ThemeCharParens, 0, size);
    } else {
        Write(QString(QChar(char16_t(value))), Theme.ThemeText, 0, BoxFontSize);
        SetSize(size);
    }
}

TTerminalMarkup::TMarkerAt TTerminalMarkup::FirstMarker(const QString& s)
{
    TMarkerAt first;
    for (const QString* candidate : {&kCrMark, &kLfMark, &kByteMark, &kCharMark}) {
        const bool numbered = candidate == &kByteMark || candidate == &kCharMark;
        for (qsizetype at = s.indexOf(*candidate); at >= 0 && (!first.Marker || at < first.At);
             at = s.indexOf(*candidate, at + 1)) {
            int value = 0;
            if (!numbered || ReadMarkerNumber(QStringView(s).sliced(at + candidate->size()), value)) {
                first = {candidate, at, value};
                break;
            }
        }
    }
    return first;
}

bool TTerminalMarkup::HandleNextMarker(QString& s, bool relativeSizes)
{
    const TMarkerAt found = FirstMarker(s);
    if (!found.Marker)
        return false;

    Write(CutAt(s, found.At, found.Marker->size()), PlainColor());
    if (found.Marker == &kCrMark || found.Marker == &kLfMark) {
        const bool lf = found.Marker == &kLfMark;
        if (!relativeSizes)
            WriteLineEndLabel(lf);
        else
            WriteLineEndLabel(lf, lf ? (FSize > 10 ? FSize - 4 : FSize - 2) : SmallFontSize(FSize));
        return true;
    }
    Fetch(s, QStringLiteral("]")); // the number, read already
    if (found.Marker == &kCharMark)
        WriteCharMarker(found.Value);
    else if (relativeSizes)
        WriteByteMarkerAtSize(found.Value);
    else
        WriteByteMarker(found.Value);
    return true;
}

void TTerminalMarkup::RenderMarkedText(QString s)
{
    SyncSizeWithEnd();
    if (s.size() > 3 && s.startsWith(QLatin1Char('+')) && s.at(1) != QLatin1Char('+')) {
        const qsizetype colon = s.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            Write(s.left(colon + 1), Theme.ThemePrefix, fsBold);
            s.remove(0, colon + 1);
        }
    }
    while (!s.isEmpty()) {
        if (s.startsWith(kClearView)) {
            Clear();
            break;
        }
        if (s.startsWith(kLastLine)) {
            RemoveLastLine();
            s.remove(0, kLastLine.size());
            if (!TrimControlText(s).isEmpty())
                Write(s, QColor(0, 255, 255), 0, TermFontSize1);
            break;
        }
        if (s.startsWith(kColorCode)) {
            s.replace(kCrMark, QStringLiteral("\r")).replace(kLfMark, QStringLiteral("\n"));
            const QColor color = ColorCodeColor(s.mid(7, 2));
            s.remove(0, 10);
            const qsizetype reset = s.indexOf(kColorReset);
            QString after; // what follows the reset, back in the text colour
            if (!s.startsWith(QLatin1String("(27)")) && reset >= 0) {
                after = s.mid(reset + kColorReset.size());
                // Only spaces go: a line break the device put before the reset stays. A reset
                // followed by no more than the line end ends the line.
                s = TrimSpaces(s.left(reset));
                if (TrimControlText(after).isEmpty()) {
                    s += QStringLiteral("\r\n");
                    after.clear();
                }
            }
            Write(s, color, 0, TermFontSize1);
            Write(after, Theme.ThemeText);
            break;
        }
        if (!HandleNextMarker(s, false)) {
            Write(s, PlainColor(), 0, TermFontSize1);
            break;
        }
    }
    ResetCaret();
}

void TTerminalMarkup::WriteSender(QString sender)
{
    // The sender's colours are fixed: they must read on both themes.
    const QColor bracket(0x00, 0xFF, 0x00);
    const QColor address(0x00, 0x80, 0xFF);
    const QString ip = Fetch(sender, QStringLiteral(":"));
    Write(QStringLiteral("["), bracket);
    Write(ip, address);
    Write(QStringLiteral(":") + sender, address);
    Write(QStringLiteral("]"), bracket);
}

void TTerminalMarkup::RenderUdpText(QString s)
{
    SyncSizeWithEnd();
    if (s.contains(kSenderMark) && s.contains(kSenderEnd)) {
        Fetch(s, kSenderMark);
        WriteSender(Fetch(s, kSenderEnd));
    }
    if (s.size() > 3 && s.startsWith(QLatin1Char('+')) && s.at(1) != QLatin1Char('+') && s.contains(QLatin1Char(':')))
        Write(Fetch(s, QStringLiteral(":")) + QLatin1Char(':'), Theme.ThemePrefix, fsBold);
    while (!s.isEmpty()) {
        if (!HandleNextMarker(s, true)) {
            Write(s, PlainColor());
            break;
        }
    }
    ResetCaret();
}

void TTerminalMarkup::ResizeText(int fromNormal, int fromSmall, int toNormal)
{
    const int toSmall = SmallFontSize(toNormal);
    QTextDocument* document = FView->document();
    // Every stretch to resize is noted before any is changed: a change merges equal
    // neighbouring fragments, which would pull the walk's own fragments away under it.
    struct TResize {
        int Position;
        int Length;
        int Size;
    };
    std::vector<TResize> resizes;
    auto note = [&](const QTextCharFormat& format, int position, int length) {
        const int old = qRound(format.fontPointSize());
        const int resized = old == fromNormal ? toNormal : old == fromSmall ? toSmall : 0;
        if (resized != 0 && resized != old)
            resizes.push_back({position, length, resized});
    };
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The line break in front of a block carries a size too: after a break at the end,
        // it is the size in effect there.
        if (block.position() > 0)
            note(block.charFormat(), block.position() - 1, 1);
        for (auto it = block.begin(); !it.atEnd(); ++it)
            note(it.fragment().charFormat(), it.fragment().position(), it.fragment().length());
    }
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (const TResize& resize : resizes) {
        QTextCharFormat format;
        format.setFontPointSize(resize.Size);
        cursor.setPosition(resize.Position);
        cursor.setPosition(resize.Position + resize.Length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();
    QFont font = FView->font();
    font.setPointSize(toNormal);
    SetViewFont(font);
    TakeSizeFromEnd();
}

void TTerminalMarkup::SetFontFamily(const QString& family)
{
    QFont font = FView->font();
    font.setFamily(family);
    SetViewFont(font);
}

void TTerminalMarkup::SetViewFont(const QFont& font)
{
    FView->setFont(font);
    // The view counts its scroll range in lines and works out from their heights how many of
    // the last ones fit, but not again when lines grow or shrink in place: the range would stay
    // made for the old heights and stop short of the last lines, or go past them. Announcing
    // the document's size has the view measure them again.
    QAbstractTextDocumentLayout* layout = FView->document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
}

void TTerminalMarkup::ApplyTheme(const TTerminalTheme& theme, const QString& family, int size, QWidget* panel)
{
    Theme = theme;
    QFont font = FView->font();
    font.setFamily(family);
    font.setPointSize(size);
    SetViewFont(font);
    QPalette palette = FView->palette();
    palette.setColor(QPalette::Base, theme.ThemeBackground);
    palette.setColor(QPalette::Text, theme.ThemeText);
    FView->setPalette(palette);
    // The panel's labels and check boxes take the theme's text colour, to stay readable;
    // a disabled one ("Font:" until Change Font is ticked) keeps the desktop's disabled colour.
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Window, theme.ThemeBackground);
    SetEnabledColor(colours, QPalette::WindowText, theme.ThemeText);
    panel->setPalette(colours);
}
