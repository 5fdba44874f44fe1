// The USB interfaces that appear as serial ports, from a scripted USB device
// list, and where the selection dialog's model puts them.
#include <gtest/gtest.h>

#include "access_library/dialogs/port_access.h"
#include "access_library/dialogs/select_com_model.h"
#include "access_library/dialogs/tests/dialog_test_support.h"

namespace ostrevan {
namespace {

using test::test_cdc_product;
using test::test_vendor;

class UsbSerialInterfaces : public test::settings_folder_test {
protected:
    void SetUp() override {
        settings_folder_test::SetUp();
        usb = std::make_shared<test::listed_usb>();
        set_usb_enumeration(usb);
    }
    void TearDown() override {
        set_usb_enumeration(nullptr);
        settings_folder_test::TearDown();
    }
    std::shared_ptr<test::listed_usb> usb;
};

TEST_F(UsbSerialInterfaces, OnlyTheMakersSerialDevicesWithPortAndDescription) {
    constexpr uint16_t hid_product = 0x00a1;
    // COM numbers by the naming scheme: ttyS<k> is COM k+1, ttyACM<k> COM 97+k.
    usb->usb = {
        {test_vendor, test_cdc_product, "1234", 1, 2, "/dev/ttyACM2", "DALI-2 USB"},
        {test_vendor, test_cdc_product, "77x9", 1, 3, "/dev/ttyS6", "DALI-2 USB"},  // digits up to the first other
        {test_vendor, test_cdc_product, "12ab", 1, 4, "/dev/ttyACM3", "DALI-2 USB"},  // decimal: 12
        {test_vendor, test_cdc_product, "", 1, 5, "/dev/ttyACM4", "DALI-2 USB"},      // no serial number
        {test_vendor, test_cdc_product, "x1", 1, 6, "/dev/ttyACM5", "DALI-2 USB"},
        {test_vendor, test_cdc_product, "55", 1, 7, "", "DALI-2 USB"},                // no serial port
        {test_vendor, test_cdc_product, "56", 1, 8, "/dev/pts/3", "DALI-2 USB"},      // no COM number
        {test_vendor, test_cdc_product, "57", 1, 9, "/dev/ttyACM6", ""},              // no description
        {test_vendor, hid_product, "58", 1, 10, "/dev/ttyACM7", "DALI USB"},          // another product
        {0x1234, test_cdc_product, "59", 1, 11, "/dev/ttyACM8", "Other"},             // another vendor
        {test_vendor, test_cdc_product, "99999999999", 1, 12, "/dev/ttyACM9", "DALI-2 USB"},  // too large
    };
    const std::vector<usb_serial_interface> expected{
        {99, L"DALI-2 USB: SN1234"}, {7, L"DALI-2 USB: SN77"}, {100, L"DALI-2 USB: SN12"}};
    EXPECT_EQ(list_usb_serial_interfaces(test_vendor, test_cdc_product, test_cdc_product), expected);

    // Another product id reads the serial number as hexadecimal.
    usb->usb = {{test_vendor, hid_product, "1aZ", 1, 2, "/dev/ttyUSB0", "Gr\xc3\xbc\xc3\x9f" "e"}};
    EXPECT_EQ(list_usb_serial_interfaces(test_vendor, hid_product, test_cdc_product),
              (std::vector<usb_serial_interface>{{33, L"Grüße: SN26"}}));
}

TEST_F(UsbSerialInterfaces, TheBuildSettingsChooseTheIds) {
    usb->usb = {{test_vendor, test_cdc_product, "12", 1, 2, "/dev/ttyS6", "DALI USB"}};
    EXPECT_TRUE(list_configured_usb_serial_interfaces().empty()) << "no vendor id configured: nothing is listed";
    test::write_usb_build_settings();
    EXPECT_EQ(list_configured_usb_serial_interfaces(), (std::vector<usb_serial_interface>{{7, L"DALI USB: SN12"}}));
}

TEST_F(UsbSerialInterfaces, AUsbInterfaceOnCom7IsListedUnderUsbNotCom) {
    test::write_usb_build_settings();
    usb->usb = {{test_vendor, test_cdc_product, "12", 1, 2, "/dev/ttyS6", "DALI USB"}};
    test::fake_server server;
    select_com_model model(server.access());
    model.port_id = 7;
    model.set_up(list_configured_usb_serial_interfaces(), {{3, L"Serial"}, {7, L"USB serial"}});
    ASSERT_EQ(model.usb_list.entries.size(), 1u);
    EXPECT_EQ(model.usb_list.entries[0].data, 7);
    EXPECT_EQ(model.usb_list.entries[0].text, L"DALI USB: SN12");
    for (const auto& entry : model.com_list.entries) EXPECT_NE(entry.data, 7) << "COM7 is not listed under COM";
    EXPECT_EQ(model.checked, radio_choice::usb) << "COM7 is shown as a USB interface";
}

}  // namespace
}  // namespace ostrevan
