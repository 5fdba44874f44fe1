/*
 * Builds firmware packages from a small generated HEX image and checks them from two sides: a
 * separate Python reader prints the fields it finds, and firmware_package loads the same file
 * back. The fixture must write image.hex and install the secrets before a test body builds
 * anything. Further tests alter package bytes to see load refuse them, and check the 16-bit
 * checksum by itself.
 */
#include <gtest/gtest.h>

#include "common/crypto/sha1.h"
#include "common/firmware/firmware_package.h"
#include "common/firmware/memory_block.h"
#include "common/firmware/tests/file_peer.h"
#include "common/firmware/tests/test_secrets.h"

namespace {

using namespace test_peer;

const char* const reader = FIRMWARE_TEST_DIR "/vrk_reader.py";
const char* const system_python = "/usr/bin/python3";  // with python3-cryptography

class Package : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so nothing runs without the
        // interpreter.
        ASSERT_TRUE(have_program(system_python)) << "python3 and python3-cryptography are required";
        install_firmware_secrets(test_firmware_secrets());
        C_MemoryBlock hex(0x420200);
        // The pattern fills the last 0x200 bytes of the block and wraps at 256: element 85 is 255,
        // element 86 is 2.
        for (int i = 0; i < 0x200; ++i) hex[0x420000 + i] = static_cast<uint8_t>(i * 3);
        // End -1 means the last element, so the export covers 0x420000 to 0x4201FF; variant 0 is
        // hex_linear.
        ASSERT_TRUE(hex.exportFile(dir / "image.hex", 0, 0x420000, -1, 0));
    }
    std::string read_package(const std::filesystem::path& p, const char* key_hex)
    {
        return run(std::string(system_python) + " " + reader + " " + p.string() + " " + key_hex);
    }
    // Constructed before SetUp and destroyed after the test, so each test has its own folder.
    scratch_folder dir;
};

TEST_F(Package, ImagePackageIsReadByAnIndependentReader)
{
    firmware_package p(package_kind::image, dir / "image.hex", 2, 7, 19, 0xA1B2C3D4, 0x5A, L"Gateway ML", L"basic");
    ASSERT_EQ(p.build(dir / "gw.vrk"), 0);
    const std::string found = read_package(dir / "gw.vrk", "000102030405060708090a0b0c0d0e0f");
    EXPECT_NE(found.find("types=0,1,1,255\n"), std::string::npos) << found;
    // The 0x200 image bytes fill block 0. Block 1791 is the last index accepted; the refusal test
    // uses 1792 as the first bad one.
    EXPECT_NE(found.find("blocks=0,1791\n"), std::string::npos) << found;
    EXPECT_NE(found.find("maker=Tavrish\n"), std::string::npos);
    EXPECT_NE(found.find("type=90\nversion=2.7.19\n"), std::string::npos) << found;
    EXPECT_NE(found.find("product=Gateway ML\n"), std::string::npos);
    // The extra id is printed in decimal: 2712847316 is 0xA1B2C3D4, just as type 90 is 0x5A.
    EXPECT_NE(found.find("trailer_maker=Tavrish\ntrailer_product=Gateway ML\ntrailer_extra_id=2712847316\n"),
              std::string::npos)
        << found;
    EXPECT_NE(found.find("trailer_type=90\ntrailer_version=2.7.19\n"), std::string::npos) << found;
    EXPECT_NE(found.find("first_bytes=000306090c0f1215181b1e2124272a2d\n"), std::string::npos) << found;

    firmware_package loaded;
    ASSERT_TRUE(loaded.load(dir / "gw.vrk")) << loaded.load_problem();
    EXPECT_EQ(loaded.kind_of_tag(), package_kind::image);
    EXPECT_EQ(loaded.product_name(), L"Gateway ML");
    EXPECT_EQ(loaded.device_type_id(), 0x5Au);
    EXPECT_EQ(loaded.version_patch(), 19u);

    // Extraction finds the key by the checksum, for either key.
    firmware_package other(package_kind::image, dir / "image.hex", 1, 0, 0, 0, 0x5A, L"ABCDEFGHIJKLMNOPQR", L"BASIC");
    ASSERT_EQ(other.build(dir / "other.vrk"), 0);
    firmware_package other_loaded;
    ASSERT_TRUE(other_loaded.load(dir / "other.vrk"));
    // The 18-letter name given to build comes back cut to its first 16 letters.
    EXPECT_EQ(other_loaded.product_name(), L"ABCDEFGHIJKLMNOP");
    EXPECT_NE(read_bytes(dir / "other.vrk"), read_bytes(dir / "gw.vrk"));
    for (auto* pkg : {&loaded, &other_loaded}) {
        ASSERT_TRUE(pkg->extract_to_file(dir / "out.hex"));
        // The block starts at only 0x100 bytes, so the import has to grow it to reach the image
        // addresses.
        C_MemoryBlock back(0x100);
        ASSERT_NE(back.loadFile(dir / "out.hex", 1), 0);
        for (int i = 0; i < 0x200; ++i) ASSERT_EQ(back[0x420000 + i], static_cast<uint8_t>(i * 3)) << i;
        // With 512-byte blocks, block 1791 starts at 0x420000 + 1791 * 512 = 0x4FFE00, so this
        // reads the first byte of the last block.
        EXPECT_EQ(back[0x4FFE00], 'T');
    }
}

