// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateTime.h"
#include "MainWindow.h"
#include "ProtectionKeyStore.h"
#include "RegistryFileStore.h"
#include "RegistryText.h"
#include "SettingsLoadSave.h"
#include "SodiumProtector.h"
#include "TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Checks that the window's settings survive the trip between the settings file and the controls,
// in both directions. A test either writes values through RegistryFileStore and then opens a
// window on them, or fills in the controls, closes the window and parses the file it wrote. Text,
// Instant and Dword build the raw bytes that such a value has in the file, for writing as well as
// for comparing. The fixture's home folder ties it together: store, window and password protector
// work on the files there. A window has to be closed before the file is examined, because closing
// is what saves.
std::vector<std::uint8_t> Text(std::string_view text)
{
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    return data;
}
std::vector<std::uint8_t> Instant(double value)
{
    // A date is stored as the eight bytes of the double itself, in the machine's own byte order,
    // so it can be copied back with memcpy without any conversion.
    std::vector<std::uint8_t> data(8);
    std::memcpy(data.data(), &value, 8);
    return data;
}
std::vector<std::uint8_t> Dword(std::uint8_t value)
{
    // Four bytes with the lowest first: Dword(1) gives 1, 0, 0, 0. The parameter is a single byte,
    // which is enough for the flags used here.
    return {value, 0, 0, 0};
}

/// Answers every error box the window opens (the application's modal QMessageBox) with OK and
/// keeps its text; a box therefore never blocks a test.
class ErrorBoxAnswerer
{
public:
    // Polls every 20 milliseconds. A modal box runs an event loop of its own while its caller
    // waits, and the timer goes on ticking in that loop, which is how the box gets its answer. The
    // lambda keeps this object's address, so the object must stay where it was built.
    ErrorBoxAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The cast gives null when no modal widget is up or when it is of another class; such
            // a tick does nothing.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text().toStdString());
                box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->accept();
            }
        });
        m_timer.start(20);
    }

    // The texts in the order the boxes were answered. An empty list is the tests' proof that
    // loading or saving raised no error.
    std::vector<std::string> texts;

private:
    // Declared after the texts, so it is destroyed before them and no tick can reach a list that
    // is gone.
    QTimer m_timer;
};

class WindowSettingsTest : public ::testing::Test
{
protected:
    /// Starts the window as the program does: the settings load before it shows.
    std::unique_ptr<MainWindow> OpenWindow()
    {
        auto window = std::make_unique<MainWindow>(RegionalSettings::EnglishUnitedStates(), home.services());
        window->loadSettings();
        window->show();
        return window;
    }

    // Looks a control up by object name and class together: a child with the right name but
    // another class counts as missing, and the failure names it.
    template <class Widget> Widget* Find(MainWindow& window, const char* name)
    {
        auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }

