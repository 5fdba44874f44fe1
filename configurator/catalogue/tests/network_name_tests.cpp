// Default names of network nodes: by node kind, then by the gateway's or the
// interface record's article, suffix, product code and interface type.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "configurator/bus/bus_services.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/catalogue/catalogue_services.h"
#include "configurator/catalogue/names.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/device_names.h"
#include "configurator/products/catalogue_data.h"

namespace {

using namespace catalogue_article;

// A network of one class with the interface record's fields set.
struct network_builder {
    // Every setter writes through this pointer, so a copied builder still refers to the same
    // network object.
    std::shared_ptr<CDALINetwork> n;
    // Neither this setter nor interface_type() marks a validity bit, whereas article(), suffix()
    // and product_code() do. The setters return the builder by reference, so calls can be chained.
    network_builder& type(int32_t t) { n->type = t; return *this; }
    network_builder& interface_type(int32_t t) { n->interface_type = t; return *this; }
    network_builder& article(int32_t a)
    {
        // The number and its validity bit are set together. A case that leaves out article()
        // therefore never marks the bit, and that is how the "no article" rows differ from those
        // with an unknown article such as 1234.
        n->article_number = a;
        n->set_valid(device_valid::article_number);
        return *this;
    }
    network_builder& suffix(const std::string& s)
    {
        n->article_suffix = s;
        n->set_valid(device_valid::article_suffix);
        return *this;
    }
    network_builder& product_code(uint8_t c)
    {
        n->product_code = c;
        n->set_valid(device_valid::product_code);
        return *this;
    }
    // Lets a chain stand directly where a network pointer is wanted. The lambdas in the case table
    // deduce network_builder as their return type, which drops the reference and returns a copy,
    // and std::function then converts that copy through this operator.
    operator std::shared_ptr<CDALINetwork>() const { return n; }
};

// Network must derive from CDALINetwork, because the new pointer is converted to the base pointer
// the builder holds. The object keeps its dynamic class, so naming can still tell a gateway from a
// plain network.
template <class Network>
network_builder make()
{
    return {std::make_shared<Network>()};
}

// Joins the bus and catalogue services once for the suite, then pins the interface language for
// each test. The expected names are English, so they hold only while the german_ui hook answers
// false.
class NetworkNames : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        install_bus_services();
        install_catalogue_services();
    }
    void SetUp() override
    {
        // The hook outlives a single test, so its previous value is kept here before being
        // replaced. TearDown puts it back even when an assertion has failed, and later tests see
        // the hook they would have had.
        saved_ui_ = network_hooks().german_ui;
        network_hooks().german_ui = [] { return false; };
    }
    void TearDown() override { network_hooks().german_ui = saved_ui_; }

private:
    std::function<bool()> saved_ui_;
};

