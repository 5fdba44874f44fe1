#pragma once
// The object archive our network files are written with. Files written by the
// Windows program must read here unchanged and the other way round, so every
// byte follows the application framework's archive format:
//  - integers little-endian at the framework's widths: BYTE 1, WORD 2,
//    int/LONG/DWORD 4 (whatever LP64 makes of `long`), LONGLONG 8; float and
//    double as IEEE 754 little-endian;
//  - strings in the framework's length-prefixed form (see write_string);
//  - objects with their runtime class records and the shared index table of
//    classes and objects (see write_object / read_object).
//
// A loading archive reads from a byte buffer held in memory (the document
// unpacks and checks the whole file first), so "what remains of the input" is
// always known: every length and count is checked against it before anything
// is allocated. Reading past the end raises CArchiveException::endOfFile;
// reading from a storing archive or writing to a loading one raises the mode
// errors. Record readers raise CUserException with one of the two string ids
// below for a newer version or a broken structure.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class CObject;
struct CRuntimeClass;
class archive_class_registry;

// String-table ids that record readers raise with CUserException.
inline constexpr unsigned file_newer_version_text_id = 922;  // "The network file is created with newer version!"
inline constexpr unsigned file_structure_text_id = 1172;     // "The Network file structure is not correct!"

class CArchiveException : public std::runtime_error {
public:
    // The framework's cause numbers.
    enum cause_code : int {
        none = 0,
        genericException = 1,
        readOnly = 2,   // written to an archive that is loading
        endOfFile = 3,  // read past the end of the input
        writeOnly = 4,  // read from an archive that is storing
        badIndex = 5,   // a tag names no class or object read so far
        badClass = 6,   // unknown class name, or a class of the wrong kind
        badSchema = 7,  // stored schema differs from the class's own
    };
    CArchiveException(cause_code cause, const std::string& what);
    cause_code m_cause;
};

// The program's user exception: a string-table id that the document layer
// shows in a message box before it abandons the load.
class CUserException : public std::runtime_error {
public:
    explicit CUserException(unsigned string_id);
    unsigned string_id() const noexcept { return id_; }

private:
    unsigned id_;
};

class CArchive {
public:
    enum mode { store = 0, load = 1 };