TEST_F(Package, DevicePackageKeepsItsFileByteForByte)
{
    std::string text = read_text(dir / "image.hex");
    std::string crlf;
    // Changing the line endings makes the text differ from what exportFile wrote, so a package
    // that parsed and re-exported the HEX would not return the same bytes.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write_text(dir / "crlf.hex", crlf);
    firmware_package p(package_kind::device, dir / "crlf.hex", 1, 2, 3, 0, 0x35, L"Dimmer", L"basic");
    ASSERT_EQ(p.build(dir / "dev.vrk"), 0);
    const std::string found = read_package(dir / "dev.vrk", "00");
    EXPECT_NE(found.find("types=0,3,255\n"), std::string::npos) << found;
    firmware_package loaded;
    ASSERT_TRUE(loaded.load(dir / "dev.vrk"));
    EXPECT_EQ(loaded.kind_of_tag(), package_kind::device);
    ASSERT_TRUE(loaded.extract_to_file(dir / "back.hex"));
    EXPECT_EQ(read_text(dir / "back.hex"), crlf);

    firmware_package iface(package_kind::interface, dir / "crlf.hex", 1, 0, 0, 0, 0, L"USB", L"basic");
    ASSERT_EQ(iface.build(dir / "if.vrk"), 0);
    firmware_package iface_loaded;
    ASSERT_TRUE(iface_loaded.load(dir / "if.vrk"));
    // An interface package loads, but extraction to a file is refused; its content is reachable
    // through main_payload only.
    EXPECT_FALSE(iface_loaded.extract_to_file(dir / "never.hex"));
    std::string payload;
    ASSERT_TRUE(iface_loaded.main_payload(payload));
    EXPECT_EQ(payload, crlf);
}

// Rewrites a package's records and its digest, so that only the change under
// test is wrong.
std::vector<uint8_t> redigest(std::vector<package_section> sections)
{
    std::vector<uint8_t> out;
    auto put = [&](const package_section& s) {
        const uint32_t n = static_cast<uint32_t>(s.payload.size());
        // The length goes out low byte first and counts the payload alone, not the five bytes of
        // length and type: 300 becomes 2C 01 00 00.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
        out.push_back(s.type);
        out.insert(out.end(), s.payload.begin(), s.payload.end());
    };
    // The old digest is dropped here and a new one appended last, computed over all the preceding
    // records with their lengths and types.
    for (const auto& s : sections)
        if (s.type != package_record::digest) put(s);
    const auto d = sha1_compute(out.data(), out.size());
    put(package_section{package_record::digest, std::vector<uint8_t>(d.begin(), d.end())});
    return out;
}