TEST_F(NetworkNames, EachKindAndInterfaceRecordByItsRule)
{
    // Each row holds a function that makes the network instead of the network itself, so rows with
    // different classes and setup steps fit in one table and each starts from a fresh object.
    struct name_case {
        const char* what;
        std::function<std::shared_ptr<CDALINetwork>()> network;
        const wchar_t* name;
    };
    // The rows also fix the order of the rules. Interface type 11 alone gives the USB interface
    // name, but with type 458 and no article it gives "Unknown DALI Bus", so the device-type id
    // decides before the interface type. USB suffixes are matched whole: "-30-X" is unknown
    // although it begins with "-30", unlike the gateway's "-B".
    const name_case cases[] = {
        {"virtual bus",
         [] {
             auto n = std::make_shared<CDALINetwork>();
             n->set_bus_interface(std::make_shared<DALISimBus>());
             return n;
         },
         L"Virtual DALI Bus"},
        // Multi-line gateways: the article wins over "-B", which counts anywhere in the suffix.
        {"gateway", [] { return make<DALIHollin>(); }, L"Presdan DALI multi-line gateway"},
        {"gateway, second article", [] { return make<DALIHollin>().article(multi_line_gateway_2).suffix("-B"); },
         L"Presdan DALI multi-line gateway 2"},
        {"gateway, -B inside the suffix", [] { return make<DALIHollin>().article(1).suffix("-X-B2"); },
         L"Presdan DALI multi-line gateway B"},
        {"gateway, -b is not -B", [] { return make<DALIHollin>().suffix("-b"); }, L"Presdan DALI multi-line gateway"},
        // Websocket and cloud networks: unknown or missing articles are the first display gateway.
        {"websocket, second display gateway",
         [] { return make<KIRT_Websocket_DALI_Network>().article(display_gateway_2); }, L"Presdan DALI display gateway 2"},
        {"websocket, Ulvo gateway", [] { return make<KIRT_Websocket_DALI_Network>().article(ulvo_gateway); },
         L"Presdan Ulvo gateway"},
        {"websocket, unknown article", [] { return make<KIRT_Websocket_DALI_Network>().article(1234); },
         L"Presdan DALI display gateway"},
        {"websocket, no article", [] { return make<KIRT_Websocket_DALI_Network>(); }, L"Presdan DALI display gateway"},
        {"cloud, WLAN gateway", [] { return make<KIRT_Tavrish_Cloud_DALI_Network>().article(wlan_gateway); },
         L"Presdan DALI WLAN gateway"},
        {"cloud, IoT gateway", [] { return make<KIRT_Tavrish_Cloud_DALI_Network>().article(iot_gateway_2); },
         L"Presdan DALI IoT gateway 2"},
        {"websocket line 2", [] { return std::make_shared<KIRT_Websocket_Line>(2); }, L"DALI Bus 2"},
        {"PLC bus, its own name",
         [] {
             // Built without the builder, which has no setter for the name and whose make() passes
             // no constructor argument.
             auto bus = std::make_shared<PhoenixContactPLCNextBus>(1);
             bus->name = L"Halle 3";
             return bus;
         },
         L"Halle 3"},
        // Interface records by device-type id.
        {"RS232 interface", [] { return make<CDALINetwork>().type(444).interface_type(2); },
         L"Presdan RS232 DALI interface"},
        {"USB -30", [] { return make<CDALINetwork>().type(458).article(usb_interface).suffix("-30"); },
         L"Presdan DALI USB interface 30"},
        {"USB -30-DO", [] { return make<CDALINetwork>().type(458).article(usb_interface).suffix("-30-DO"); },
         L"Presdan DALI USB interface 30 DO"},
        {"USB -30-HS", [] { return make<CDALINetwork>().type(458).article(usb_interface).suffix("-30-HS"); },
         L"Presdan DALI USB interface 30 HS"},
        {"USB, other suffix", [] { return make<CDALINetwork>().type(458).article(usb_interface).suffix("-30-X"); },
         L"Unknown DALI Bus"},
        {"USB, no article", [] { return make<CDALINetwork>().type(458).interface_type(11).suffix("-30"); },
         L"Unknown DALI Bus"},
        {"USB bootloader", [] { return make<CDALINetwork>().type(480).interface_type(22); },
         L"Presdan DALI USB interface (bootloader)"},
        // Interface records by interface type.
        {"serial, article A -DE", [] { return make<CDALINetwork>().interface_type(2).article(serial_cable_a).suffix("-DE"); },
         L"Presdan DSI cable DE"},
        {"serial, article A -HS", [] { return make<CDALINetwork>().interface_type(2).article(serial_cable_a).suffix("-HS"); },
         L"Presdan DSI cable HS"},
        {"serial, article A", [] { return make<CDALINetwork>().interface_type(2).article(serial_cable_a); },
         L"Presdan DSI cable"},
        {"serial, article B -DE", [] { return make<CDALINetwork>().interface_type(2).article(serial_cable_b).suffix("-DE"); },
         L"Presdan DSI cable 2"},
        {"serial, other article", [] { return make<CDALINetwork>().interface_type(2).article(7).suffix("-DE"); },
         L"Presdan serial DALI cable"},
        {"DSI monitor, hardware code 2", [] { return make<CDALINetwork>().interface_type(6).product_code(2); },
         L"Presdan DSI monitor 2"},
        {"DSI monitor, other code", [] { return make<CDALINetwork>().interface_type(6).product_code(3); },
         L"Presdan DSI monitor"},
        {"serial 3, hardware code 2", [] { return make<CDALINetwork>().interface_type(10).product_code(2); },
         L"Presdan DALI serial interface 3 (rev. 2)"},
        {"type 19 is the RS232 interface", [] { return make<CDALINetwork>().interface_type(19); },
         L"Presdan RS232 DALI interface"},
        {"USB by type", [] { return make<CDALINetwork>().interface_type(11); }, L"Presdan DALI USB interface"},
        {"type 20 is outside 1..19", [] { return make<CDALINetwork>().interface_type(20); }, L"Unknown DALI Bus"},
        {"type 0", [] { return make<CDALINetwork>().interface_type(0); }, L"Unknown DALI Bus"},
        {"no interface record", [] { return make<CDALINetwork>(); }, L"Unknown DALI Bus"},
    };
    for (const name_case& c : cases) {
        // The local pointer keeps the network alive while the name function works on a reference
        // to it.
        const std::shared_ptr<CDALINetwork> network = c.network();
        // Comparing with an optional keeps "no name at all" (nullopt) apart from an empty name.
        // The two checks after the loop depend on that difference.
        EXPECT_EQ(network_display_name(*network), std::optional<std::wstring>(c.name)) << c.what;
    }
    EXPECT_EQ(network_display_name(CDALIDevice(0, 1, 0)), std::nullopt) << "a device is no network";
    PhoenixContactPLCNextBus unnamed_bus(0);
    EXPECT_EQ(network_display_name(unnamed_bus), std::optional<std::wstring>(L"")) << "a PLC bus keeps its own, empty name";
}

