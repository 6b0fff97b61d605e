/*
 * Helpers that adjust the look, size and keyboard handling of Qt widgets. Most attach a small
 * QObject parented to the widget: an event filter for the default button, window sizing or Return
 * in a combo box, or an item delegate for grid lines. Each of these lives and dies with its widget
 * and needs no further calls after setup. TElidedButton combines the caption helpers. CaptionShown
 * resolves mnemonics, ElideToWidth cuts the text to the room the style leaves, and CaptionOfText
 * escapes the cut text back into a caption for painting.
 */
#include "WindowLook.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QStyleOption>
#include <QStylePainter>

QString ElideToWidth(const QFontMetrics& metrics, const QString& text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, width);
}

QString CaptionShown(const QString& caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // An '&' is skipped and the character after it is kept: "&&" gives one '&', "&Save" gives
        // "Save", and a lone '&' at the very end is dropped.
        if (caption.at(i) == QLatin1Char('&') && ++i == caption.size())
            break;
        shown += caption.at(i);
    }
    return shown;
}

QString CaptionOfText(const QString& text)
{
    // The inverse of CaptionShown: "A&B" becomes "A&&B", which CaptionShown turns back into "A&B".
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QSize TElidedButton::minimumSizeHint() const
{
    // Room for a letter and the "...".
    const QSize full = sizeHint();
    const int textWidth = fontMetrics().horizontalAdvance(CaptionShown(text()));
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("M\u2026"));
    // The full hint with the caption's width swapped for one letter and an ellipsis. qMin keeps
    // the result from exceeding the full hint when the caption is narrower than that, as a
    // one-letter caption is.
    return {qMin(full.width(), full.width() - textWidth + least), full.height()};
}

// The width the style gives the caption, less the button's margin.
int TElidedButton::TextRoom() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width()
               - style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
    // An icon takes its width plus a fixed gap from the caption's room.
    if (!icon().isNull())
        room -= iconSize().width() + 4;
    return room;
}

QString TElidedButton::ShownText() const
{
    return ElideToWidth(fontMetrics(), CaptionShown(text()), TextRoom());
}

void TElidedButton::UpdateHint()
{
    const QString whole = CaptionShown(text());
    // An empty hint while the caption fits and the whole caption once it is cut, so a tooltip
    // appears only for elided text.
    const QString hint = ShownText() == whole ? QString() : whole;
    if (toolTip() != hint)
        setToolTip(hint);
}

void TElidedButton::paintEvent(QPaintEvent*)
{
    // Also refreshed on paint because a new text or font repaints the button without resizing it.
    UpdateHint();
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString shown = ShownText();
    // The style gets a replaced text only when it is cut. The cut text is escaped because
    // option.text is read as a caption again; an uncut caption keeps its mnemonic underline.
    if (shown != CaptionShown(text()))
        option.text = CaptionOfText(shown);
    painter.drawControl(QStyle::CE_PushButton, option);
}

void TElidedButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    UpdateHint();
}

QColor ReadableTextOn(const QColor& background)
{
    // Lightness runs 0..1: white (1.0) gets black text, pure blue (0.5) gets white text.
    return background.lightnessF() > 0.55 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor NoteColor(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // Channel-wise mean with integer division, e.g. black text (0) on a window channel of 240
    // gives 120.
    return QColor((text.red() + window.red()) / 2, (text.green() + window.green()) / 2,
                  (text.blue() + window.blue()) / 2);
}

void SetEnabledColor(QPalette& palette, QPalette::ColorRole role, const QColor& color)
{
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
}

namespace {

class TDefaultButtonFilter : public QObject {
public:
    // Parented to the button, so the filter is deleted along with it.
    TDefaultButtonFilter(QPushButton* button) : QObject(button), FButton(button) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || watched != FButton->window())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out so keypad Enter counts; any other modifier, such as
        // Shift+Return, lets the key pass.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // The key reaches the window only when the focused control left it.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        // A focused push button in this window wins over the default one; otherwise FButton is
        // pressed.
        QPushButton* pressed = focused && focused->window() == FButton->window() ? focused : FButton;
        if (!pressed->isVisible() || !pressed->isEnabled())
            return false;
        // animateClick shows the press and then emits clicked; returning true ends the key's
        // handling here.
        pressed->animateClick();
        return true;
    }

private:
    QPushButton* FButton;
};

} // namespace

void SetDefaultButton(QPushButton* button)
{
    button->setDefault(true);
    // The filter goes on the window, where a Return no control handled arrives.
    button->window()->installEventFilter(new TDefaultButtonFilter(button));
}

