/*
 * Drives the selection dialog's model without a window, with a scripted server in place of the
 * real one. A test scripts the server and builds a model with the caller's port. It then calls
 * set_up with the USB and COM lists and plays the user by writing the model's public fields and
 * calling its handlers or confirm. The checks read the model's fields, the handles and probes the
 * server recorded, and the stored settings. Handlers act on what the lists and fields hold at that
 * moment, so a selection has to be written before the call that uses it.
 */
#include "access_library/dialogs/select_com_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "access_library/dialogs/library_texts.h"
#include "access_library/dialogs/tests/dialog_test_support.h"

namespace ostrevan {
namespace {

using test::fake_server;
using test::text_bytes;

// Each interface kind keeps its settings under this prefix followed by its base port id in
// hexadecimal without 0x, so the gateway 0x2000000 is stored under "2000000".
const std::wstring braxmoor = L"Software\\Tavrish\\Braxmoor\\";

class SelectComModel : public test::settings_folder_test {
protected:
    // COM3 and COM7 exist; COM7 is really a USB interface of the maker.
    std::vector<com_port_info> com_ports{{3, L"Serial"}, {7, L"USB serial"}, {1, L"Board"}};
    std::vector<usb_serial_interface> usb_serial{{7, L"DALI USB: SN12"}};
    // GoogleTest builds a new fixture for each test, so the script and the records start fresh
    // there, but the rows of a loop within one test share this one server.
    fake_server server;

