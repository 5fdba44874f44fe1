// The PLCnext identification against a scripted controller interface: what
// is asked, in which order and with which namespace index, how answers fill
// the settings, and how a lost connection and silence are taken.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QLabel>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/plcnext_page.h"
#include "configurator/pages/multi_device/plcnext_identification.h"
#include "platform/messages/window_messages.h"

namespace {

// A controller interface answering by feature and variable name.
struct scripted_controller {
    // Only the sign matters to the script: a value above zero lets the serial number through, and
    // the result is then the text's length, not this 16. Zero or less is returned as it stands.
    int connection = 16;  // the serial number's result; -20: not connected
    std::string serial = "1234567";
    std::string maker = "Phoenix Contact";
    // Also only a gate: zero or less is returned without an index being written, anything above
    // gives the two bytes of namespace_index.
    int namespace_result = 2;
    uint16_t namespace_index = 3;
    // Raw answers as they are put into the block. The texts bring their own NUL, while the counter
    // is four plain bytes: 0x01 * 256 + 0x02 = 258.
    std::map<std::string, std::vector<uint8_t>> variables = {
        {"ThisDevice.Model", {'A', 'X', 'C', ' ', 'F', ' ', '2', '1', '5', '2', 0}},
        {"ThisDevice.DeviceRevision", {'0', '3', 0}},
        {"ThisDevice.HardwareRevision", {'0', '2', 0}},
        {"ThisDevice.SoftwareRevision", {'2', '0', '2', '4', '.', '0', 0}},
        {"ThisDevice.RevisionCounter", {0x00, 0x00, 0x01, 0x02}},
    };
    // Every feature handled below is logged here, but namespaces grows only with variable reads. A
    // full read therefore leaves eight entries here and five there.
    std::vector<std::string> asked;
    std::vector<uint16_t> namespaces;