TEST_F(Package, DamagedOrCraftedFilesAreRefused)
{
    firmware_package p(package_kind::image, dir / "image.hex", 1, 0, 0, 0, 0x5A, L"GW", L"basic");
    ASSERT_EQ(p.build(dir / "gw.vrk"), 0);
    const std::vector<uint8_t> good = read_bytes(dir / "gw.vrk");
    const auto& sections = p.sections();

    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    // Offset 0 hits the first record's length and offset 4 its type. The digest record takes the
    // last 25 bytes, so size - 30 falls just before it.
    for (size_t at : {size_t(0), size_t(4), size_t(100), good.size() - 30}) {
        auto flipped = good;
        flipped[at] ^= 0x40;
        cases.push_back({"flipped byte", flipped});
    }
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    // 25 bytes are one whole digest record: 4 of length, 1 of type and 20 of SHA-1.
    cases.push_back({"no digest", std::vector<uint8_t>(good.begin(), good.end() - 25)});
    cases.push_back({"shorter than a record", std::vector<uint8_t>(good.begin(), good.begin() + 4)});
    auto short_block = sections;
    // Section 0 is the header, so section 1 is the first block. Its digest is recomputed, which
    // leaves the wrong size as the only reason to refuse it.
    short_block[1].payload.resize(300);
    cases.push_back({"short block", redigest(short_block)});
    auto bad_index = sections;
    // Payload bytes 3 and 4 hold the block index, low byte first, so 00 07 reads as 0x0700.
    bad_index[1].payload[3] = 0x00;
    bad_index[1].payload[4] = 0x07;  // 1792
    cases.push_back({"block index out of range", redigest(bad_index)});
    auto no_header = sections;
    no_header.erase(no_header.begin());
    cases.push_back({"no header", redigest(no_header)});
    auto huge = good;
    // The first record now claims 0xFFFFFFFF bytes of payload, far more than the file holds.
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
    cases.push_back({"length past the end", huge});

    firmware_package loaded;
    // A good package is loaded first so that the loop can show that a failed load leaves the
    // earlier content in place.
    ASSERT_TRUE(loaded.load(dir / "gw.vrk"));
    for (const auto& [name, bytes] : cases) {
        write_bytes(dir / "bad.vrk", bytes);
        EXPECT_FALSE(loaded.load(dir / "bad.vrk")) << name;
        EXPECT_FALSE(loaded.load_problem().empty()) << name;
        EXPECT_EQ(loaded.product_name(), L"GW") << name;  // unchanged
    }
    auto appended = good;
    // Bytes after the digest record do not make load fail.
    appended.insert(appended.end(), {1, 2, 3});
    write_bytes(dir / "more.vrk", appended);
    EXPECT_TRUE(loaded.load(dir / "more.vrk"));
}

TEST(OnesComplementSum, AddsLittleEndianWordsWithEndAroundCarry)
{
    const uint8_t rfc[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // Read as little-endian words this is 0x0100 + 0x03F2 + 0xF5F4 + 0xF7F6 = 0x1F2DC; adding the
    // carry back gives 0xF2DC + 1 = 0xF2DD.
    EXPECT_EQ(ones_complement_sum16(rfc, sizeof rfc), 0xf2dd);
    const uint8_t odd[] = {0x34, 0x12, 0x78};
    // An odd last byte counts as the low half of a word whose high half is zero, giving 0x12AC.
    EXPECT_EQ(ones_complement_sum16(odd, 3), 0x1234 + 0x78);
    // The same six bytes are summed one byte into the array and from a fresh copy, so the result
    // must not depend on where the data starts in memory.
    EXPECT_EQ(ones_complement_sum16(rfc + 1, 6), ones_complement_sum16(std::vector<uint8_t>(rfc + 1, rfc + 7).data(), 6));
}

}  // namespace