    // A storing archive; the bytes collect in buffer().
    CArchive();
    // A loading archive over a copy of the bytes; the registry resolves class
    // names (the process-wide one when none is given).
    explicit CArchive(std::vector<uint8_t> bytes, const archive_class_registry* classes = nullptr);
    explicit CArchive(std::span<const uint8_t> bytes, const archive_class_registry* classes = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsStoring() const noexcept { return storing_; }
    bool IsLoading() const noexcept { return !storing_; }

    // Storing: everything written so far. Loading: the whole input.
    const std::vector<uint8_t>& buffer() const noexcept { return bytes_; }
    // Loading: bytes not yet read (0 for a storing archive).
    size_t remaining() const noexcept { return storing_ ? 0 : bytes_.size() - pos_; }
    size_t position() const noexcept { return storing_ ? bytes_.size() : pos_; }

    // Raw bytes with no length in front.
    void Write(const void* data, size_t count);
    void Read(void* data, size_t count);  // all count bytes or endOfFile
    void skip(size_t count);

    void write_u8(uint8_t v);
    void write_i8(int8_t v) { write_u8(static_cast<uint8_t>(v)); }
    void write_u16(uint16_t v);
    void write_i16(int16_t v) { write_u16(static_cast<uint16_t>(v)); }
    void write_u32(uint32_t v);
    void write_i32(int32_t v) { write_u32(static_cast<uint32_t>(v)); }
    void write_u64(uint64_t v);
    void write_i64(int64_t v) { write_u64(static_cast<uint64_t>(v)); }
    void write_f32(float v);
    void write_f64(double v);

    uint8_t read_u8();
    int8_t read_i8() { return static_cast<int8_t>(read_u8()); }
    uint16_t read_u16();
    int16_t read_i16() { return static_cast<int16_t>(read_u16()); }
    uint32_t read_u32();
    int32_t read_i32() { return static_cast<int32_t>(read_u32()); }
    uint64_t read_u64();
    int64_t read_i64() { return static_cast<int64_t>(read_u64()); }
    float read_f32();
    double read_f64();

    // A 32-bit element count followed by elements of at least
    // min_element_bytes each: a count the rest of the input cannot hold
    // raises CArchiveException::endOfFile (the data ends early) before
    // anything is sized by it.
    uint32_t read_count(size_t min_element_bytes);

    // Strings: always written in the wide form: byte 0xFF, word 0xFFFE, then
    // the length in UTF-16 code units (below 255 one byte; up to 0xFFFD byte
    // 0xFF and a word; up to 0xFFFFFFFE byte 0xFF, word 0xFFFF and a dword;
    // beyond, byte 0xFF, word 0xFFFF, dword 0xFFFFFFFF and a qword), then the
    // UTF-16LE text without terminator. Characters beyond U+FFFF become
    // surrogate pairs. Reading also takes the narrow form (the same length
    // encoding without the marker, one Windows-1252 byte per character);
    // unpaired surrogates read as U+FFFD.
    void write_string(const std::wstring& text);
    std::wstring read_string();

    // Objects. write_object writes the null tag 0 for nullptr; an object
    // already written in this archive as its index (a word below 0x7FFF, else
    // word 0x7FFF and a dword); otherwise its class (new: tag 0xFFFF and the
    // class record; seen before: 0x8000 | class index, else word 0x7FFF and
    // dword 0x80000000 | index) followed by the object's own Serialize.
    // Classes and objects share one index sequence starting at 1.
    void write_object(const CObject* object);
    // Reads what write_object wrote. A new object is created by its class
    // name through the registry and must be a T (else badClass, before its
    // Serialize runs); a back-reference must name an object that is a T.
    // The archive keeps every object it read alive until it is destroyed.
    // Objects nested deeper than 200 raise CUserException(file_structure_text_id).
    // A back-reference to an object whose Serialize has not returned yet (the
    // object itself or one that encloses it) raises badIndex: with shared
    // ownership it would be a cycle, so the objects read form no cycles.
    template <class T>
    std::shared_ptr<T> read_object()
    {
        auto object = read_object_checked([](const CObject& o) { return dynamic_cast<const T*>(&o) != nullptr; });
        return std::dynamic_pointer_cast<T>(object);
    }
    std::shared_ptr<CObject> read_object_any()
    {
        return read_object_checked([](const CObject&) { return true; });
    }

    // Class references alone, as write_object writes them before an object
    // (tag and, the first time, the record); read_class returns the class and
    // raises badIndex when the tag is an object tag.
    void write_class(const CRuntimeClass* cls);
    const CRuntimeClass* read_class();
    // The bare class record (word schema, word name length, the name's
    // bytes) with no tag and no entry in the index table. A name that is not
    // registered, or 64 characters and longer, raises badClass; a stored
    // schema that differs from the class's own raises badSchema unless the
    // class was registered as versionable.
    void store_class_record(const CRuntimeClass* cls);
    const CRuntimeClass* load_class_record();

    // While an object's Serialize runs during loading: the schema number
    // stored with its class (for classes that read older schemas).
    unsigned GetObjectSchema() const noexcept { return object_schema_; }

    // Typed stream operators at fixed widths. `long`, `unsigned long`, bool,
    // char and wchar_t have no operator: their widths differ between the
    // systems, so use the named functions.
    CArchive& operator<<(uint8_t v) { write_u8(v); return *this; }
    CArchive& operator<<(int8_t v) { write_i8(v); return *this; }
    CArchive& operator<<(uint16_t v) { write_u16(v); return *this; }
    CArchive& operator<<(int16_t v) { write_i16(v); return *this; }
    CArchive& operator<<(uint32_t v) { write_u32(v); return *this; }
    CArchive& operator<<(int32_t v) { write_i32(v); return *this; }
    CArchive& operator<<(long long v) { write_i64(v); return *this; }
    CArchive& operator<<(unsigned long long v) { write_u64(v); return *this; }
    CArchive& operator<<(float v) { write_f32(v); return *this; }
    CArchive& operator<<(double v) { write_f64(v); return *this; }
    CArchive& operator<<(const std::wstring& v) { write_string(v); return *this; }
    CArchive& operator<<(const wchar_t* v) { write_string(v); return *this; }
    CArchive& operator<<(const CObject* v) { write_object(v); return *this; }
    CArchive& operator<<(long) = delete;
    CArchive& operator<<(unsigned long) = delete;
    CArchive& operator<<(bool) = delete;
    CArchive& operator<<(char) = delete;
    CArchive& operator<<(wchar_t) = delete;

    CArchive& operator>>(uint8_t& v) { v = read_u8(); return *this; }
    CArchive& operator>>(int8_t& v) { v = read_i8(); return *this; }
    CArchive& operator>>(uint16_t& v) { v = read_u16(); return *this; }
    CArchive& operator>>(int16_t& v) { v = read_i16(); return *this; }
    CArchive& operator>>(uint32_t& v) { v = read_u32(); return *this; }
    CArchive& operator>>(int32_t& v) { v = read_i32(); return *this; }
    CArchive& operator>>(long long& v) { v = static_cast<long long>(read_i64()); return *this; }
    CArchive& operator>>(unsigned long long& v) { v = read_u64(); return *this; }
    CArchive& operator>>(float& v) { v = read_f32(); return *this; }
    CArchive& operator>>(double& v) { v = read_f64(); return *this; }
    CArchive& operator>>(std::wstring& v) { v = read_string(); return *this; }
    CArchive& operator>>(long&) = delete;
    CArchive& operator>>(unsigned long&) = delete;
    CArchive& operator>>(bool&) = delete;
    CArchive& operator>>(char&) = delete;
    CArchive& operator>>(wchar_t&) = delete;

private:
    using kind_check = bool (*)(const CObject&);
    std::shared_ptr<CObject> read_object_checked(kind_check is_expected_kind);
    // Reads a tag: returns the class for a class tag (new or seen), else
    // null and the object index in object_index.
    const CRuntimeClass* read_tag(uint32_t& object_index, unsigned& schema);
    const CRuntimeClass* load_record(unsigned& schema);
    uint32_t next_index();
    void need_storing() const;
    void need_loading() const;
    void need_bytes(size_t count) const;

    bool storing_;
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    const archive_class_registry* classes_ = nullptr;
    unsigned object_schema_ = 0;
    unsigned object_depth_ = 0;

    // Shared index table of classes and objects; index 0 is the null tag.
    uint32_t map_count_ = 1;
    std::unordered_map<const void*, uint32_t> store_map_;
    struct load_entry {
        const CRuntimeClass* cls = nullptr;
        unsigned schema = 0;  // of a class entry: the schema its record in this input gave
        std::shared_ptr<CObject> object;
        bool complete = false;  // its Serialize has returned
    };
    std::vector<load_entry> load_array_;
};

}  // namespace platform