    // Reads the file from disk again at each call, so the result is what was really saved and not
    // what a window or a store holds in memory.
    std::vector<StoredValue> StoredValues()
    {
        std::ifstream in(settingsFile, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return registry_text::Parse(text.str());
    }

    // Returns the first value of that name, or null if there is none. The pointer leads into the
    // caller's vector and is good only as long as that vector lives.
    const StoredValue* Stored(const std::vector<StoredValue>& values, std::string_view name)
    {
        for (const auto& value : values)
            if (value.name == name)
                return &value;
        return nullptr;
    }

    /// The password's protection with this home's key file, as the window's keeper has it.
    SodiumProtector Protector() const
    {
        // Each call builds a new protector. The key file is what it shares with the window, so a
        // password protected by one can be read by the other.
        return SodiumProtector(std::make_unique<ProtectionKeyStore>(home.keyFile(), false));
    }

    // Must stay ahead of settingsFile, whose initialiser asks it for the path; members are
    // initialised in the order of their declaration.
    test::TestHome home;
    fs::path settingsFile = home.settingsFile();
    ErrorBoxAnswerer errorBoxes;
};

TEST_F(WindowSettingsTest, StartingWithAStoredFileFillsEveryField)
{
    RegistryFileStore store(settingsFile);
    {
        // The inner block ends the key's life before the window opens the same file.
        auto key = store.OpenOrCreate();
        ASSERT_TRUE(key);
        const auto password = Protector().Protect("s3cret pw");
        const std::vector<StoredValue> values = {
            {"AuthorID", ValueType::String, Text("12345")},
            {"LastEvent", ValueType::Binary, Instant(EncodeDate(2006, 3, 14) + EncodeTime(9, 5, 31, 750))},
            {"LastUpload", ValueType::Binary, Instant(EncodeDate(2024, 5, 6) + EncodeTime(17, 8, 9, 10))},
            {"EmailServer", ValueType::String, Text("smtp.example.org:2525")},
            {"User", ValueType::String, Text("mailer")},
            {"Password", ValueType::Binary, password},
            {"EmailTo", ValueType::String, Text("reports@dshield.example")},
            {"EmailFrom", ValueType::String, Text("me@example.org")},
            {"cc", ValueType::Dword, Dword(1)},
            {"NETBIOS-NS", ValueType::Dword, Dword(0)},
        };
        for (const auto& value : values)
            ASSERT_NO_THROW(key->Write(value.name, value.type, value.data));
        ASSERT_NO_THROW(key->Close());
    }

    auto window = OpenWindow();
    EXPECT_TRUE(errorBoxes.texts.empty());
    EXPECT_EQ(Find<QLineEdit>(*window, "txtAuthorID")->text(), "12345");
    EXPECT_EQ(Find<QLabel>(*window, "lblLastEvent")->text(), "3/14/2006 09:05:31.750");
    // Month and day appear without leading zeros, while the time is padded: the 10 milliseconds
    // stored above show as ".010".
    EXPECT_EQ(Find<QLabel>(*window, "lblLastUpload")->text(), "5/6/2024 17:08:09.010");
    EXPECT_EQ(Find<QLineEdit>(*window, "txtHost")->text(), "smtp.example.org:2525");
    EXPECT_EQ(Find<QLineEdit>(*window, "txtUser")->text(), "mailer");
    EXPECT_EQ(Find<QLineEdit>(*window, "txtPassword")->text(), "s3cret pw");
    EXPECT_EQ(Find<QLineEdit>(*window, "txtTo")->text(), "reports@dshield.example");
    EXPECT_EQ(Find<QLineEdit>(*window, "txtFrom")->text(), "me@example.org");
    EXPECT_TRUE(Find<QCheckBox>(*window, "chkCC")->isChecked());
    // The box is checked when its value has not been read, as the test with the unreadable value
    // shows, so finding it unchecked proves that the stored 0 arrived.
    EXPECT_FALSE(Find<QCheckBox>(*window, "chkToss137")->isChecked());
}

// The log options have no control in the window yet: a save must give them back as loaded.
TEST_F(WindowSettingsTest, StoredLogOptionsOutliveTheWindowsSaves)
{
    RegistryFileStore store(settingsFile);
    {
        auto key = store.OpenOrCreate();
        ASSERT_TRUE(key);
        ASSERT_NO_THROW(key->Write("LogTimeZone", ValueType::String, Text("Europe/Berlin")));
        ASSERT_NO_THROW(key->Write("SkipTcpWithoutSyn", ValueType::Dword, Dword(0)));
        ASSERT_NO_THROW(key->Close());
    }
    {
        auto window = OpenWindow();
        Find<QLineEdit>(*window, "txtUser")->setText("changed");
        window->close();
    }
    EXPECT_TRUE(errorBoxes.texts.empty());
    const auto values = StoredValues();
    ASSERT_TRUE(Stored(values, "LogTimeZone"));
    EXPECT_EQ(Stored(values, "LogTimeZone")->data, Text("Europe/Berlin"));
    ASSERT_TRUE(Stored(values, "SkipTcpWithoutSyn"));
    EXPECT_EQ(Stored(values, "SkipTcpWithoutSyn")->data, Dword(0));
    // The changed user name proves that the save took place. Without it, the log options could be
    // intact merely because nothing was written.
    EXPECT_EQ(Stored(values, "User")->data, Text("changed"));
}

TEST_F(WindowSettingsTest, ClosingTheWindowWritesEveryValue)
{
    {
        auto window = OpenWindow();
        EXPECT_TRUE(errorBoxes.texts.empty());
        EXPECT_TRUE(fs::exists(settingsFile)) << "the first start creates the empty key";
        // The blanks typed around the values are deliberate. Author ID and user keep theirs in the
        // file, while server and both mail addresses are stored trimmed, the tab after the sender
        // included.
        Find<QLineEdit>(*window, "txtAuthorID")->setText(" 777 ");
        Find<QLabel>(*window, "lblLastEvent")->setText("3/14/2006 09:05:31.750");
        Find<QLabel>(*window, "lblLastUpload")->setText("5/6/2024 17:08:09.010");
        Find<QLineEdit>(*window, "txtHost")->setText("  mail.example.org ");
        Find<QLineEdit>(*window, "txtUser")->setText(" me ");
        Find<QLineEdit>(*window, "txtPassword")->setText("typed pw");
        Find<QLineEdit>(*window, "txtTo")->setText(" to@example.org");
        Find<QLineEdit>(*window, "txtFrom")->setText("from@example.org\t");
        Find<QCheckBox>(*window, "chkCC")->setChecked(true);
        Find<QCheckBox>(*window, "chkToss137")->setChecked(false);
        window->close();
    }
    EXPECT_TRUE(errorBoxes.texts.empty());

    const auto values = StoredValues();
    ASSERT_EQ(values.size(), 16u); // the ten, the four Report Options values and the two log options
    // An ASSERT inside the lambda leaves just the lambda, so one missing value does not keep the
    // others from being checked.
    auto expectText = [&](const char* name, std::string_view text) {
        const StoredValue* value = Stored(values, name);
        ASSERT_TRUE(value) << name;
        EXPECT_EQ(value->type, ValueType::String) << name;
        EXPECT_EQ(value->data, Text(text)) << name;
    };
    expectText("AuthorID", " 777 ");
    expectText("EmailServer", "mail.example.org");
    expectText("User", " me ");
    expectText("EmailTo", "to@example.org");
    expectText("EmailFrom", "from@example.org");
    for (const auto& [name, value] :
         {std::pair{"LastEvent", EncodeDate(2006, 3, 14) + EncodeTime(9, 5, 31, 750)},
          std::pair{"LastUpload", EncodeDate(2024, 5, 6) + EncodeTime(17, 8, 9, 10)}}) {
        const StoredValue* stored = Stored(values, name);
        ASSERT_TRUE(stored) << name;
        EXPECT_EQ(stored->type, ValueType::Binary);
        // The size has to be right before eight bytes are copied out of the data.
        ASSERT_EQ(stored->data.size(), 8u);
        double number = 0;
        std::memcpy(&number, stored->data.data(), 8);
        // The labels carry whole milliseconds, and turning their text back into a fraction of a
        // day may differ in the last bits. Half a millisecond allows for that but still rejects
        // the neighbouring millisecond.
        EXPECT_NEAR(number, value, 0.5 / kMillisecondsPerDay) << name;
    }
    EXPECT_EQ(Stored(values, "cc")->data, Dword(1));
    EXPECT_EQ(Stored(values, "cc")->type, ValueType::Dword);
    EXPECT_EQ(Stored(values, "NETBIOS-NS")->data, Dword(0));
    const StoredValue* password = Stored(values, "Password");
    ASSERT_TRUE(password);
    EXPECT_EQ(password->type, ValueType::Binary);
    // The stored bytes are compared after unprotecting them, with a protector that knows nothing
    // of the window but the key file.
    EXPECT_EQ(Protector().Unprotect(password->data), "typed pw");

    // Nothing under the home folder holds the password in the clear.
    for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().find("typed pw"), std::string::npos) << entry.path();
    }
}

