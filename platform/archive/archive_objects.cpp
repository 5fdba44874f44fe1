// Objects and class records in an archive, and the class registry.

#include <cstring>

#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

namespace platform {

namespace {

// Turns object graphs into tagged bytes and back, and finds classes by name for the reading side.
// Writing goes from write_object through write_class and store_class_record into the object's own
// Serialize, which may call write_object again; reading mirrors this through read_tag, load_record
// and CreateObject. Both sides number classes and objects with next_index at the same points, so
// items must be read in the order they were written, or later tags name the wrong entries.
constexpr uint16_t null_tag = 0;
constexpr uint16_t new_class_tag = 0xFFFF;
constexpr uint16_t class_tag = 0x8000;
constexpr uint32_t big_class_tag = 0x80000000u;
constexpr uint16_t big_object_tag = 0x7FFF;
// The last index handed out is 0x3FFFFFFD, so bit 31 of a 32-bit tag stays free to mark a class.
constexpr uint32_t max_map_count = 0x3FFFFFFE;
constexpr size_t max_class_name = 64;  // names of this length and longer are refused
// Objects whose Serialize reads further objects nest; a hostile file must not
// exhaust the stack.
constexpr unsigned max_object_depth = 200;

}  // namespace

const CRuntimeClass CObject::runtime_class{"CObject", 0xFFFF, nullptr};

// A derived class without its own override is stored under the name "CObject", a record with no
// function to create it on reading.
const CRuntimeClass* CObject::GetRuntimeClass() const { return &runtime_class; }

void CObject::Serialize(CArchive&) {}

std::unique_ptr<CObject> CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// The map copies the name but keeps only the address of the record, so cls must outlive the
// registry.
bool archive_class_registry::add(const CRuntimeClass& cls)
{
    std::unique_lock lock(mutex_);
    return classes_.emplace(cls.m_lpszClassName, &cls).second;
}

// Aliases share the map with the classes' own names: a name already taken is refused, and size()
// counts aliases too.
bool archive_class_registry::add_alias(std::string_view name, const CRuntimeClass& cls)
{
    std::unique_lock lock(mutex_);
    return classes_.emplace(std::string(name), &cls).second;
}

const CRuntimeClass* archive_class_registry::find(std::string_view name) const
{
    std::shared_lock lock(mutex_);
    const auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second;
}

size_t archive_class_registry::size() const
{
    std::shared_lock lock(mutex_);
    return classes_.size();
}

archive_class_registry& archive_classes()
{
    static archive_class_registry registry;
    return registry;
}

uint32_t CArchive::next_index()
{
    if (map_count_ >= max_map_count) throw CArchiveException(CArchiveException::badIndex, "too many objects in one archive");
    return map_count_++;
}

void CArchive::store_class_record(const CRuntimeClass* cls)
{
    need_storing();
    const size_t n = std::strlen(cls->m_lpszClassName);
    if (n >= max_class_name) throw CArchiveException(CArchiveException::badClass, "class name too long");
    write_u16(cls->stored_schema());
    write_u16(static_cast<uint16_t>(n));
    Write(cls->m_lpszClassName, n);
}

// Hands out the stored schema even where a versionable class accepts a different one, so that
// Serialize can learn which layout to read.
const CRuntimeClass* CArchive::load_record(unsigned& schema)
{
    schema = read_u16();
    const uint16_t n = read_u16();
    if (n >= max_class_name) throw CArchiveException(CArchiveException::badClass, "class name too long");
    // At most 63 bytes arrive here and no terminator follows them, so the name is only used
    // together with n.
    char name[max_class_name];
    Read(name, n);
    const CRuntimeClass* cls = classes_->find(std::string_view(name, n));
    if (!cls) throw CArchiveException(CArchiveException::badClass, "unknown class \"" + std::string(name, n) + "\"");
    if (cls->stored_schema() != schema && !cls->versionable())
        throw CArchiveException(CArchiveException::badSchema, "schema " + std::to_string(schema) + " of class " + cls->m_lpszClassName);
    return cls;
}

const CRuntimeClass* CArchive::load_class_record()
{
    need_loading();
    unsigned schema = 0;
    return load_record(schema);
}

void CArchive::write_class(const CRuntimeClass* cls)
{
    need_storing();
    const auto it = store_map_.find(cls);
    if (it != store_map_.end()) {
        // Index 0x7FFF already needs the long form: with the class bit it would be 0xFFFF, the new
        // class tag, and alone it is the marker for a dword.
        if (it->second < big_object_tag) {
            write_u16(static_cast<uint16_t>(class_tag | it->second));
        } else {
            write_u16(big_object_tag);
            write_u32(big_class_tag | it->second);
        }
        return;
    }
    write_u16(new_class_tag);
    store_class_record(cls);
    store_map_.emplace(cls, next_index());
}

const CRuntimeClass* CArchive::read_tag(uint32_t& object_index, unsigned& schema)
{
    const uint16_t tag = read_u16();
    uint32_t full_tag;
    if (tag == big_object_tag)
        full_tag = read_u32();
    else
        full_tag = static_cast<uint32_t>(tag & class_tag) << 16 | (tag & ~class_tag & 0xFFFF);
    // The short form is widened so that one test serves both: 0x8001 becomes 0x80000001, class
    // index 1, while 0x0002 stays object index 2. The new class tag 0xFFFF becomes 0x80007FFF and
    // so gets past this test as well.
    if (!(full_tag & big_class_tag)) {
        object_index = full_tag;
        return nullptr;
    }
    if (tag == new_class_tag) {
        const CRuntimeClass* cls = load_record(schema);
        const uint32_t index = next_index();
        load_array_.resize(index + 1);
        load_array_[index].cls = cls;
        load_array_[index].schema = schema;
        return cls;
    }
    const uint32_t index = full_tag & ~big_class_tag;
    // An entry without cls holds an object, so a class tag that names an object is refused here.
    if (index == 0 || index >= load_array_.size() || !load_array_[index].cls)
        throw CArchiveException(CArchiveException::badIndex, "class index " + std::to_string(index));
    // Every later object of the class was written with the schema of the
    // class's record in this input, not necessarily with this build's.
    const CRuntimeClass* cls = load_array_[index].cls;
    schema = load_array_[index].schema;
    return cls;
}

const CRuntimeClass* CArchive::read_class()
{
    need_loading();
    uint32_t object_index = 0;
    unsigned schema = 0;
    const CRuntimeClass* cls = read_tag(object_index, schema);
    if (!cls) throw CArchiveException(CArchiveException::badIndex, "object tag where a class was expected");
    // Stays set after the return, so a caller that reads the members itself can ask
    // GetObjectSchema.
    object_schema_ = schema;
    return cls;
}

void CArchive::write_object(const CObject* object)
{
    need_storing();
    if (!object) {
        write_u16(null_tag);
        return;
    }
    // Identity is the address: an object must stay alive until the archive is written, or another
    // one at the same address would go out as a reference to it.
    const auto it = store_map_.find(object);
    if (it != store_map_.end()) {
        if (it->second < big_object_tag) {
            write_u16(static_cast<uint16_t>(it->second));
        } else {
            write_u16(big_object_tag);
            write_u32(it->second);
        }
        return;
    }
    write_class(object->GetRuntimeClass());
    // Entered before Serialize runs, so nested objects get higher indices and a reference back to
    // this object ends as a tag instead of recursing forever.
    store_map_.emplace(object, next_index());
    const_cast<CObject*>(object)->Serialize(*this);
}

std::shared_ptr<CObject> CArchive::read_object_checked(kind_check is_expected_kind)
{
    need_loading();
    uint32_t object_index = 0;
    unsigned schema = 0;
    const CRuntimeClass* cls = read_tag(object_index, schema);
    if (!cls) {
        if (object_index == 0) return nullptr;
        if (object_index >= load_array_.size() || !load_array_[object_index].object)
            throw CArchiveException(CArchiveException::badIndex, "object index " + std::to_string(object_index));
        // Shared ownership turns a reference to an object whose Serialize is
        // still running (itself or an enclosing object) into a cycle that
        // leaks and that code walking the graph never leaves; no record of
        // ours refers back that way, so such a file is broken.
        if (!load_array_[object_index].complete)
            throw CArchiveException(CArchiveException::badIndex, "reference to an object still being read");
        auto object = load_array_[object_index].object;
        if (!is_expected_kind(*object)) throw CArchiveException(CArchiveException::badClass, "object of an unexpected class");
        return object;
    }
    std::shared_ptr<CObject> object = cls->CreateObject();
    if (!object) throw CArchiveException(CArchiveException::badClass, std::string("class ") + cls->m_lpszClassName + " cannot be created");
    if (!is_expected_kind(*object))
        throw CArchiveException(CArchiveException::badClass, std::string("class ") + cls->m_lpszClassName + " is not of the expected kind");
    const uint32_t index = next_index();
    load_array_.resize(index + 1);
    load_array_[index].object = object;
    // Counts the Serialize calls now running: the 200th nested object is still read, the 201st
    // raises.
    if (object_depth_ >= max_object_depth) throw CUserException(file_structure_text_id);
    // Nested reads set object_schema_ to their own class's number; without the restore the outer
    // Serialize would see that number after reading a child.
    const unsigned saved = object_schema_;
    object_schema_ = schema;
    ++object_depth_;
    try {
        object->Serialize(*this);
    } catch (...) {
        --object_depth_;
        object_schema_ = saved;
        throw;
    }
    --object_depth_;
    object_schema_ = saved;
    // Indexed afresh because nested reads may have grown load_array_ and moved its entries.
    load_array_[index].complete = true;
    return object;
}

}  // namespace platform
