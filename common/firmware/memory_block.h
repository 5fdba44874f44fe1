#pragma once
// The in-memory image of a device's program memory: a growable byte buffer in
// which every byte that holds no data is 0xFF, the erased state of flash.
// Reads and writes Intel HEX, Motorola S-records and raw binary files; every
// failing operation records a numbered error (errorText gives its text) and
// returns false.
//
// Files from outside are not trusted: a line is parsed into a fixed buffer,
// every count is checked against the line, and callers that know the target's
// memory pass the highest address they accept, so that a record far outside
// it neither grows the image nor is stored (bytes_outside counts them).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace memory_block_error {
inline constexpr int none = 0;
inline constexpr int invalid_size = 1;
inline constexpr int no_memory = 2;
inline constexpr int no_file = 3;
inline constexpr int file_empty = 4;
inline constexpr int line_empty = 5;
inline constexpr int syntax = 6;
inline constexpr int checksum = 7;
inline constexpr int wrong_format = 8;
inline constexpr int cannot_create = 9;
inline constexpr int nothing_to_export = 10;
inline constexpr int does_not_fit = 11;
inline constexpr int cannot_write = 12;
inline constexpr int unknown_record = 13;
}  // namespace memory_block_error

namespace memory_file_format {
inline constexpr int binary = 0;
inline constexpr int intel_hex = 1;
inline constexpr int s_record = 2;
}  // namespace memory_file_format

namespace memory_export_variant {
inline constexpr int hex_linear = 0;
inline constexpr int hex_segment = 1;
inline constexpr int s19 = -1;
inline constexpr int s28 = -2;
inline constexpr int s37 = -3;
inline constexpr int s_auto = -10;
}  // namespace memory_export_variant

class C_MemoryBlock {
public:
    explicit C_MemoryBlock(int size);
    virtual ~C_MemoryBlock() = default;
    C_MemoryBlock(const C_MemoryBlock&) = default;
    C_MemoryBlock& operator=(const C_MemoryBlock&) = default;

    virtual int getLastError() const { return last_error_; }
    virtual int getAddressUnit() const { return address_unit_; }
    virtual bool setLastError(int code)
    {
        last_error_ = code;
        return code == 0;
    }
    virtual bool setAddressUnit(int unit)
    {
        address_unit_ = unit;
        return unit == 0;
    }

    bool resize(int size);
    void clear();
    bool isEmpty() const;
    int length() const { return static_cast<int>(data_.size()); }
    uint8_t* data() { return data_.data(); }
    const uint8_t* data() const { return data_.data(); }
    uint8_t& operator[](size_t i) { return data_[i]; }
    uint8_t operator[](size_t i) const { return data_[i]; }

    // Text of an error code; unknown codes give "ERROR(<code>): UnknownError"
    // and known = 0.
    static std::string errorText(int code, int* known = nullptr);
    void errorText(char* out, int code, int max) const;

    // First and last element that is not erased (units 0, 1, 2).
    int firstUsed(int unit) const;
    int lastUsed(int unit) const;
    int sizeInUnits(int unit) const;

    // Element operations; start..end inclusive, end -1 = the last element.
    bool fillBytes(uint8_t value, int start, int end);
    bool fillWords(uint16_t value, int start, int end);
    bool fillDWords(uint32_t value, int start, int end);
    void swapBytes16();
    void swapWords32();
    void swapBytes32();
    bool readBytes(uint8_t* dst, int count, int dst_offset, int src_offset) const;
    bool readWords(uint16_t* dst, int end, int dst_index, int start) const;
    bool readDWords(uint32_t* dst, int end, int dst_index, int start) const;
    bool writeBytes(const uint8_t* src, int count, int dst_offset, int src_offset);
    bool writeWords(const uint16_t* src, int count, int dst_index, int src_index);
    bool writeDWords(const uint32_t* src, int count, int dst_index, int src_index);

    // Files.
    bool detectFileFormat(const std::filesystem::path& path, int& format);
    bool scanHexFile(const std::filesystem::path& path, int& unit);
    bool scanSRecordFile(const std::filesystem::path& path, int& unit);
    bool detectFormatAndUnit(const std::filesystem::path& path, int& format, int& unit);
    bool importHexFile(const std::filesystem::path& path, int unit, int min_address, int max_address);
    bool importSRecordFile(const std::filesystem::path& path, int unit, int min_address, int max_address);
    // Nonzero on success. Text formats: scan, then import with no upper bound
    // (max_address -1) or only up to max_address.
    int loadFile(const std::filesystem::path& path, const int& format, int max_address = -1);
    int loadBinaryFile(const std::filesystem::path& path);
    bool saveBinaryFile(const std::filesystem::path& path, int start, int end);
    bool exportFile(const std::filesystem::path& path, int unit, int start, int end, int variant);
    bool exportHex(const std::filesystem::path& path, int unit, int start, int end, int variant)
    {
        return exportFile(path, unit, start, end, variant);
    }
    bool exportSRecordAuto(const std::filesystem::path& path, int unit, int start, int end)
    {
        return exportFile(path, unit, start, end, memory_export_variant::s_auto);
    }
    bool exportS19(const std::filesystem::path& path, int unit, int start, int end)
    {
        return exportFile(path, unit, start, end, memory_export_variant::s19);
    }
    bool exportS28(const std::filesystem::path& path, int unit, int start, int end)
    {
        return exportFile(path, unit, start, end, memory_export_variant::s28);
    }
    bool exportS37(const std::filesystem::path& path, int unit, int start, int end)
    {
        return exportFile(path, unit, start, end, memory_export_variant::s37);
    }

    // Text of the S0 records read or to be written.
    std::string header;
    // Data bytes of the last import that lay outside [min_address, max_address].
    uint64_t bytes_outside() const { return bytes_outside_; }
    // Line number (1-based) of the last parse error of a scan or import.
    int error_line() const { return error_line_; }

private:
    struct line_record;
    enum class text_kind { intel, srecord };

    bool parse_line(const char* line, text_kind kind, line_record& out);
    bool walk_file(const std::filesystem::path& path, text_kind kind, bool store, int unit, int min_address,
                   int max_address, int* detected);
    bool store_byte(int64_t index, uint8_t value);
    void detect_unit(int64_t position, uint8_t count, int& unit);
    bool write_records(std::FILE* out, int unit, int64_t start, int64_t last, int variant);

    std::vector<uint8_t> data_;
    int last_error_ = 0;
    int address_unit_ = 0;
    uint32_t segment_base_ = 0;
    uint32_t linear_base_ = 0;
    int64_t previous_position_ = -1;
    uint8_t previous_count_ = 0;
    uint64_t bytes_outside_ = 0;
    int error_line_ = 0;
};