    // The request's block serves both ways: the answer overwrites the question in r.data, and the
    // return value is its length, or a negative number for a failure.
    int operator()(feature_request& r)
    {
        // Copies the text without a NUL but counts one in the result, so "1234567" gives 8. The
        // copy is cut at the end of the block; the returned length is not.
        const auto text = [&](const std::string& s, size_t at) {
            std::memcpy(r.data + at, s.data(), std::min(s.size(), sizeof r.data - at));
            return static_cast<int>(s.size() + 1);
        };
        switch (r.feature) {
        case plcnext_feature::serial_number:
            asked.push_back("serial");
            if (connection <= 0) return connection;
            return text(serial, 0);
        case plcnext_feature::manufacturer: asked.push_back("maker"); return text(maker, 0);
        case plcnext_feature::namespace_index:
            asked.push_back("namespace");
            if (namespace_result <= 0) return namespace_result;
            // The index travels low byte first: 3 becomes 03 00.
            r.data[0] = static_cast<uint8_t>(namespace_index);
            r.data[1] = static_cast<uint8_t>(namespace_index >> 8);
            return 2;
        case plcnext_feature::read_variable: {
            // A variable request has a four-byte head, with the namespace index in bytes 0 and 1
            // and the identifier's type in byte 2; the name follows from byte 4 up to its NUL. It
            // is copied out here because the answer is written over the same place.
            const std::string name(reinterpret_cast<const char*>(r.data + 4));
            asked.push_back(name);
            namespaces.push_back(static_cast<uint16_t>(r.data[0] | r.data[1] << 8));
            EXPECT_EQ(r.data[2], 1) << "string identifier";
            const auto found = variables.find(name);
            if (found == variables.end()) return -5;
            // The value goes behind the head, but the result counts the value's bytes alone. It is
            // the full size even where the copy was cut: a value of 300 bytes reports 300, so the
            // reader has to keep to the block itself.
            std::memcpy(r.data + 4, found->second.data(), std::min(found->second.size(), sizeof r.data - 4));
            return static_cast<int>(found->second.size());
        }
        default: return -1;
        }
    }
};

struct PLCnextIdentification : ::testing::Test {
    // Requires that the node still has its settings; a test that resets them must not call this.
    PLCnextSettings& settings() { return static_cast<PLCnextSettings&>(*node->settings); }
    // The lambda hands on to the fixture's own controller, so the log of questions and later
    // changes to the script are seen on both sides. A controller passed by value would keep its
    // log in the copy.
    bool read() { return read_plcnext_identification(*node, [this](feature_request& r) { return controller(r); }); }
    std::shared_ptr<PhoenixContactPLCNext> node = std::make_shared<PhoenixContactPLCNext>();
    scripted_controller controller;
};

TEST_F(PLCnextIdentification, FillsTheTextsInOrder)
{
    ASSERT_TRUE(read());
    EXPECT_EQ(controller.asked, (std::vector<std::string>{"serial", "maker", "namespace", "ThisDevice.Model",
                                                          "ThisDevice.DeviceRevision", "ThisDevice.HardwareRevision",
                                                          "ThisDevice.SoftwareRevision", "ThisDevice.RevisionCounter"}));
    // Five elements of value 3, one for each variable; with braces it would be the two elements 5
    // and 3.
    EXPECT_EQ(controller.namespaces, std::vector<uint16_t>(5, 3));
    EXPECT_EQ(settings().serial_number, L"1234567");
    EXPECT_EQ(settings().manufacturer, L"Phoenix Contact");
    EXPECT_EQ(settings().model, L"AXC F 2152");
    EXPECT_EQ(settings().device_revision, L"03");
    EXPECT_EQ(settings().hardware_revision, L"02");
    EXPECT_EQ(settings().software_revision, L"2024.0");
    EXPECT_EQ(settings().revision_counter, L"258") << "the counter 00 00 01 02 is big-endian";
    EXPECT_TRUE(settings().is_complete());
}

TEST_F(PLCnextIdentification, WithoutNamespaceAnswerIndexFourIsUsed)
{
    // A failed answer returns before namespace_index is written, so the scripted 3 can't reach the
    // requests and the 4 seen below comes from the reader.
    controller.namespace_result = -3;
    ASSERT_TRUE(read());
    EXPECT_EQ(controller.namespaces, std::vector<uint16_t>(5, 4));
    EXPECT_EQ(settings().model, L"AXC F 2152");
}

TEST_F(PLCnextIdentification, ALostConnectionMarksTheNodeOfflineAndKeepsTheTexts)
{
    ASSERT_TRUE(read());
    controller.connection = plcnext_feature::not_connected;
    // A different serial number, so that a text taken over despite the lost connection would show
    // in the checks below.
    controller.serial = "changed";
    // The first read has already logged its eight questions.
    controller.asked.clear();
    EXPECT_FALSE(read());
    EXPECT_TRUE(node->is_offline());
    EXPECT_EQ(controller.asked, std::vector<std::string>{"serial"}) << "nothing more is asked";
    EXPECT_EQ(settings().serial_number, L"1234567");
    EXPECT_EQ(settings().model, L"AXC F 2152");

    controller.connection = 16;
    EXPECT_TRUE(read());
    EXPECT_FALSE(node->is_offline()) << "back online with the next answer";
}

TEST_F(PLCnextIdentification, AControllerThatAnswersNothingLeavesTheIdentificationUnread)
{
    controller.connection = -7;
    controller.namespace_result = -7;
    controller.maker.clear();
    // The copy still fills the block for questions its script can answer, but the lambda replaces
    // each result by -7. A model text written into the block must then not be taken, because the
    // result says failure.
    scripted_controller silent = controller;
    EXPECT_FALSE(read_plcnext_identification(*node, [&](feature_request& r) {
        silent(r);
        return -7;
    }));
    EXPECT_FALSE(settings().is_complete());
    EXPECT_TRUE(settings().model.empty());
}

TEST_F(PLCnextIdentification, TextsAreBoundedByTheBlockWithoutTheirNul)
{
    controller.variables["ThisDevice.Model"] = std::vector<uint8_t>(300, 'M');  // no NUL within the block
    ASSERT_TRUE(read());
    EXPECT_EQ(settings().model, std::wstring(248, L'M'));

    // The second argument ends up in byte 3, the last of the head, and the name starts behind it.
    const feature_request r = make_variable_request(4, 12, std::string(400, 'n'));
    EXPECT_EQ(r.data[sizeof r.data - 1], 0) << "an overlong name is cut, its NUL kept";
    EXPECT_EQ(r.data[3], 12);
}

TEST_F(PLCnextIdentification, ANodeWithoutItsSettingsIsNotRead)
{
    // The settings are what a read fills, so without them it has to end before the first question;
    // the empty log shows that.
    node->settings.reset();
    EXPECT_FALSE(read());
    EXPECT_TRUE(controller.asked.empty());
    EXPECT_FALSE(read_plcnext_identification(*node)) << "no bus-server interface";
}

}  // namespace

