/*
 * Checks the typed SaveRegINI/ReadRegINI overloads of TXwFormSR against the program-wide settings
 * key. It covers which stored kinds each typed read accepts and when the default takes over for
 * missing, mismatched or unparsable values. It also checks that an empty name touches nothing, and
 * that every window's store shares one key named after the program file.
 */
#include "xwformsr_fixture.h"

#include <QFileInfo>
#include <functional>

namespace {

using TXwFormSRSettings = XwFormSRTest;

TEST_F(TXwFormSRSettings, TypedReadsAndWrites)
{
    struct TCase {
        const char* what;
        std::function<void(TXwFormSR&)> write;
        std::function<QVariant(TXwFormSR&)> read;
        QVariant expected;
    };
    // Writes a native integer directly through TRegistry, bypassing the store, to test how each
    // typed read treats a value it did not write.
    const auto dword = [](const char* name, qint32 value) {
        return [=](TXwFormSR&) {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(TRegistry::ApplicationKey(), true));
            ASSERT_TRUE(reg.WriteInteger(QLatin1String(name), value));
        };
    };
    // The Boolean read takes an integer, with any nonzero value as true, but not text; the text
    // read takes strings only. The integer read parses text but falls back to the default for a
    // stored Boolean, trailing letters, empty text or 2147483648, while -2147483648 still parses.
    const std::vector<TCase> cases = {
        {"Boolean true", [](auto& s) { EXPECT_TRUE(s.SaveRegINI("b1", true)); }, [](auto& s) { return s.ReadRegINI("b1", false); }, true},
        {"Boolean false", [](auto& s) { EXPECT_TRUE(s.SaveRegINI("b2", false)); }, [](auto& s) { return s.ReadRegINI("b2", true); }, false},
        {"any DWORD but 0 is true", dword("b3", 7), [](auto& s) { return s.ReadRegINI("b3", false); }, true},
        {"string as Boolean", [](auto& s) { s.SaveRegINI("b4", "1"); }, [](auto& s) { return s.ReadRegINI("b4", false); }, false},
        {"missing Boolean", [](auto&) {}, [](auto& s) { return s.ReadRegINI("b5", true); }, true},
        {"text", [](auto& s) { EXPECT_TRUE(s.SaveRegINI("s1", "COM3")); }, [](auto& s) { return s.ReadRegINI("s1", "x"); }, QStringLiteral("COM3")},
        {"empty text", [](auto& s) { s.SaveRegINI("s2", QString()); }, [](auto& s) { return s.ReadRegINI("s2", "x"); }, QString()},
        {"DWORD as text", dword("s3", 5), [](auto& s) { return s.ReadRegINI("s3", "x"); }, QStringLiteral("x")},
        {"integer", [](auto& s) { EXPECT_TRUE(s.SaveRegINI("i1", -42)); }, [](auto& s) { return s.ReadRegINI("i1", 0); }, -42},
        {"integer is stored as text", [](auto& s) { s.SaveRegINI("i2", 115200); }, [](auto& s) { return s.ReadRegINI("i2", "x"); }, QStringLiteral("115200")},
        {"DWORD as integer", dword("i3", 9), [](auto& s) { return s.ReadRegINI("i3", 3); }, 3},
        {"Boolean as integer", [](auto& s) { s.SaveRegINI("i4", true); }, [](auto& s) { return s.ReadRegINI("i4", 3); }, 3},
        {"text that is no number", [](auto& s) { s.SaveRegINI("i5", "12abc"); }, [](auto& s) { return s.ReadRegINI("i5", 3); }, 3},
        {"empty text as integer", [](auto& s) { s.SaveRegINI("i6", ""); }, [](auto& s) { return s.ReadRegINI("i6", 3); }, 3},
        {"beyond 32 bits", [](auto& s) { s.SaveRegINI("i7", "2147483648"); }, [](auto& s) { return s.ReadRegINI("i7", 3); }, 3},
        {"lowest 32-bit number", [](auto& s) { s.SaveRegINI("i8", "-2147483648"); }, [](auto& s) { return s.ReadRegINI("i8", 3); }, INT32_MIN},
    };
    // One window serves every case; each case uses its own name, so no value is seen by a later
    // case.
    TStoreForm form;
    for (const TCase& c : cases) {
        c.write(*form.Store);
        EXPECT_EQ(c.read(*form.Store), c.expected) << c.what;
    }
}

TEST_F(TXwFormSRSettings, AnEmptyKeyTouchesNothing)
{
    TStoreForm form;
    // With an empty name every save returns false and every read returns its default; the last
    // check shows that the store file was not even created.
    EXPECT_FALSE(form.Store->SaveRegINI(QString(), true));
    EXPECT_FALSE(form.Store->SaveRegINI(QString(), "text"));
    EXPECT_FALSE(form.Store->SaveRegINI(QString(), 5));
    EXPECT_TRUE(form.Store->ReadRegINI(QString(), true));
    EXPECT_EQ(form.Store->ReadRegINI(QString(), "d"), QStringLiteral("d"));
    EXPECT_EQ(form.Store->ReadRegINI(QString(), 5), 5);
    EXPECT_FALSE(QFileInfo::exists(TRegistry::StoreFileName()));
}

TEST_F(TXwFormSRSettings, AllWindowsShareTheProgramsKey)
{
    TStoreForm main(QStringLiteral("Form1"));
    TStoreForm other(QStringLiteral("frmRS232"));
    // A value saved through one window is read through another and sits directly in the program's
    // key, not under either window's key.
    ASSERT_TRUE(main.Store->SaveRegINI("sta_ssid", "home"));
    EXPECT_EQ(other.Store->ReadRegINI("sta_ssid", ""), QStringLiteral("home"));
    EXPECT_EQ(StoredText(QString(), QStringLiteral("sta_ssid")), QStringLiteral("home"));
    // Named after the program file (this test's), not after the name the program gives itself.
    EXPECT_EQ(main.Store->MainAppRegKey(), QStringLiteral("Software\\xwformsr_settings_test"));
}

} // namespace
