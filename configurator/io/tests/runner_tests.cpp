/*
 * Checks how the results of single steps fold into one, how run_io_actions walks a list of steps,
 * and how edited settings travel between a device and its editing copy. The IoRunner fixture puts
 * one device into a network list and registers that list globally, since device steps carry only
 * an id and look the device up through it. Steps log their names in ran and the tracker logs its
 * calls, so order and early exit can be compared exactly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "configurator/bus/bus_interface.h"
#include "configurator/io/base_device_io.h"
#include "configurator/model/tests/test_settings.h"
#include "configurator/sending/network_list.h"

namespace {

// Plain integers rather than io_results_t, so that a row can also hold numbers no step may return,
// such as 12 or -1.
struct fold_case {
    std::vector<int32_t> values;
    int32_t expected;
};

TEST(IoResultFold, TableOfResults)
{
    // An empty row gives 8, and so does a lone 9, while 10 survives alone but gives way to a 1 or
    // a 6. A 1 and a 6 make 2 in either order. A 4 is kept through a later 1, and a 5 through a
    // later 0.
    const fold_case cases[] = {
        {{}, 8},
        {{1, 6}, 2},
        {{6, 1}, 2},
        {{10, 1}, 1},
        {{10}, 10},
        {{9}, 8},
        {{1, 9}, 1},
        {{6, 6}, 6},
        {{1, 4, 1}, 4},
        {{1, 2, 1}, 2},
        {{2, 6}, 2},
        {{10, 6}, 6},
        {{1, 10}, 1},
        {{11}, 8},
        {{11, 1}, 1},
        {{0}, 0},
        {{1, 3}, 3},
        {{1, 5, 0}, 5},
        {{7}, 7},
        {{8, 1}, 8},
        // A value no step may give is a failure, never "nothing".
        {{1, 12}, 7},
        {{-1, 1}, 7},
        {{1, 0x7fffffff}, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(combine_io_results_of(c.values), c.expected) << ::testing::PrintToString(c.values);
    }
}

TEST(IoResultFold, AccumulateStartsFromTheFoldStart)
{
    // Each call updates acc in place and returns it, so every line continues from the one before.
    // The start value must be neutral: if it counted as a success, the first line would already
    // give io_partial.
    io_results_t acc = io_fold_start;
    EXPECT_EQ(accumulate_io_result(acc, io_not_supported), io_not_supported);
    EXPECT_EQ(accumulate_io_result(acc, io_success), io_partial);
    EXPECT_EQ(acc, io_partial);
    EXPECT_EQ(accumulate_io_result(acc, io_command_failed), io_command_failed);
}

class recording_tracker : public ProgressTrackerInterface {
public:
    void advance() override { calls.push_back("advance"); }
    void set_position(int p) override { calls.push_back("pos " + std::to_string(p)); }
    void set_range(int r) override { calls.push_back("range " + std::to_string(r)); }
    int get_range() override { return 0; }
    void set_text(const std::wstring& t) override { calls.push_back("text " + std::string(t.begin(), t.end())); }
    std::vector<std::string> calls;
};

// An I/O class whose lists a test fills.
class listed_io : public BaseDeviceIO {
public:
    // Any kind but io_read gets an empty list, which is how a test reaches the runner's empty-list
    // case.
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice&) override
    {
        return kind == io_read ? steps : std::vector<io_action>{};
    }
    bool supports_io_action(io_actions kind) override { return kind == io_read; }
    io_results_t read_device(CDALIDevice&) override { return io_success; }
    io_results_t write_device(CDALIDevice&, BaseDeviceSettings&) override { return io_success; }
    std::vector<io_action> steps;
};

class IoRunner : public ::testing::Test {
protected:
    void SetUp() override
    {
        network = std::make_shared<CDALINetwork>();
        device = network->get_or_add_sub_device(1, 3, device_class::control_gear);
        // Both objects are needed: the write trampoline reports io_wrong_settings once
        // settings_backup is gone, even while settings is still there.
        device->settings = std::make_shared<TestSettings>();
        device->settings_backup = std::make_shared<TestSettings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    // The registered pointer refers to the fixture's own list, so it is withdrawn before that list
    // is destroyed.
    void TearDown() override { set_io_document_networks(nullptr); }

    io_action fixed(const char* name, int32_t r)
    {
        return io_action(name, [this, r, name = std::string(name)] {
            ran.push_back(name);
            return static_cast<io_results_t>(r);
        });
    }

    DALINetworkList list;
    std::shared_ptr<CDALINetwork> network;
    device_ptr device;
    listed_io io;
    recording_tracker tracker;
    std::vector<std::string> ran;
};

TEST_F(IoRunner, ProgressShowsEachStepAndLeavesTheLastUnitToTheCaller)
{
    // Three steps give range 4, one more than the steps, and positions stop at 2, the index of the
    // last step. A step's text comes before its position, and the unnamed step sends no text. The
    // results 1 and 6 make io_partial, which the final 10 leaves alone.
    io.steps = {fixed("one", 1), fixed("", 6), fixed("three", 10)};
    io.set_progress_tracker(&tracker);
    EXPECT_EQ(io.run_io_actions(io_read, *device), io_partial);
    const std::vector<std::string> expected{"range 4", "text one", "pos 0", "pos 1", "text three", "pos 2"};
    EXPECT_EQ(tracker.calls, expected);
}

TEST_F(IoRunner, StopsAtTheFirstFailureAndEmptyListsFail)
{
    io.steps = {fixed("a", 1), fixed("b", 5), fixed("c", 1)};
    EXPECT_EQ(io.run_io_actions(io_read, *device), io_command_failed);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));

    // Attached only now, so the log covers just the empty write list: it fails before a range is
    // set. The plain fold of no results gives 8 instead.
    io.set_progress_tracker(&tracker);
    EXPECT_EQ(io.run_io_actions(io_write, *device), io_failed);
    EXPECT_TRUE(tracker.calls.empty());

    io.steps = {io_action("no callable", {})};
    EXPECT_EQ(io.run_io_actions(io_read, *device), io_failed);
    io.steps = {fixed("neutral", 9)};
    EXPECT_EQ(io.run_io_actions(io_read, *device), io_nothing_done);
}

TEST_F(IoRunner, AbortLeavesTheRunAtOnce)
{
    io.steps = {fixed("a", 1), io_action("abort", []() -> io_results_t { throw DALIOperationAborted(); }),
                fixed("c", 1)};
    EXPECT_THROW(io.run_io_actions(io_read, *device), DALIOperationAborted);
    EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
}

TEST_F(IoRunner, StepsFindTheirDeviceAfreshEachTime)
{
    // Copied out because the remove step resets device while the later step still needs the id.
    const uint32_t id = device->id;
    int calls = 0;
    io_step_function<TestSettings> step = [&](CDALIDevice& d, TestSettings&) {
        ++calls;
        EXPECT_EQ(d.id, id);
        return io_success;
    };
    io.steps = {make_device_step<TestSettings>("first", id, step),
                io_action("remove", [&] {
                    network->remove_child_by_id(id);
                    device.reset();
                    return io_success;
                }),
                make_device_step<TestSettings>("second", id, step)};
    // Keeps the object behind the runner's reference alive after the remove step drops the other
    // pointers. The second step thus fails because its lookup by id finds nothing, and its body
    // does not run.
    device_ptr keep = device;
    EXPECT_EQ(io.run_io_actions(io_read, *keep), io_device_missing);
    EXPECT_EQ(calls, 1);
}

TEST_F(IoRunner, TrampolinesRefuseMissingOrForeignSettings)
{
    const uint32_t id = device->id;
    io_step_function<TestSettings> ok = [](CDALIDevice&, TestSettings&) { return io_success; };
    EXPECT_EQ(call_with_device_settings<TestSettings>(id, ok), io_success);
    EXPECT_EQ(call_with_write_settings<TestSettings>(id, ok), io_success);
    EXPECT_EQ(call_with_device_settings<TestSettings>(id + 1000, ok), io_device_missing);

    device->settings_backup.reset();
    EXPECT_EQ(call_with_write_settings<TestSettings>(id, ok), io_wrong_settings);
    // The settings object still has the right type here; a device class that does not fit is
    // enough for a refusal.
    device->device_class = device_class::dali2_control_device;
    EXPECT_EQ(call_with_device_settings<TestSettings>(id, ok), io_wrong_settings);
    device->device_class = device_class::control_gear;

    // An empty function is not turned into a result: the exception reaches the caller.
    EXPECT_THROW(call_with_device_settings<TestSettings>(id, {}), std::bad_function_call);
    set_io_document_networks(nullptr);
    EXPECT_EQ(call_with_device_settings<TestSettings>(id, ok), io_device_missing);
}

TEST(IoActionNames, TextIdsChooseTheirTable)
{
    // Id 123 goes to the resource loader. Ids from 20000 up to 20340 go to the other table with
    // 20000 subtracted, and 20341 is past its end and gives an empty name.
    io_texts().load_resource_string = [](uint32_t id) { return L"res" + std::to_wstring(id); };
    io_texts().localized_text = [](uint32_t index) { return "loc" + std::to_string(index); };
    EXPECT_EQ(io_action(123u, {}).name, "res123");
    EXPECT_EQ(io_action(20000u, {}).name, "loc0");
    EXPECT_EQ(io_action(20340u, {}).name, "loc340");
    EXPECT_EQ(io_action(20341u, {}).name, "");
    // The hooks are shared by the whole process, so they are cleared here; without them an id
    // gives an empty name.
    io_texts() = {};
    EXPECT_EQ(io_action(5u, {}).name, "");
}

}  // namespace

#include "configurator/adapters/edit_settings.h"

namespace {

TEST(EditSettings, CopiesGoIntoTheObjectsPagesHold)
{
    CDALIDevice device(1, 3, device_class::control_gear);
    EXPECT_EQ(get_device_settings(device), nullptr);
    auto settings = std::make_shared<TestSettings>();
    settings->value = 1;
    device.settings = settings;
    BaseDeviceSettings* edit = get_device_settings(device);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit, settings.get());
    EXPECT_EQ(dynamic_cast<TestSettings*>(edit)->value, 1);

    dynamic_cast<TestSettings*>(edit)->value = 2;
    // Commit copies the value into the existing object and does not swap the pointer, so whoever
    // holds settings sees the 2.
    commit_edit_settings(device);
    EXPECT_EQ(device.settings.get(), settings.get());
    EXPECT_EQ(settings->value, 2);

    settings->value = 3;
    // Reset copies the other way, again into the same editing object, so edit stays valid.
    reset_edit_settings(device);
    EXPECT_EQ(get_device_settings(device), edit);
    EXPECT_EQ(dynamic_cast<TestSettings*>(edit)->value, 3);

    TestSettings imported;
    imported.value = 4;
    ASSERT_TRUE(set_device_settings(device, imported));
    EXPECT_EQ(device.settings.get(), settings.get());
    EXPECT_EQ(get_device_settings(device), edit);
    EXPECT_EQ(dynamic_cast<TestSettings*>(edit)->value, 4);
}

}  // namespace