TEST_F(NetworkNames, OwnNamesStayFirstThroughTheNameHook)
{
    std::wstring out;
    std::shared_ptr<CDALINetwork> usb = make<CDALINetwork>().type(458).article(usb_interface).suffix("-30");
    EXPECT_EQ(get_network_display_name(out, usb, 0), L"Presdan DALI USB interface 30") << "an unnamed network";

    usb->name = L"Treppenhaus";
    // An empty result does not mean that the network is nameless: here it tells the caller to use
    // the network's own name, which the call leaves unchanged.
    EXPECT_EQ(get_network_display_name(out, usb, 0), L"") << "a named network keeps its name: callers show it";
    EXPECT_EQ(usb->name, L"Treppenhaus");
    EXPECT_EQ(get_network_title(*usb), L"Treppenhaus");

    // The other cause of an empty result: the name is empty, and the rule for a PLC bus hands back
    // that same empty name instead of a default.
    std::shared_ptr<CDALINetwork> bus = std::make_shared<PhoenixContactPLCNextBus>(0);
    EXPECT_EQ(get_network_display_name(out, bus, 8), L"") << "an unnamed PLC bus has no name to give";
}

}  // namespace

// The catalogue's article of a device's class and type is the article by
// which the catalogue types a found device: read back as an article number
// it gives the same type. A type the catalogue sells under no article, or
// a class it has no article of that type for, gives none.
TEST(CatalogueArticleText, TheArticleOfATypeTypesItsDevicesAgain)
{
    // This test does not use the fixture, so it joins the catalogue itself and also works when run
    // alone.
    install_catalogue_services();
    // Counts the types that have an article. Without the check after the loops, a catalogue that
    // returned only empty texts would skip every round and still pass.
    int named = 0;
    for (const int device_class : {device_class::control_gear, device_class::dali2_control_device}) {
        for (int type = 1; type < 1000; ++type) {
            CDALIDevice d;
            d.device_class = device_class;
            d.type = type;
            const std::wstring article = d.get_catalogue_article_text();
            if (article.empty()) continue;
            ++named;
            SCOPED_TRACE(type);
            // Must stop the test here: std::stoi below throws on text without leading digits, and
            // would read "123-4" as 123 without complaint.
            ASSERT_EQ(article.find_first_not_of(L"0123456789"), std::wstring::npos) << "a decimal article number";
            // A second device that gets only the class and the article. Its type is not set, so
            // the lookup has to find the type from those two.
            CDALIDevice found;
            found.device_class = device_class;
            found.article_number = std::stoi(article);
            found.set_valid(device_valid::article_number);
            EXPECT_EQ(lookup_catalogue_type_id(found), type);
        }
    }
    EXPECT_GT(named, 3);
    CDALIDevice unknown;
    // Lies above the range tried in the loops, and stands for a type the catalogue does not know.
    unknown.type = 9999;
    EXPECT_TRUE(unknown.get_catalogue_article_text().empty());
}