    // Stops short of set_up so that a test can still choose the lists. The -1 defaults stand for a
    // caller who brings neither an open handle nor a known interface type.
    select_com_model make(int32_t port_id, int32_t open_handle = -1, int32_t type = -1) {
        select_com_model model(server.access());
        model.port_id = port_id;
        model.open_handle = open_handle;
        model.interface_type = type;
        return model;
    }
};

TEST_F(SelectComModel, CategoryByPortId) {
    struct row {
        int32_t port;
        // True when the USB list also holds this COM number; it turns port 7 from com into usb.
        bool usb_has_com;
        port_category category;
    };
    // The rows sit on the edges of the ranges: 255 is still a COM port and 256 is not, 0xFFFFFF is
    // the last USB id, and 0x1000FFF and 0x1001000 part multi-module from OPC UA. Ids in the gaps,
    // zero and negative ids fall to other.
    const row rows[] = {
        {1, false, port_category::com},           {255, false, port_category::com},
        {7, true, port_category::usb},            {256, false, port_category::other},
        {0, false, port_category::other},         {1024, false, port_category::usb},
        {0xFFFFFF, false, port_category::usb},    {0x1000000, false, port_category::mm_gateway},
        {0x1000FFF, false, port_category::mm_gateway}, {0x1001000, false, port_category::opc_ua},
        {0x2000ABC, false, port_category::tcp_gateway}, {0x3000000, false, port_category::display},
        {0x4000FFF, false, port_category::cloud}, {0x4001000, false, port_category::other},
        {-1, false, port_category::other},
    };
    for (const row& r : rows) EXPECT_EQ(category_of_port(r.port, r.usb_has_com), r.category) << r.port;
}

TEST_F(SelectComModel, SetUpKeepsTheCallersPortAndReplacesOnlyTheDefault) {
    // Only 1300 is a USB id, so it alone joins the USB list, behind the interface passed in on
    // COM7. The listed 3 must not give COM3 a second entry.
    server.listed = {1300, 3, 0x2000000};
    struct row {
        int32_t caller_port;
        int32_t port_after;
        radio_choice radio;
        int usb_selected;
        int com_selected;
    };
    // USB list: [0] COM7 "DALI USB: SN12", [1] 1300 "DALI USB: SN20".
    // COM list: COM3, COM1 (COM7 belongs to the USB list).
    const row rows[] = {
        {1024, 7, radio_choice::usb, 0, -1},   // the default becomes the first USB interface
        {1300, 1300, radio_choice::usb, 1, 0},
        {3, 3, radio_choice::com, 0, 0},       // the caller's COM port stays
        {1, 1, radio_choice::com, 0, 1},
        {9, 9, radio_choice::com, 0, -1},      // an absent COM port is not preselected
        {7, 7, radio_choice::usb, 0, -1},      // a COM number that the USB list holds is USB
        {0x2000004, 0x2000004, radio_choice::network, 0, 0},
        {0x4000000, 0x4000000, radio_choice::cloud, 0, 0},
    };
    // A list that does not hold the caller's kind still preselects its first entry: port 3 leaves
    // usb_list at 0. For 1024 the COM list gives -1 because port_id has become 7 by then, a COM
    // number that list lacks.
    for (const row& r : rows) {
        select_com_model model = make(r.caller_port);
        model.set_up(usb_serial, com_ports);
        EXPECT_EQ(model.port_id, r.port_after) << r.caller_port;
        EXPECT_EQ(model.checked, r.radio) << r.caller_port;
        EXPECT_EQ(model.usb_list.selected, r.usb_selected) << r.caller_port;
        EXPECT_EQ(model.com_list.selected, r.com_selected) << r.caller_port;
    }

    select_com_model model = make(3);
    model.set_up(usb_serial, com_ports);
    ASSERT_EQ(model.usb_list.entries.size(), 2u);
    EXPECT_EQ(model.usb_list.entries[1].text, L"DALI USB: SN20");
    ASSERT_EQ(model.com_list.entries.size(), 2u);
    EXPECT_EQ(model.com_list.entries[0].text, L"(COM-3) Serial");
    // The COM list keeps the order it was given and is not sorted: 3, 7, 1 without 7 leaves COM1
    // at index 1.
    EXPECT_EQ(model.com_list.entries[1].data, 1);
    EXPECT_EQ(model.library_version_text, L"Ostrevan.dll: 4.2.1");
    EXPECT_EQ(model.server_version_text, L"Braxmoor: 4.7.2");
    EXPECT_TRUE(server.probed.empty()) << "set-up probes nothing";
    EXPECT_EQ(model.detected_text, L"unknown device") << "COM category without a caller's type";
}

TEST_F(SelectComModel, SetUpWithoutServerOrUsbInterfaces) {
    // With the enumeration failing and no interface passed in, the USB list has no source left and
    // is disabled.
    server.enum_result = -3;
    server.library_version = 0;
    server.server_version = -1;
    select_com_model model = make(1024);
    model.set_up({}, com_ports);
    EXPECT_TRUE(model.usb_list.entries.empty());
    EXPECT_FALSE(model.usb_list.enabled);
    // The default is replaced only by an existing USB interface; without one it stays as it came.
    EXPECT_EQ(model.port_id, 1024);
    // No USB interface claims COM7 here, so it remains an ordinary COM port beside COM3 and COM1.
    EXPECT_EQ(model.com_list.entries.size(), 3u);
    EXPECT_EQ(model.library_version_text, L"Ostrevan.dll kann nicht geladen werden!");
    EXPECT_EQ(model.server_version_text, L"Braxmoor: Keine Information verf\u00fcgbar.");
}

TEST_F(SelectComModel, SetUpShowsTheStoredSettingsOfTheCallersKind) {
    // Only the multi-module section is filled, and without a function name. Its row therefore
    // expects the stored address and task but the default function, and the other rows expect
    // defaults alone.
    put_text(braxmoor + L"1000000", L"IP-Address", L"10.0.0.9");
    put_text(braxmoor + L"1000000", L"Task Name", L"T2");
    struct row {
        int32_t port;
        unsigned fields;
        int address_label;
        // Label entries are checked even where the field mask hides the label: COM3 shows no
        // fields at all and still expects 19 and 20.
        int second_label;
        // -1 means that no network kind is selected, as for the cloud and COM rows; the kind list
        // must then be disabled too.
        int kind;
        std::wstring address, second, function;
    };
    const row rows[] = {
        {0x2000000, field_address_label | field_address | field_address_search, 19, 20, kind_tcp_gateway,
         L"192.168.0.5", L"", L""},
        {0x1000000, field_address_label | field_address | field_second_label | field_second | field_function, 19, 20,
         kind_mm_gateway, L"10.0.0.9", L"T2", default_mm_function_name},
        {0x1001000, field_address_label | field_address | field_address_search | field_second_label | field_second,
         23, 24, kind_opc_ua, L"192.168.0.2", L"4840", L""},
        {0x3000000, field_address_label | field_address | field_address_search, 25, 20, kind_display, L"192.168.0.1",
         L"", L""},
        {0x4000000, field_second_label | field_device | field_device_search, 19, 26, -1, L"", L"", L""},
        {3, 0, 19, 20, -1, L"", L"", L""},
    };
    for (const row& r : rows) {
        select_com_model model = make(r.port);
        model.set_up(usb_serial, com_ports);
        EXPECT_EQ(model.visible_fields, r.fields) << r.port;
        EXPECT_EQ(model.address_label_entry, r.address_label) << r.port;
        EXPECT_EQ(model.second_label_entry, r.second_label) << r.port;
        EXPECT_EQ(model.kind_list.selected, r.kind) << r.port;
        EXPECT_EQ(model.kind_list.enabled, r.kind >= 0) << r.port;
        EXPECT_EQ(model.address_field, r.address) << r.port;
        // The address as first displayed is kept beside the editable one, so a later edit of
        // address_field can be told from an untouched address.
        EXPECT_EQ(model.shown_address, r.address) << r.port;
        EXPECT_EQ(model.second_field, r.second) << r.port;
        EXPECT_EQ(model.function_field, r.function) << r.port;
        EXPECT_EQ(model.device_read_only, r.port == 0x4000000) << r.port;
    }
}

// The list under the checked radio is the one to choose from when the dialog
// opens: a caller on a COM port, or with no port yet (the COM radio is then
// checked too), gets the COM list ready, with its port or the first one chosen.
TEST_F(SelectComModel, TheListOfTheCheckedRadioIsReadyWhenTheDialogOpens) {
    struct row {
        int32_t port;
        radio_choice radio;
        bool com_enabled;
        int com_selected;
    };
    // Ports 0 and 300 are no COM numbers, so the first entry, COM3, is chosen for them; an absent
    // real one such as COM9 selects nothing. With the network or cloud radio checked, an entry is
    // chosen as well, but the list stays disabled.
    const row rows[] = {
        {1, radio_choice::com, true, 1},       {3, radio_choice::com, true, 0},
        {0, radio_choice::com, true, 0},       {300, radio_choice::com, true, 0},
        {7, radio_choice::usb, false, -1},     {1024, radio_choice::usb, false, -1},
        {0x2000000, radio_choice::network, false, 0}, {0x4000000, radio_choice::cloud, false, 0},
    };
    for (const row& r : rows) {
        select_com_model model = make(r.port);
        model.set_up(usb_serial, com_ports);
        EXPECT_EQ(model.checked, r.radio) << r.port;
        EXPECT_EQ(model.com_list.enabled, r.com_enabled) << r.port;
        EXPECT_EQ(model.com_list.selected, r.com_selected) << r.port;
    }
}

TEST_F(SelectComModel, ProbesReplaceTheCallersHandle) {
    // The key is the port that is probed, the pair is the port id and interface type that answer.
    // They can differ: a probe of 1024 is answered by 1290.
    server.attached[3] = {3, 8};
    server.attached[1024] = {1290, 11};
    select_com_model model = make(0x2000000, 55, 16);
    model.set_up(usb_serial, com_ports);

    model.checked = radio_choice::com;
    model.com_list.selected = 0;  // COM3
    model.com_chosen();
    EXPECT_EQ(server.closed, std::vector<int32_t>{55}) << "the first probe closes the caller's handle";
    // Zero marks the caller's handle as gone, so later probes have nothing left to close.
    EXPECT_EQ(model.open_handle, 0);
    EXPECT_EQ(model.port_id, 3);
    EXPECT_EQ(model.interface_type, 8);
    EXPECT_EQ(model.detected_text, L"DALI serial interface");
    EXPECT_TRUE(model.com_list.enabled);
    EXPECT_FALSE(model.kind_list.enabled);

    model.com_list.selected = -1;  // nothing chosen: COM1, where nothing answers
    model.com_chosen();
    // The fallback goes by port number and not by position: COM1 is the second entry, and the
    // selection moves to it.
    EXPECT_EQ(model.com_list.selected, 1);
    // A probe without an answer clears the port and type, so the 3 and 8 of the earlier success do
    // not linger.
    EXPECT_EQ(model.port_id, 0);
    EXPECT_EQ(model.interface_type, 0);
    EXPECT_EQ(model.detected_text, L"Port not available");

    model.usb_list.selected = -1;  // no USB entry chosen: the first USB interface by index
    model.usb_chosen();
    // The model takes over the id that answered, 1290, and not the 1024 it asked for.
    EXPECT_EQ(model.port_id, 1290);
    EXPECT_EQ(model.interface_type, 11);
    // The radio was still on COM before the call; usb_chosen moves it.
    EXPECT_EQ(model.checked, radio_choice::usb);
    EXPECT_EQ(model.detected_text, L" ");
    // Two more choices were made since COM3, yet 55 is still the only handle closed.
    EXPECT_EQ(server.closed.size(), 1u);

    // Network ids are not probed.
    const size_t probes = server.probed.size();
    model.network_clicked();
    EXPECT_EQ(server.probed.size(), probes);
    EXPECT_EQ(model.checked, radio_choice::network);
    EXPECT_EQ(model.kind_list.selected, kind_tcp_gateway);
    // Clicking the network radio changes only what is shown; the port found last stays until
    // confirm assigns a network id.
    EXPECT_EQ(model.port_id, 1290);
}

TEST_F(SelectComModel, NetworkKindsFillTheirFieldsAndSearchActions) {
    select_com_model model = make(3);
    model.set_up(usb_serial, com_ports);
    EXPECT_EQ(model.address_search_action(), address_search::none);
    struct row {
        int kind;
        std::wstring address;
        std::wstring second;
        address_search search;
        int address_label;
    };
    const row rows[] = {
        {kind_tcp_gateway, L"192.168.0.5", L"", address_search::gateway_discovery, 19},
        {kind_mm_gateway, L"192.168.0.5", L"DALI1", address_search::gateway_discovery, 19},
        {kind_opc_ua, L"192.168.0.2", L"4840", address_search::plc_node_list, 23},
        {kind_display, L"192.168.0.1", L"", address_search::display_discovery, 25},
    };
    for (const row& r : rows) {
        // Emptied before each kind so that a row sees only what its own kind fills in; otherwise
        // the 4840 of OPC UA could still stand there when the display row expects an empty text.
        model.second_field.clear();
        model.kind_list.selected = r.kind;
        model.network_kind_changed();
        EXPECT_EQ(model.address_field, r.address) << r.kind;
        EXPECT_EQ(model.second_field, r.second) << r.kind;
        EXPECT_EQ(model.address_search_action(), r.search) << r.kind;
        EXPECT_EQ(model.address_label_entry, r.address_label) << r.kind;
    }
    // The loop ended on the display kind, so its default address is the one that has to survive.
    model.address_found(L"");
    EXPECT_EQ(model.address_field, L"192.168.0.1") << "an empty find changes nothing";
    model.address_found(L"10.1.1.1");
    EXPECT_EQ(model.address_field, L"10.1.1.1");
}

TEST_F(SelectComModel, ConfirmingNetworkKinds) {
    server.listed = {0x2000000, 0x2000001};
    server.features[0x2000001] = text_bytes({"10.0.0.2"});
    struct row {
        const char* what;
        int kind;  // -1: the cloud radio
        std::wstring address;
        int32_t expected_port;
        int32_t expected_type;
        bool handle_closed;
    };
    // A new port id alone does not close the caller's handle: the first row goes from 0x2000000 to
    // 0x2000002 and keeps 77. A changed address closes it for the gateway, multi-module and OPC UA
    // rows, but not for the display.
    const row rows[] = {
        {"gateway, address as shown", kind_tcp_gateway, L"192.168.0.5", 0x2000002, 16, false},
        {"gateway, served address", kind_tcp_gateway, L"10.0.0.2", 0x2000001, 16, true},
        {"multi-module, as shown", kind_mm_gateway, L"192.168.0.5", 0x1000000, 15, false},
        {"multi-module, changed", kind_mm_gateway, L"10.9.9.9", 0x1000000, 15, true},
        {"OPC UA, changed", kind_opc_ua, L"plc", 0x1001000, 17, true},
        {"display, changed", kind_display, L"panel", 0x3000000, 18, false},
        {"cloud", -1, L"", 0x4000000, 21, false},
    };
    for (const row& r : rows) {
        // The dialog starts on the kind's own port so that "shown" is the stored setting.
        const int32_t start = r.kind == kind_tcp_gateway ? 0x2000000
                              : r.kind == kind_mm_gateway ? 0x1000000
                              : r.kind == kind_opc_ua     ? 0x1001000
                              : r.kind == kind_display    ? 0x3000000
                                                          : 0x4000000;
        select_com_model model = make(start, 77, 0);
        model.set_up({}, com_ports);
        // The server outlives the row, so a 77 closed in an earlier row would otherwise be counted
        // again.
        server.closed.clear();
        if (r.kind >= 0) {
            model.kind_list.selected = r.kind;
            model.address_field = r.address;
        } else {
            model.device_field = L"dev-1";
        }
        ASSERT_EQ(model.confirm(), confirm_result::close) << r.what;
        EXPECT_EQ(model.port_id, r.expected_port) << r.what;
        EXPECT_EQ(model.interface_type, r.expected_type) << r.what;
        EXPECT_EQ(model.open_handle, r.handle_closed ? 0 : 77) << r.what;
        // Counts only the caller's handle, so that other handles closed during confirm do not
        // disturb the result.
        EXPECT_EQ(std::count(server.closed.begin(), server.closed.end(), 77), r.handle_closed ? 1 : 0) << r.what;
        // Must hold in the rows where 77 stays open too, so the caller's handle does not count
        // here.
        EXPECT_TRUE(server.all_closed()) << r.what;
    }
}

TEST_F(SelectComModel, InvalidGatewayAddressKeepsTheDialogOpenAndSavesNothing) {
    // A number above 255, a host name and an empty text are all refused for a gateway, although
    // the OPC UA and display kinds accept names such as "plc" and "panel".
    for (const wchar_t* address : {L"192.168.0.256", L"gateway", L""}) {
        select_com_model model = make(0x2000000, 77);
        model.set_up({}, com_ports);
        model.address_field = address;
        EXPECT_EQ(model.confirm(), confirm_result::invalid_address) << address;
        // The refusal leaves the caller's handle and port as they were, so the user can correct
        // the address and confirm again.
        EXPECT_EQ(model.open_handle, 77);
        EXPECT_EQ(model.port_id, 0x2000000);
        EXPECT_NE(read_text(braxmoor + L"2000000", L"IP-Address").front(), L'1') << "nothing saved";
    }
}

TEST_F(SelectComModel, ConfirmSavesEverySettingAndTheNextSetUpReadsThem) {
    select_com_model model = make(0x1001000);
    model.set_up({}, com_ports);
    model.address_field = L"plc.example";
    model.second_field = L"4841";
    ASSERT_EQ(model.confirm(), confirm_result::close);

    EXPECT_EQ(read_text(braxmoor + L"1001000", L"address"), L"plc.example");
    // Only OPC UA was edited, but confirm writes the sections of the other kinds as well, here
    // with the defaults that set_up loaded. The value name differs by kind: "address",
    // "IP-Address", "url" or "device".
    EXPECT_EQ(read_text(braxmoor + L"2000000", L"IP-Address"), L"192.168.0.5");
    EXPECT_EQ(read_text(braxmoor + L"1000000", L"Function Name"), default_mm_function_name);
    EXPECT_EQ(read_text(braxmoor + L"3000000", L"url"), L"192.168.0.1");
    EXPECT_EQ(read_text(braxmoor + L"4000000", L"device"), L"");

    // A new model shares nothing with the first but the settings folder, so these values can only
    // come from there.
    select_com_model again = make(0x1001000);
    again.set_up({}, com_ports);
    EXPECT_EQ(again.address_field, L"plc.example");
    EXPECT_EQ(again.second_field, L"4841");
    // The second field holds text; setup_data converts it to a number.
    EXPECT_EQ(again.setup_data().opc_port, 4841);
}

TEST_F(SelectComModel, CloudDeviceFromTheChooser) {
    select_com_model model = make(3);
    model.set_up({}, com_ports);
    model.cloud_clicked();
    EXPECT_EQ(model.checked, radio_choice::cloud);
    EXPECT_EQ(model.second_label_entry, 26);
    EXPECT_TRUE(model.device_read_only);
    model.device_found(L"", L"someone", "t0");
    EXPECT_TRUE(model.cloud_user.empty()) << "an empty device id changes nothing";
    model.device_found(L"dev-\u00e4", L"someone", "token");
    ASSERT_EQ(model.confirm(), confirm_result::close);
    // Read after confirm, which sets the interface type to 21 for the cloud.
    const interface_setup setup = model.setup_data();
    EXPECT_EQ(setup.interface_type, 21);
    // The setup carries UTF-8 bytes, so the wide character U+00E4 becomes the two bytes C3 A4,
    // while the setting below keeps it as wide text.
    EXPECT_EQ(setup.cloud_device, "dev-\xC3\xA4");
    EXPECT_EQ(setup.cloud_user, "someone");
    EXPECT_EQ(setup.cloud_token, "token");
    EXPECT_EQ(read_text(braxmoor + L"4000000", L"device"), L"dev-\u00e4");
}

}  // namespace
}  // namespace ostrevan