// The page shows what a read filled in under the ids of its dialog: the
// device revision and the counter after a blank, the controller's address.
TEST_F(PLCnextIdentification, ThePageShowsTheIdentificationUnderItsDialogIds)
{
    // Qt needs its application object before the first widget is constructed.
    page_test_app();
    node->host = "192.168.1.10";
    node->port = 41100;
    // The read comes before the activation, and read_device is not called: the page shows what the
    // settings hold when it is activated.
    ASSERT_TRUE(read());
    plc_next_page page;
    page.activate(0, node);
    // Looks a label up by its dialog id and gives nullptr if none has it, which the loop below
    // asserts on before using the text.
    const auto label = [&](int id) -> QLabel* {
        for (QLabel* l : page.findChildren<QLabel*>())
            if (l->property("dlg_item_id").toInt() == id) return l;
        return nullptr;
    };
    const std::pair<int, const char*> shown[] = {
        {1430, "AXC F 2152"}, {1418, "Phoenix Contact"}, {1419, "1234567"}, {2062, "Netzwerkadresse"},
        {2061, "192.168.1.10:41100"}, {1428, "03 258"}, {1429, "02"}, {1417, "2024.0"},
    };
    for (const auto& [id, text] : shown) {
        QLabel* l = label(id);
        ASSERT_NE(l, nullptr) << id;
        EXPECT_EQ(l->text(), QString::fromUtf8(text)) << id;
    }
    bool picture_found = false;
    for (QWidget* w : page.findChildren<QWidget*>()) picture_found |= w->property("dlg_item_id").toInt() == 2055;
    EXPECT_TRUE(picture_found);
}

// A read into a copy on another thread leaves the node and its settings as
// they are; the node takes the result when it is handed back.
TEST_F(PLCnextIdentification, AReadIntoACopyTouchesTheNodeOnlyWhenHandedBack)
{
    // Starts offline, so that a read which wrote the connection itself would be noticed: the
    // scripted controller answers and would bring the node online.
    node->set_offline(true);
    PLCnextSettings copy = settings();
    plcnext_read_outcome outcome;
    // std::ref keeps the script from being copied into the callable. The outcome and the copy are
    // written by the worker and looked at here only after join(), so they need no lock.
    std::thread worker([&] { outcome = read_plcnext_identification_into(copy, std::ref(controller)); });
    worker.join();
    EXPECT_TRUE(outcome.asked && outcome.connected && outcome.answered);
    EXPECT_EQ(copy.model, L"AXC F 2152");
    EXPECT_TRUE(copy.is_complete());
    EXPECT_TRUE(settings().model.empty()) << "the node's settings are not written by the read";
    EXPECT_FALSE(settings().is_complete());
    EXPECT_TRUE(node->is_offline()) << "nor its connection";

    // The step that writes to the node, back on the test's own thread: both the connection and the
    // texts come from the copy and its outcome.
    apply_plcnext_identification(*node, copy, outcome);
    EXPECT_FALSE(node->is_offline());
    EXPECT_EQ(settings().model, L"AXC F 2152");
    EXPECT_EQ(settings().revision_counter, L"258");
    EXPECT_EQ(settings().serial_number, L"1234567");
    EXPECT_TRUE(settings().is_complete());

    // The connection lost: the node is marked offline and keeps its texts.
    controller.connection = plcnext_feature::not_connected;
    PLCnextSettings lost = settings();
    // Differs from the node's text, so handing over the copy's texts after a lost connection would
    // be caught.
    lost.model = L"stale";
    outcome = read_plcnext_identification_into(lost, std::ref(controller));
    EXPECT_TRUE(outcome.asked && !outcome.connected && !outcome.answered);
    apply_plcnext_identification(*node, lost, outcome);
    EXPECT_TRUE(node->is_offline());
    EXPECT_EQ(settings().model, L"AXC F 2152");
}

