/*
 * Checks the ciphers and hashes against the openssl command, published vectors and their own
 * inverses. The CryptoPeer tests write random input to a scratch folder, run openssl on it and
 * compare its output with ours. The image cipher tests take their keys from the process-wide
 * firmware secrets, so each must have installed values before it calls the cipher functions. The
 * last test covers the parser of the secrets file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/crypto/ciphers.h"
#include "common/crypto/firmware_secrets.h"
#include "common/crypto/sha1.h"
#include "common/firmware/tests/file_peer.h"

namespace {

using namespace test_peer;

// Lower-case digits, as openssl prints them, so that digests can be compared as strings.
std::string to_hex(const uint8_t* p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// A fixed seed gives the same bytes on each run, so a failure can be repeated.
std::vector<uint8_t> random_bytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// First word of "openssl dgst -r" output.
std::string openssl_digest(const std::string& algorithm, const std::filesystem::path& file)
{
    const std::string out = run("openssl dgst -" + algorithm + " -r " + file.string());
    return out.substr(0, out.find(' '));
}

class CryptoPeer : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a missing openssl is reported
    // once and not as a series of mismatches.
    void SetUp() override { ASSERT_TRUE(have_program("openssl")) << "the openssl command is required"; }
    scratch_folder dir;
};

TEST_F(CryptoPeer, Sha1AndSha256MatchOpensslOverBlockEdges)
{
    // The sizes sit around the 64-byte block. Padding needs one marker byte and eight length
    // bytes, so 55 is the longest message that fits one block and 56 needs a second; 119 is the
    // same edge one block later (64 + 55). 0 covers the empty message, 1000003 a long one that
    // ends inside a block.
    for (size_t n : {0, 1, 55, 56, 63, 64, 65, 119, 1000, 1000003}) {
        const auto data = random_bytes(n, static_cast<unsigned>(n));
        write_bytes(dir / "in.bin", data);
        const auto s1 = sha1_compute(data.data(), data.size());
        EXPECT_EQ(to_hex(s1.data(), 20), openssl_digest("sha1", dir / "in.bin")) << n;
        uint8_t legacy[20];
        const int length = static_cast<int>(n);
        // The pointer form must agree with the array form, which has just been checked against
        // openssl.
        sha1_compute(data.data(), &length, legacy);
        EXPECT_EQ(0, std::memcmp(legacy, s1.data(), 20));
        uint8_t s256[32];
        ASSERT_TRUE(sha256_compute(s256, data.data(), static_cast<int>(n)));
        EXPECT_EQ(to_hex(s256, 32), openssl_digest("sha256", dir / "in.bin")) << n;
    }
}

TEST_F(CryptoPeer, AesEcbAndCbcMatchOpenssl)
{
    const auto key = random_bytes(16, 11);
    const auto iv = random_bytes(16, 12);
    const auto plain = random_bytes(16 * 9, 13);
    write_bytes(dir / "plain.bin", plain);
    // -nopad keeps openssl from adding a padding block; the sizes would differ without it.
    run("openssl enc -aes-128-ecb -nopad -K " + to_hex(key.data(), 16) + " -in " + (dir / "plain.bin").string() +
        " -out " + (dir / "ecb.bin").string());
    const auto ecb = read_bytes(dir / "ecb.bin");
    ASSERT_EQ(ecb.size(), plain.size());
    // In ECB each block stands alone, so openssl's output for the whole file can be checked one
    // 16-byte block at a time.
    for (size_t b = 0; b < plain.size(); b += 16) {
        uint8_t out[16], back[16];
        ASSERT_TRUE(aes128_ecb_encrypt(plain.data() + b, key.data(), out));
        EXPECT_EQ(0, std::memcmp(out, ecb.data() + b, 16)) << b;
        ASSERT_TRUE(aes128_ecb_decrypt(out, key.data(), back));
        EXPECT_EQ(0, std::memcmp(back, plain.data() + b, 16));
    }
    run("openssl enc -aes-128-cbc -nopad -K " + to_hex(key.data(), 16) + " -iv " + to_hex(iv.data(), 16) + " -in " +
        (dir / "plain.bin").string() + " -out " + (dir / "cbc.bin").string());
    EXPECT_EQ(aes128_cbc_encrypt(plain.data(), plain.size(), key.data(), iv.data()), read_bytes(dir / "cbc.bin"));
    const auto cbc = read_bytes(dir / "cbc.bin");
    EXPECT_EQ(aes128_cbc_decrypt(cbc.data(), cbc.size(), key.data(), iv.data()), plain);
    // A partial last block is zero-padded.
    auto padded = std::vector<uint8_t>(plain.begin(), plain.begin() + 20);
    // 20 bytes are one full block and 4 bytes of the next. The result must equal that of the same
    // data extended by hand with 12 zeros to 32 bytes.
    const auto short_cbc = aes128_cbc_encrypt(padded.data(), padded.size(), key.data(), iv.data());
    padded.resize(32, 0);
    EXPECT_EQ(short_cbc, aes128_cbc_encrypt(padded.data(), padded.size(), key.data(), iv.data()));
}

TEST_F(CryptoPeer, ChaCha20MatchesOpensslWithACounterOfZero)
{
    const auto key = random_bytes(32, 21);
    const auto nonce = random_bytes(8, 22);
    const auto plain = random_bytes(1000, 23);
    write_bytes(dir / "plain.bin", plain);
    // openssl takes a 16-byte iv for this cipher, with the block counter at its start. Eight zero
    // bytes before our 8-byte nonce therefore mean a counter of zero.
    run("openssl enc -chacha20 -K " + to_hex(key.data(), 32) + " -iv 0000000000000000" + to_hex(nonce.data(), 8) +
        " -in " + (dir / "plain.bin").string() + " -out " + (dir / "cc.bin").string());
    chacha20_stream s;
    ASSERT_TRUE(s.key_setup(key.data(), 256));
    ASSERT_TRUE(s.iv_setup(nonce.data()));
    auto data = plain;
    // 300 is four 64-byte blocks and 44 bytes, so the second call starts inside a block and must
    // use up the rest of its keystream first.
    ASSERT_TRUE(s.encrypt_bytes(data.data(), 300));  // in two pieces: the stream continues
    ASSERT_TRUE(s.encrypt_bytes(data.data() + 300, data.size() - 300));
    EXPECT_EQ(data, read_bytes(dir / "cc.bin"));
    // A key size of 128 bits is refused.
    EXPECT_FALSE(s.key_setup(key.data(), 128));
}

TEST(Xtea, PublishedVectorsWithWordsAsTheyAreRead)
{
    // The customary vectors give big-endian words; our blocks are read as
    // little-endian words, so the byte forms below are swapped per word.
    const uint32_t key[4] = {0x00010203, 0x04050607, 0x08090a0b, 0x0c0d0e0f};
    uint32_t v[2] = {0x41424344, 0x45464748};
    xtea_encipher(32, v, key);
    EXPECT_EQ(v[0], 0x497df3d0u);
    EXPECT_EQ(v[1], 0x72612cb5u);
    // Deciphering with the same round count must bring back the words enciphered above.
    xtea_decipher(32, v, key);
    EXPECT_EQ(v[0], 0x41424344u);
    const uint32_t zero_key[4] = {};
    uint32_t z[2] = {};
    xtea_encipher(32, z, zero_key);
    EXPECT_EQ(z[0], 0xdee9d4d8u);
    EXPECT_EQ(z[1], 0xf7131ed9u);

    firmware_secrets s;
    // The same key as above in byte form: 3, 2, 1, 0 read as a little-endian word is 0x00010203.
    s.xtea_key = std::array<uint8_t, 16>{3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
    // encrypt_buffer gets no key argument, so the key has to be installed first. This replaces the
    // whole set of values, not just the one field.
    install_firmware_secrets(s);
    uint8_t block[8] = {0x44, 0x43, 0x42, 0x41, 0x48, 0x47, 0x46, 0x45};
    ASSERT_TRUE(encrypt_buffer(block, 8, image_cipher::xtea));
    // The words from the first vector with their bytes reversed: 497df3d0 becomes d0 f3 7d 49, and
    // 72612cb5 becomes b5 2c 61 72.
    EXPECT_EQ(to_hex(block, 8), "d0f37d49b52c6172");
}

// Installs its values before each test, so that no test depends on what an earlier one left
// installed.
class ImageCipher : public ::testing::Test {
protected:
    void SetUp() override
    {
        firmware_secrets s;
        std::array<uint8_t, 32> k{};
        // The largest value is 31 * 7 + 1 = 218, so all 32 key bytes are distinct and none wraps.
        for (int i = 0; i < 32; ++i) k[i] = static_cast<uint8_t>(i * 7 + 1);
        s.pad_key = k;
        s.pad_nonce = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
        s.xtea_key = std::array<uint8_t, 16>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
        install_firmware_secrets(s);
    }
};

TEST_F(ImageCipher, PadIsTheFirstKeystreamBytesAndItsOwnInverse)
{
    const auto& s = installed_firmware_secrets();
    // Enciphering zeros yields the bare keystream, to be compared with what the pad XORs in.
    std::vector<uint8_t> stream(128, 0);
    chacha20_stream c;
    ASSERT_TRUE(c.key_setup(s.pad_key->data(), 256));
    ASSERT_TRUE(c.iv_setup(s.pad_nonce->data()));
    ASSERT_TRUE(c.encrypt_bytes(stream.data(), stream.size()));

    // 200 bytes are more than the 128 the pad covers, so the last 72 must come through unchanged.
    const auto original = random_bytes(200, 5);
    auto data = original;
    ASSERT_TRUE(chacha_pad_xor(data.data(), data.size()));
    for (size_t i = 0; i < 128; ++i) ASSERT_EQ(data[i], original[i] ^ stream[i]);
    EXPECT_TRUE(std::equal(data.begin() + 128, data.end(), original.begin() + 128));
    ASSERT_TRUE(chacha_pad_xor(data.data(), data.size()));
    EXPECT_EQ(data, original);
}

TEST_F(ImageCipher, RangesRestoreSkipErasedBlocksAndStampTheChecksum)
{
    for (int cipher : {image_cipher::chacha_pad, image_cipher::xtea}) {
        std::vector<uint8_t> image = random_bytes(0x1000, 9);
        // One whole 256-byte block inside the range is made to look erased; it must still be all
        // 0xFF after deciphering.
        std::fill(image.begin() + 0x400, image.begin() + 0x500, uint8_t(0xFF));
        const auto original = image;
        // The range bounds are inclusive. 0x10 lies inside the first block, yet that block is
        // processed from its start, as the check of bytes 0 to 0xF shows; 0x7FF ends the eighth
        // block, so everything from 0x800 stays as it was.
        ASSERT_TRUE(decrypt_image_range(image.data(), image.size(), 0x10, 0x7FF, 256, cipher, true));
        EXPECT_NE(image, original);
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x10, original.begin()) == false);  // whole first block
        EXPECT_TRUE(is_erased(image.data() + 0x400, 0x100));
        EXPECT_TRUE(std::equal(image.begin() + 0x800, image.end(), original.begin() + 0x800));
        // Enciphering the same range must undo the step above exactly, the skipped block included.
        ASSERT_TRUE(encrypt_image_range(image.data(), image.size(), 0x10, 0x7FF, 256, cipher, true));
        EXPECT_EQ(image, original) << cipher;
    }

    // Stamp over an erased range: n even bytes of 0xFF give XOR 0xA5 and sum 0x5A + n * 0xFF.
    std::vector<uint8_t> erased(64, 0xFF);
    stamp_image_checksum(erased.data(), 0, 41);  // bytes 0..39
    EXPECT_EQ(erased[41], 0xA5);
    // 40 * 255 + 90 is 10290, which leaves 50 (0x32) in a byte. The XOR of forty equal bytes is
    // zero, hence the bare 0xA5 beside it.
    EXPECT_EQ(erased[40], static_cast<uint8_t>(0x5A + 40 * 0xFF));
    std::vector<uint8_t> two(2, 0);
    // The range holds nothing but the two checksum bytes, so the start values 0x5A for the sum and
    // 0xA5 for the XOR are stored as they are.
    stamp_image_checksum(two.data(), 0, 1);  // empty range
    EXPECT_EQ(two[0], 0x5A);
    EXPECT_EQ(two[1], 0xA5);

    // Cipher 0: unchanged, stamped, trailer returned.
    std::vector<uint8_t> plain = random_bytes(512, 3);
    const auto trailer = checksum_encrypted_image(plain.data(), plain.size(), 0, 511, 256, image_cipher::none, false);
    ASSERT_TRUE(trailer);
    // The trailer is the last eight bytes of the image, so its entries 6 and 7 are the stamped
    // bytes 510 and 511.
    EXPECT_EQ((*trailer)[7], plain[511]);
    EXPECT_EQ((*trailer)[6], plain[510]);

    // The trailer of an enciphered image is that of its plain form.
    std::vector<uint8_t> clear = random_bytes(1024, 4);
    // Stamped before it is enciphered, so the checksum is already right and the call below must
    // leave the image unchanged.
    stamp_image_checksum(clear.data(), 0, 1023);
    std::vector<uint8_t> enciphered = clear;
    ASSERT_TRUE(encrypt_image_range(enciphered.data(), enciphered.size(), 0, 1023, 256, image_cipher::xtea, true));
    auto same = enciphered;
    const auto t = checksum_encrypted_image(same.data(), same.size(), 0, 1023, 256, image_cipher::xtea, true);
    ASSERT_TRUE(t);
    // 1016 is 1024 - 8, the start of the last eight bytes in plain form.
    EXPECT_TRUE(std::equal(t->begin(), t->end(), clear.begin() + 1016));
    EXPECT_EQ(same, enciphered);
    // A changed byte elsewhere is stamped again into the enciphered last group.
    enciphered[100] ^= 1;
    const auto u = checksum_encrypted_image(enciphered.data(), enciphered.size(), 0, 1023, 256, image_cipher::xtea, true);
    ASSERT_TRUE(u);
    // The changed byte lies in another cipher block, so the first six trailer bytes are as before;
    // the last two are left out because the new checksum goes there.
    EXPECT_TRUE(std::equal(u->begin(), u->end() - 2, clear.begin() + 1016));
    EXPECT_NE(enciphered, same);
}

TEST(FirmwareSecrets, FileIsParsedAndBadLinesNamedWithoutValues)
{
    firmware_secrets s;
    const auto ok = parse_firmware_secrets(
        "# test values\naes_key_basic = 00112233 44556677 8899aabb ccddeeff\ncode_value_a = 0x5C\n"
        "code_byte.87 = 17\nusb_vendor_id = 0x1234\nmaker_name = Tavrish\ntarget.87 = 0,0\n",
        s);
    ASSERT_TRUE(ok.ok) << ok.problem;
    // The last byte being right shows that the spaces between the digit groups were skipped and
    // all 16 bytes read.
    EXPECT_EQ((*s.aes_key_basic)[15], 0xFF);
    EXPECT_EQ(s.code_value_a, 0x5C);
    // code_bytes is keyed by text, target_rows by number, although both names end in 87.
    EXPECT_EQ(s.code_bytes.at("87"), 17);
    EXPECT_EQ(s.usb_vendor_id, 0x1234);
    EXPECT_EQ(s.target_rows.at(87), "0,0");
    firmware_secrets t;
    // The digits are valid hex but make 6 bytes where 16 are needed, so the length check is what
    // fails. The message must not quote them.
    const auto bad = parse_firmware_secrets("xtea_key = 0011deadbeef\n", t);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.problem.find("deadbeef"), std::string::npos);
    EXPECT_FALSE(parse_firmware_secrets("colour = blue\n", t).ok);
}

}  // namespace
