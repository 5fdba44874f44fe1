// The dialogs as a client process meets them: no Qt application of its own,
// no display (the offscreen platform), driven from the dialog hook.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

#include "access_library/dialogs/dialog_seams.h"
#include "access_library/dialogs/interface_selection.h"
#include "access_library/dialogs/library_texts.h"
#include "access_library/dialogs/plc_nodes.h"
#include "access_library/dialogs/select_com_model.h"
#include "access_library/dialogs/tests/dialog_test_support.h"

namespace ostrevan {
namespace {

using test::fake_server;
using test::text_bytes;

// Object names are thus something the dialogs must keep: a renamed widget is reported here by the
// name that was looked for.
template <typename Widget>
Widget* child(QDialog& dialog, const char* name) {
    Widget* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is emitted
// by hand to reach handlers connected to that signal.
void choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Routes the library's port, USB and dialog hooks to test objects. The library under test creates
// its own QApplication unless a test makes one first.
class DialogSmoke : public test::settings_folder_test {
protected:
    void SetUp() override {
        settings_folder_test::SetUp();
        // With the display variables and the platform name gone, the library itself has to settle
        // on the offscreen platform, which the first test asserts.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        set_port_access(server.access());
        // A USB interface of the maker on /dev/ttyS6, which is COM7.
        test::write_usb_build_settings();
        auto usb = std::make_shared<test::listed_usb>();
        usb->usb = {{test::test_vendor, test::test_cdc_product, "12", 1, 2, "/dev/ttyS6", "DALI USB"}};
        set_usb_enumeration(usb);
    }
    void TearDown() override {
        // The hooks capture locals of the test body by reference, and those are gone by now.
        // Clearing them here, before the server member is destroyed, keeps later dialogs from
        // calling into dead objects.
        set_dialog_started_hook({});
        set_discovery_function({});
        set_port_access({});
        set_usb_enumeration(nullptr);
        settings_folder_test::TearDown();
    }
    fake_server server;
};

// Runs two full calls in one process, which shows that the library's application can be created,
// torn down and created again. The first call also shows how a discovered address becomes a port
// id.
TEST_F(DialogSmoke, GatewayChosenFromDiscoveryAndConfirmedThenASecondCallCancels) {
    // The test means nothing if an application already exists, since the library would then use
    // that one.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    server.listed = {0x2000000, 0x2000001};
    // Only the second listed port answers with the discovered address, so the search has to pass
    // over 0x2000000 and return 0x2000001.
    server.features[0x2000001] = text_bytes({"10.0.0.2"});
    int discovery_mode = -1;
    // Answers at once instead of opening a window. The text after the flag is what ends up in the
    // address field.
    set_discovery_function([&](QWidget*, int mode) {
        discovery_mode = mode;
        return discovery_outcome{true, L"10.0.0.2", L"", ""};
    });
    std::wstring cancel_text, instructions;
    // The hook plays the user while the dialog is up and has to end it itself, here through OK,
    // because nothing else in the test would let select_interface return.
    set_dialog_started_hook([&](QDialog& dialog) {
        EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        cancel_text = child<QPushButton>(dialog, "cancel")->text().toStdWString();
        child<QRadioButton>(dialog, "radio_network")->click();
        EXPECT_TRUE(child<QLineEdit>(dialog, "address")->isVisibleTo(&dialog));
        // The network kind is left as it comes up, the TCP gateway, which needs an address but no
        // second field.
        EXPECT_FALSE(child<QLineEdit>(dialog, "second")->isVisibleTo(&dialog));
        child<QPushButton>(dialog, "address_search")->click();
        EXPECT_EQ(child<QLineEdit>(dialog, "address")->text(), QStringLiteral("10.0.0.2"));
        child<QPushButton>(dialog, "ok")->click();
    });

    int32_t handle = 55;
    int32_t port = 3;
    std::array<uint32_t, 120> descriptor{};
    // Bit 0x800000 asks for setup data and the low part holds a previous type. On return the whole
    // word is replaced, so 0x800000 | 8 becomes 16.
    descriptor[0] = 0x800000 | 8;
    EXPECT_EQ(select_interface(&handle, &port, descriptor.data(), 1), 0x2000001);
    EXPECT_EQ(port, 0x2000001);
    EXPECT_EQ(handle, 0) << "the caller's handle is closed once another address is chosen";
    EXPECT_EQ(descriptor[0], 16u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(descriptor.data());
    // The address lies in bytes 4 to 7 in dotted order, whatever the machine's byte order.
    EXPECT_EQ((std::array<uint8_t, 4>{bytes[4], bytes[5], bytes[6], bytes[7]}), (std::array<uint8_t, 4>{10, 0, 0, 2}));
    EXPECT_EQ(discovery_mode, discovery_mode_gateways);
    EXPECT_EQ(cancel_text, L"Abbrechen");
    EXPECT_EQ(library_language(), 1);
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "the library's own application is gone again";
    // The settings key is named after the first id of the gateway block, not after the port
    // 0x2000001 that was chosen.
    EXPECT_EQ(read_text(L"Software\\Tavrish\\Braxmoor\\2000000", L"IP-Address"), L"10.0.0.2");

    // A second call in the same process: English, cancelled, nothing written.
    set_dialog_started_hook([&](QDialog& dialog) {
        cancel_text = child<QPushButton>(dialog, "cancel")->text().toStdWString();
        instructions = child<QLabel>(dialog, "instructions")->text().toStdWString();
        // Switching the category before cancelling makes sure that a half-made choice does not
        // reach the caller's values.
        child<QRadioButton>(dialog, "radio_cloud")->click();
        child<QPushButton>(dialog, "cancel")->click();
    });
    handle = 9;
    port = 3;
    // A recognisable pattern makes even a single changed word show up after the cancelled call.
    descriptor.fill(0xABABABAB);
    // Language 2 is stored as 0, hence the English texts. A cancelled dialog returns 0.
    EXPECT_EQ(select_interface(&handle, &port, descriptor.data(), 2), 0);
    EXPECT_EQ(cancel_text, L"Cancel");
    EXPECT_EQ(instructions, library_text(17, 0));
    EXPECT_EQ(port, 3);
    for (uint32_t word : descriptor) ASSERT_EQ(word, 0xABABABABu);
    EXPECT_EQ(library_language(), 0);
}

// Opens one dialog from within another: the address search of the OPC UA kind runs the node list,
// whose OK stores the paths before the selection dialog goes on.
TEST_F(DialogSmoke, NodeListEditedFromTheSelectionDialog) {
    store_plc_nodes({"Arp.Plc.Eclr/Old"});
    bool node_dialog_seen = false;
    QString heading;
    // Called once for each dialog, the nested one while the outer call is still inside its
    // address_search click. The object name tells them apart.
    set_dialog_started_hook([&](QDialog& dialog) {
        if (dialog.objectName() == QStringLiteral("plc_next_nodes_edit_dialog")) {
            node_dialog_seen = true;
            heading = child<QLabel>(dialog, "heading")->text();
            auto* list = child<QListWidget>(dialog, "nodes");
            ASSERT_EQ(list->count(), 1);
            child<QPushButton>(dialog, "add")->click();
            ASSERT_EQ(list->count(), 2);
            // Qt's item views create their editors as children of the viewport, so the search
            // starts there.
            QLineEdit* editor = list->viewport()->findChild<QLineEdit*>();
            ASSERT_NE(editor, nullptr) << "Add starts editing the new item";
            EXPECT_EQ(editor->text(), QStringLiteral("Arp.Plc.Eclr/"));
            editor->setText(QStringLiteral("Arp.Plc.Eclr/New"));
            // Sent straight to the editor. If the key travelled on to the dialog, it could trigger
            // a default button and close it, which the next check rules out.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(editor, &enter);
            EXPECT_TRUE(dialog.isVisible()) << "Enter ends the edit, not the dialog";
            // The edit is committed from the event loop; OK after it.
            QTimer::singleShot(0, &dialog, [&dialog, list] {
                // The list pointer is captured by copy because this runs after the hook has
                // returned. The dialog is the timer's context object, so the call is dropped if
                // the dialog goes first.
                EXPECT_EQ(list->item(1)->text(), QStringLiteral("Arp.Plc.Eclr/New"));
                dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
            });
            // Keeps the steps meant for the selection dialog from running on the node dialog.
            return;
        }
        child<QRadioButton>(dialog, "radio_network")->click();
        // The enum value serves as the row index, so the rows must stay in the order of
        // network_kind.
        choose(child<QComboBox>(dialog, "kind_list"), kind_opc_ua);
        EXPECT_TRUE(child<QLineEdit>(dialog, "second")->isVisibleTo(&dialog));
        EXPECT_EQ(child<QLineEdit>(dialog, "second")->text(), QStringLiteral("4840"));
        child<QPushButton>(dialog, "address_search")->click();  // runs the node list modally
        child<QPushButton>(dialog, "ok")->click();
    });

    std::array<uint32_t, 120> descriptor{};
    // Both request bits are set: for OPC UA, as for a cloud device, 0x800000 alone brings back the
    // type without any payload.
    descriptor[0] = 0xC00000;
    // The server lists no ports, so the search offers the first id of the OPC UA block. The handle
    // and port pointers may be null.
    EXPECT_EQ(select_interface(nullptr, nullptr, descriptor.data(), 0), 0x1001000);
    EXPECT_TRUE(node_dialog_seen);
    EXPECT_EQ(heading, QStringLiteral("Braxmoor FB node paths:"));
    EXPECT_EQ(load_plc_nodes(), (std::vector<std::string>{"Arp.Plc.Eclr/Old", "Arp.Plc.Eclr/New"}));
    EXPECT_EQ(descriptor[0], 17u);
    // The TCP port takes the whole second word, so the address text starts at byte 8.
    EXPECT_EQ(descriptor[1], 4840u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&descriptor[2]), "192.168.0.2");
}

// A refused confirmation must leave the dialog usable, so the same dialog is then taken to a
// different category and confirmed there.
TEST_F(DialogSmoke, InvalidAddressIsRefusedThenACloudDeviceIsChosen) {
    set_discovery_function([](QWidget*, int mode) {
        EXPECT_EQ(mode, discovery_mode_cloud);
        return discovery_outcome{true, L"dev-42", L"user@example", "secret-token"};
    });
    QString message;
    set_dialog_started_hook([&](QDialog& dialog) {
        child<QRadioButton>(dialog, "radio_network")->click();
        // 256 is more than one part of a dotted address can hold, so OK must refuse it.
        child<QLineEdit>(dialog, "address")->setText(QStringLiteral("10.0.0.256"));
        // The warning runs a modal loop of its own; close it from there.
        QTimer::singleShot(0, [&message] {
            // The OK click below blocks inside the message box, so this has to be queued before it
            // and runs in the box's own loop. The label name is the one Qt gives the text of a
            // QMessageBox.
            if (QWidget* box = QApplication::activeModalWidget()) {
                if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) message = label->text();
                box->close();
            }
        });
        child<QPushButton>(dialog, "ok")->click();
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";

        child<QRadioButton>(dialog, "radio_cloud")->click();
        // The device can only come from the search, not from typing, so the field is checked to be
        // read-only before the search fills it.
        EXPECT_TRUE(child<QLineEdit>(dialog, "device")->isReadOnly());
        child<QPushButton>(dialog, "device_search")->click();
        EXPECT_EQ(child<QLineEdit>(dialog, "device")->text(), QStringLiteral("dev-42"));
        child<QPushButton>(dialog, "ok")->click();
    });

    std::array<uint32_t, 120> descriptor{};
    descriptor[0] = 0xC00000;
    EXPECT_EQ(select_interface(nullptr, nullptr, descriptor.data(), 0), 0x4000000);
    EXPECT_EQ(message, QStringLiteral("Invalid IP Address specified!"));
    EXPECT_EQ(descriptor[0], 21u);
    // The texts follow each other, each with its zero: "dev-42" takes 7 bytes, so the user starts
    // at 7, and its 13 bytes put the token at 20.
    const char* payload = reinterpret_cast<const char*>(&descriptor[1]);
    EXPECT_STREQ(payload, "dev-42");
    EXPECT_STREQ(payload + 7, "user@example");
    EXPECT_STREQ(payload + 20, "secret-token");
    EXPECT_EQ(read_text(L"Software\\Tavrish\\Braxmoor\\2000000", L"IP-Address"), L"192.168.0.5")
        << "the refused address was not stored";
    EXPECT_EQ(read_text(L"Software\\Tavrish\\Braxmoor\\4000000", L"device"), L"dev-42");
}

// Qt widgets belong to the thread of the application object. A call from elsewhere must return 0
// without showing anything.
TEST_F(DialogSmoke, NoDialogOnAThreadOtherThanTheApplications) {
    // QApplication keeps references to argc and argv, so both are declared before it and outlive
    // it.
    int argc = 1;
    char name[] = "host";
    char* argv[] = {name, nullptr};
    // SetUp removed the platform name, and here the host creates the application, so it has to
    // choose offscreen itself. SetUp clears the variable again for the next test.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication host(argc, argv);
    bool shown = false;
    set_dialog_started_hook([&](QDialog& dialog) {
        shown = true;
        dialog.reject();
    });
    // Starts at a value the call is not expected to return, so the 0 below proves that the
    // worker's call came back.
    int32_t result = -1;
    std::thread worker([&] { result = select_interface(nullptr, nullptr, nullptr, 0); });
    // Joining first makes the reads of result and shown below free of a race with the worker.
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(shown);
    // On the application's own thread the host's application is used.
    EXPECT_EQ(select_interface(nullptr, nullptr, nullptr, 0), 0);
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace ostrevan
