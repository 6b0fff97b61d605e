/*
 * Supplies a window that carries a TXwFormSR settings store and a test base whose helpers read and
 * write that store's data directly through TRegistry, under the TTempConfigHome member set up for
 * each test. KeyOf maps a window name to its key below the program's key, or to the program's key
 * itself for an empty name, so tests can check exactly what the store wrote.
 */
#pragma once

#include "../platform/registry_fixture.h"
#include "TRegistry.h"
#include "XwFormSR.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <optional>

// A window that carries a settings store read from its layout, as every window does.
class TStoreForm : public TForm {
public:
    explicit TStoreForm(const QString& name = QStringLiteral("Form1"), QSize layoutSize = {300, 200})
    {
        setObjectName(name);
        // The store is created between BeginLayout and EndLayout, as if read from a layout; the
        // hooks test shows that a store made in code hooks nothing.
        BeginLayout();
        Store = new TXwFormSR(this);
        Store->SetName(QStringLiteral("XwFormSR1"));
        resize(layoutSize);
        EndLayout();
    }
    TXwFormSR* Store = nullptr;
};

class XwFormSRTest : public ::testing::Test {
protected:
    TTempConfigHome Home;

    static QString KeyOf(const QString& window)
    {
        // Example: "Form1" gives the application key, a backslash, then Form1.
        return window.isEmpty() ? TRegistry::ApplicationKey() : TRegistry::ApplicationKey() + u'\\' + window;
    }
    static void StoreText(const QString& window, const QString& name, const QString& text)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(KeyOf(window), true));
        ASSERT_TRUE(reg.WriteString(name, text));
    }
    static std::optional<QString> StoredText(const QString& window, const QString& name)
    {
        TRegistry reg;
        // An absent key yields nullopt without calling ReadString.
        return reg.OpenKeyReadOnly(KeyOf(window)) ? reg.ReadString(name) : std::nullopt;
    }
    static bool KeyExists(const QString& window) { return TRegistry().KeyExists(KeyOf(window)); }
    static QSize Screen() { return QGuiApplication::primaryScreen()->geometry().size(); }
};
