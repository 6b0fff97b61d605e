#pragma once

// Typing as a keyboard does, whatever the character: one key press per character carrying
// it as the key's text (QTest::keyClicks passes Latin-1 only).

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

inline void TypeText(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
    }
}

// Types over a command line as a user does (the last command stays selected) and presses Return.
inline void TypeCommand(QComboBox* box, const QString& text)
{
    QLineEdit* line = box->lineEdit();
    line->setFocus();
    line->selectAll();
    TypeText(line, text);
    QTest::keyClick(line, Qt::Key_Return);
}