TEST_F(WindowSettingsTest, AValueThatCannotBeReadIsShownInTheErrorBoxAndTheWindowOpens)
{
    RegistryFileStore store(settingsFile);
    {
        auto key = store.OpenOrCreate();
        ASSERT_TRUE(key);
        ASSERT_NO_THROW(key->Write("EmailServer", ValueType::String, Text("smtp.example.org")));
        // A string where the load expects a number: this is the value that fails.
        ASSERT_NO_THROW(key->Write("cc", ValueType::String, Text("1")));
        ASSERT_NO_THROW(key->Write("NETBIOS-NS", ValueType::Dword, Dword(0)));
        ASSERT_NO_THROW(key->Close());
    }
    {
        auto window = OpenWindow();
        EXPECT_EQ(errorBoxes.texts, std::vector<std::string>{"Invalid data type for 'cc'"})
            << "a message ending in a quote gets no full stop, as the quote sorts before it";
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(Find<QLineEdit>(*window, "txtHost")->text(), "smtp.example.org");
        // The load stops at the first failure. The stored 0 would have cleared this box, so a box
        // still checked means the value was not reached.
        EXPECT_TRUE(Find<QCheckBox>(*window, "chkToss137")->isChecked()) << "not read after the failure";
        window->close();
    }
    // The value never read keeps its stored contents.
    EXPECT_EQ(Stored(StoredValues(), "NETBIOS-NS")->data, Dword(0));
}

} // namespace
} // namespace corvane