// The page's read changes the node's connection: it asks the application to
// refresh the document's views (thread message WM_USER+140, 1164) once, and
// the next read of the page (the activation after the refresh) is skipped.
TEST_F(PLCnextIdentification, AChangedConnectionRefreshesTheViewsAndSkipsTheNextRead)
{
    page_test_app();
    // A bus-server interface without its access library answers as connected.
    node->bus_interface = std::make_shared<Braxmoor>();
    // The read will find the interface connected, so starting offline is what makes it a change;
    // without a change no refresh is asked for, as the third read shows.
    node->set_offline(true);
    platform::MSG msg;
    // Empties the thread's queue, so that messages left over from before are not counted as
    // refreshes.
    while (platform::PeekMessage(&msg)) {
    }
    set_application_thread_id(platform::GetCurrentThreadId());
    // The flag is static and shared by all pages, so a value left by an earlier use would swallow
    // the first read.
    plc_next_page::plcnext_refresh_pending = false;
    plc_next_page page;
    page.activate(0, node);
    page.read_device();
    // One limit for all the waits of this test. The loops process events instead of sleeping,
    // because the read's outcome reaches the page through the event loop.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (page.reading() && std::chrono::steady_clock::now() < limit) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(page.reading());
    EXPECT_FALSE(node->is_offline());
    EXPECT_TRUE(plc_next_page::plcnext_refresh_pending);
    // Each comparison adds 1 or 0, so this counts the matching messages while it empties the
    // queue. The later count goes on from the same total, which must stay at 1.
    int refreshes = 0;
    while (platform::PeekMessage(&msg)) refreshes += msg.message == 1164 && msg.wParam == 0 && msg.lParam == 0;
    EXPECT_EQ(refreshes, 1);

    // Skipping uses the flag up: no read starts, and the flag is false again, so the following
    // call reads normally.
    page.read_device();
    EXPECT_FALSE(page.reading()) << "the read after the refresh is skipped";
    EXPECT_FALSE(plc_next_page::plcnext_refresh_pending);
    page.read_device();
    EXPECT_TRUE(page.reading()) << "the one after it reads";
    while (page.reading() && std::chrono::steady_clock::now() < limit) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(plc_next_page::plcnext_refresh_pending) << "no change, no refresh";
    while (platform::PeekMessage(&msg)) refreshes += msg.message == 1164;
    EXPECT_EQ(refreshes, 1);

    // A refresh asked for another controller skips no read of this one.
    plc_next_page::plcnext_refresh_pending = true;
    // A pending refresh also records which controller it was asked for. With that emptied it no
    // longer matches this page's node, so the read goes ahead and the flag is cleared all the
    // same.
    plc_next_page::plcnext_refresh_pending_for.reset();
    page.read_device();
    EXPECT_TRUE(page.reading()) << "another controller's refresh does not swallow this read";
    EXPECT_FALSE(plc_next_page::plcnext_refresh_pending);
    while (page.reading() && std::chrono::steady_clock::now() < limit) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The id is process-wide; taken back so that later tests do not post to this thread.
    set_application_thread_id(0);
}