namespace {

class TTextRoomKeeper : public QObject {
public:
    TTextRoomKeeper(QWidget* window, const QSize& designMin, bool fixedSize)
        : QObject(window), FWindow(window), FMin(designMin), FFixed(fixedSize)
    {
    }

    void Apply(bool grow)
    {
        QLayout* layout = FWindow->layout();
        const QSize need = layout ? layout->totalMinimumSize() : QSize();
        // Each dimension takes the larger of designMin and the layout's need: a designMin of
        // 300x200 and a need of 350x150 give 350x200.
        FWindow->setMinimumSize(FMin.expandedTo(need));
        if (FFixed)
            FWindow->setMaximumSize(FWindow->minimumSize());
        if (grow)
            FWindow->resize(FWindow->size().expandedTo(FWindow->minimumSize()));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The text needs can change when the window is shown or its font or style changes.
        // Returning false lets the window still handle each event itself.
        if (watched == FWindow
            && (event->type() == QEvent::Show || event->type() == QEvent::FontChange
                || event->type() == QEvent::StyleChange))
            Apply(true);
        return false;
    }

private:
    QWidget* FWindow;
    QSize FMin;
    bool FFixed;
};

} // namespace

void FitWindowToText(QWidget* window, const QSize& designMin, const QSize& designSize, bool fixedSize)
{
    auto* keeper = new TTextRoomKeeper(window, designMin, fixedSize);
    window->installEventFilter(keeper);
    // The design size comes first and Apply then grows it wherever the texts need more, so the
    // window starts at the larger of the two.
    window->resize(designSize);
    keeper->Apply(true);
}

namespace {

class TGridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The normal item look is drawn first and the lines go on top of it. Each cell adds only
        // its bottom and right edge; its neighbours above and to the left supply the other two.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

void SetGridLines(QAbstractItemView* view, bool on)
{
    view->setProperty("gridLines", on);
    QAbstractItemDelegate* old = view->itemDelegate();
    // Nothing is replaced when the wanted state is already in place, so repeated calls keep the
    // current delegate.
    if (on == (dynamic_cast<TGridLineDelegate*>(old) != nullptr))
        return;
    view->setItemDelegate(on ? static_cast<QAbstractItemDelegate*>(new TGridLineDelegate(view))
                             : new QStyledItemDelegate(view));
    // Only a delegate owned by the view is deleted, and deferred, since it may still be in use
    // during the current event.
    if (old && old->parent() == view)
        old->deleteLater();
    view->viewport()->update();
}

void KeepRoomFor(QWidget* control, const QString& sample)
{
    constexpr int EditHorizontalMargin = 2; // a line edit's own space at each side of its text
    const QFontMetrics metrics = control->fontMetrics();
    // The sample's advance plus the edit's margin at both sides and one pixel, e.g. a 100-pixel
    // sample gives 105.
    const QSize text(metrics.horizontalAdvance(sample) + 2 * EditHorizontalMargin + 1, metrics.height());
    int width = 0;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        // The style then adds frame and padding as for the control's own size; a frameless edit
        // gets a frame width of 0.
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QMargins margins = edit->textMargins();
        width = edit->style()
                    ->sizeFromContents(QStyle::CT_LineEdit, &option,
                                       text + QSize(margins.left() + margins.right(), 0), edit)
                    .width();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        width = combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, combo).width();
    }
    // Only ever raises the minimum. A control that is neither a line edit nor a combo box yields 0
    // and keeps its current minimum.
    control->setMinimumWidth(qMax(control->minimumWidth(), width));
}

namespace {

// A keyboard's key comes to the box, the focus widget, which hands it to its line edit; a
// Return given to the line edit itself comes up to the box after it. Taken at the box, each
// Return runs the box's action once, and the box never picks an entry by the typed text.
class TReturnInBox : public QObject {
public:
    TReturnInBox(QComboBox* box, std::function<void()> onReturn) : QObject(box), FOnReturn(std::move(onReturn)) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        if (FOnReturn)
            FOnReturn();
        // Consumed even without a callback, so Return never reaches the box's own handling.
        return true;
    }

private:
    std::function<void()> FOnReturn;
};

} // namespace

void SetEditableAsTyped(QComboBox* box, std::function<void()> onReturn)
{
    box->setEditable(true); // creates the line edit with Qt's inline completer
    box->setCompleter(nullptr);
    box->installEventFilter(new TReturnInBox(box, std::move(onReturn)));
}

void NameFromHint(QWidget* control)
{
    // The tooltip is copied at call time only; a later tooltip change does not rename the control.
    control->setAccessibleName(control->toolTip().trimmed());
}
