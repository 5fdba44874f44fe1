#pragma once
// Serialisable objects, their runtime class records and the registry that
// creates objects by class name when an archive is read.
//
// A class that the archive can store and create:
//
//   class Foo : public platform::CObject {
//       DALI_DECLARE_SERIAL(Foo)
//   public:
//       void Serialize(platform::CArchive& ar) override;
//   };
//   DALI_IMPLEMENT_SERIAL(Foo, "Foo", 1)       // in one source file
//
// and its library's registration function calls
// platform::archive_classes().add(Foo::runtime_class) at start-up. The class
// records are constant data; nothing registers itself from a static
// initialiser, which the linker would drop from a static library.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace platform {

class CArchive;
class CObject;

// Class schemas that read older stored schemas themselves: the archive hands
// the stored number to Serialize through CArchive::GetObjectSchema instead of
// refusing it.
inline constexpr uint32_t VERSIONABLE_SCHEMA = 0x80000000u;

struct CRuntimeClass {
    const char* m_lpszClassName;      // ASCII, stored in the class record
    uint32_t m_wSchema;               // low 16 bits stored; VERSIONABLE_SCHEMA flag
    std::unique_ptr<CObject> (*m_pfnCreateObject)();  // null: not creatable

    uint16_t stored_schema() const noexcept { return static_cast<uint16_t>(m_wSchema); }
    bool versionable() const noexcept { return (m_wSchema & VERSIONABLE_SCHEMA) != 0; }
    std::unique_ptr<CObject> CreateObject() const;
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(CArchive& ar);

    static const CRuntimeClass runtime_class;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// The class records an archive may create objects of, by name.
class archive_class_registry {
public:
    // Enters the class; a second class of the same name replaces nothing and
    // returns false.
    bool add(const CRuntimeClass& cls);
    // Enters a further name that reading resolves to the class: the name a
    // class was stored under elsewhere. Objects read under it are the class
    // itself and are stored again under its own name.
    bool add_alias(std::string_view name, const CRuntimeClass& cls);
    const CRuntimeClass* find(std::string_view name) const;
    size_t size() const;

private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, const CRuntimeClass*, std::less<>> classes_;
};

// The process-wide registry that archives use when given none.
archive_class_registry& archive_classes();

template <class T>
std::unique_ptr<CObject> create_archive_object()
{
    return std::make_unique<T>();
}

}  // namespace platform

#define DALI_DECLARE_SERIAL(cls)                                                     \
public:                                                                              \
    static const ::platform::CRuntimeClass runtime_class;                            \
    const ::platform::CRuntimeClass* GetRuntimeClass() const override { return &runtime_class; } \
                                                                                     \
private:

#define DALI_IMPLEMENT_SERIAL(cls, name, schema) \
    const ::platform::CRuntimeClass cls::runtime_class{name, schema, &::platform::create_archive_object<cls>};
