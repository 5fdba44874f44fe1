// The DT8-to-DT6 converter's record: the gear record with its options bank,
// then the converter's own version word; a newer version is refused and an
// earlier record of this program without the word still loads.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "configurator/settings/dali2_gear_family_settings.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

namespace {

using converter_t = DT8_to_DT6_DeviceSettings;

// A converter with cells 5, 7 and 8 of its options bank, number 2, filled; the tests look for
// these values after loading.
converter_t with_options()
{
    converter_t s;
    DALI2MemoryBank& bank = s.get_memory_bank(2);
    bank.cells[5] = optional_byte(1);
    bank.cells[7] = optional_byte(30);
    bank.cells[8] = optional_byte(1);
    return s;
}

// Goes through write_object, so the bytes begin with a class record holding schema and name, which
// Serialize alone does not write.
std::vector<uint8_t> object_bytes(const converter_t& s)
{
    platform::CArchive ar;
    ar.write_object(&s);
    return ar.buffer();
}

// Nothing may remain after the object, or the load and store sides disagree about the record's
// length.
std::shared_ptr<converter_t> read_back(const std::vector<uint8_t>& bytes)
{
    platform::CArchive ar(bytes);
    auto back = ar.read_object<converter_t>();
    EXPECT_EQ(ar.remaining(), 0u);
    return back;
}

TEST(ConverterSettings, TheRecordEndsWithItsVersionAndANewerOneIsRefused)
{
    // read_object finds the class by its name in the archive, so the class must be registered
    // first.
    register_plain_gear_archive_classes(platform::archive_classes());
    converter_t s = with_options();
    platform::CArchive ar;
    s.Serialize(ar);
    const std::vector<uint8_t> bytes = ar.buffer();
    ASSERT_GE(bytes.size(), 4u);
    // The version word 1, low byte first, ends the record.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{1, 0, 0, 0}));

    std::shared_ptr<converter_t> back = read_back(object_bytes(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get_memory_bank(2).cells[7], optional_byte(30));

    struct version_case {
        uint8_t version;
        bool loads;
    };
    for (const version_case c : {version_case{0, true}, version_case{1, true}, version_case{2, false},
                                 version_case{255, false}}) {
        SCOPED_TRACE(static_cast<int>(c.version));
        std::vector<uint8_t> record = bytes;
        // Patches the low byte of the final word; the other three are zero, so the version becomes
        // exactly this value.
        record[record.size() - 4] = c.version;
        platform::CArchive load(record);
        converter_t target;
        // Differs from the 1 in the record, so this cell shows whether the load replaced the bank.
        target.get_memory_bank(2).cells[5] = optional_byte(0);
        if (c.loads) {
            target.Serialize(load);
            EXPECT_EQ(target.get_memory_bank(2).cells[5], optional_byte(1));
            continue;
        }
        try {
            target.Serialize(load);
            ADD_FAILURE() << "a newer record loaded";
        } catch (const platform::CUserException& e) {
            EXPECT_EQ(e.string_id(), platform::file_newer_version_text_id);
        }
        // The version is read last, after the bank data, so the values read before it must not
        // have reached the target.
        EXPECT_EQ(target.get_memory_bank(2).cells[5], optional_byte(0)) << "a refused record changes nothing";
    }
}

TEST(ConverterSettings, AnEarlierRecordWithoutTheVersionWordStillLoads)
{
    register_plain_gear_archive_classes(platform::archive_classes());
    std::vector<uint8_t> bytes = object_bytes(with_options());
    // The class record's schema word sits before the name's length.
    const std::string name = "DT8_to_DT6_DeviceSettings";
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    // Steps back over two bytes of name length and two of schema.
    const size_t schema = static_cast<size_t>(at - bytes.begin()) - 4;
    EXPECT_EQ(bytes[schema], 4);
    // Schema 3 marks the earlier form, and its record has no version word, so the last four bytes
    // are cut off too.
    bytes[schema] = 3;
    bytes.resize(bytes.size() - 4);
    std::shared_ptr<converter_t> back = read_back(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get_memory_bank(2).cells[8], optional_byte(1));
}

}  // namespace
