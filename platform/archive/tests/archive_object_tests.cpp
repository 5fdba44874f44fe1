// Objects, class records and tags in the archive.

#include <gtest/gtest.h>

#include <random>

#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"
#include "platform/archive/tests/hex.h"

using archive_test::hex;
using archive_test::to_hex;
using platform::CArchive;
using platform::CArchiveException;
using platform::CObject;

namespace {

// Checks the archive's object layer in both directions: graphs are stored and compared with
// expected bytes, then read back and compared by pointer and by value. Three small classes supply
// the cases: a point that can hold another point, a class with one byte, and a class that only
// notes the schema it was read with. Archives here resolve names through the local registry(), not
// the process-wide one, and cause_of turns a refusal into a cause number to compare. Further tests
// feed in wrong, deeply nested and damaged input.
class test_point : public CObject {
    DALI_DECLARE_SERIAL(test_point)
public:
    int32_t x = 0;
    std::shared_ptr<test_point> next;  // an object reference inside an object
    // Storing takes this plain pointer and loading fills next, so a stored graph can link objects
    // on the stack without shared ownership.
    const test_point* next_to_store = nullptr;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << x << next_to_store;
        } else {
            ar >> x;
            next = ar.read_object<test_point>();
        }
    }
};
DALI_IMPLEMENT_SERIAL(test_point, "test_point", 1)

class test_other : public CObject {
    DALI_DECLARE_SERIAL(test_other)
public:
    uint8_t b = 0;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) ar << b;
        else ar >> b;
    }
};
DALI_IMPLEMENT_SERIAL(test_other, "test_other", 2)

class test_versioned : public CObject {
    DALI_DECLARE_SERIAL(test_versioned)
public:
    unsigned schema_seen = 0;
    void Serialize(CArchive& ar) override
    {
        // The archive restores its schema number once Serialize returns, so it is copied here. The
        // class stores no bytes of its own.
        if (ar.IsLoading()) schema_seen = ar.GetObjectSchema();
    }
};
// stored_schema() keeps the low 16 bits, so this class writes schema 3 and accepts others.
DALI_IMPLEMENT_SERIAL(test_versioned, "test_versioned", platform::VERSIONABLE_SCHEMA | 3)

const platform::archive_class_registry& registry()
{
    static platform::archive_class_registry r;
    // The initialiser runs once, on the first call. CObject is not entered, so a record naming it
    // already fails in find.
    static const bool filled = [] {
        r.add(test_point::runtime_class);
        r.add(test_other::runtime_class);
        r.add(test_versioned::runtime_class);
        return true;
    }();
    (void)filled;
    return r;
}

// Gives none when f throws nothing, so a missing refusal shows up as a wrong cause; other
// exception types pass through and fail the test.
template <class F>
CArchiveException::cause_code cause_of(F&& f)
{
    try {
        f();
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

// "test_point" as the class record's name bytes.
constexpr const char* point_record = "01 00 0A 00 74 65 73 74 5F 70 6F 69 6E 74";
constexpr const char* other_record = "02 00 0A 00 74 65 73 74 5F 6F 74 68 65 72";

TEST(ArchiveObjects, TagsOfNullNewClassSeenClassAndBackReference)
{
    test_point a, b;
    a.x = 7;
    b.x = 8;
    b.next_to_store = &a;
    test_other o;
    o.b = 0x55;
    CArchive ar;
    // The cast picks the CObject overload; a bare nullptr would fit the wchar_t pointer one as
    // well.
    ar << static_cast<const CObject*>(nullptr) << &a << &b << &o << &a;
    // indices: 1 class test_point, 2 a, 3 b, 4 class test_other, 5 o
    const std::string expected = std::string("00 00 ") + "FF FF " + point_record + " 07 00 00 00 00 00 " +  // a, next null
                                 "01 80 08 00 00 00 02 00 " +                                            // b, next = a
                                 "FF FF " + other_record + " 55 " +                                       // o
                                 "02 00";                                                                // a again
    EXPECT_EQ(to_hex(ar.buffer()), to_hex(hex(expected)));

    CArchive in(ar.buffer(), &registry());
    EXPECT_EQ(in.read_object_any(), nullptr);
    auto ra = in.read_object<test_point>();
    auto rb = in.read_object<test_point>();
    auto ro = in.read_object<test_other>();
    auto ra2 = in.read_object<test_point>();
    ASSERT_TRUE(ra && rb && ro);
    EXPECT_EQ(ra->x, 7);
    EXPECT_EQ(rb->x, 8);
    // Tag 02 00 inside b must give the very object read for a, not a copy.
    EXPECT_EQ(rb->next, ra);
    EXPECT_EQ(ro->b, 0x55);
    EXPECT_EQ(ra2, ra);
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(ArchiveObjects, BigTagsFromIndex0x7FFF)
{
    // Class at index 1, objects at 2..0x7FFF, then a second class at 0x8000:
    // the last object's back-reference and the second class's reference no
    // longer fit the 15-bit tag.
    std::vector<test_other> many(0x7FFE);
    // p1 brings in class test_point at 0x8000 and itself takes 0x8001, so p2 is the first to refer
    // back to that class.
    test_point p1, p2;
    CArchive ar;
    for (auto& o : many) ar << &o;
    ar << &p1;
    const size_t mark = ar.buffer().size();
    ar << &many.back() << &p2;
    // many.back() has index 0x7FFF: word 0x7FFF, dword 0x00007FFF. p2 follows with word 0x7FFF and
    // dword 0x80008000 for its class, then x = 0 and a null next.
    EXPECT_EQ(to_hex(ar.buffer(), mark), "FF 7F FF 7F 00 00 FF 7F 00 80 00 80 00 00 00 00 00 00");

    CArchive in(ar.buffer(), &registry());
    std::shared_ptr<test_other> last;
    for (size_t i = 0; i < many.size(); ++i) last = in.read_object<test_other>();
    auto rp1 = in.read_object<test_point>();
    EXPECT_EQ(in.read_object<test_other>(), last);
    auto rp2 = in.read_object<test_point>();
    ASSERT_TRUE(rp1 && rp2);
    EXPECT_NE(rp1, rp2);
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(ArchiveObjects, BareClassRecordsAndClassTags)
{
    CArchive ar;
    ar.store_class_record(&test_point::runtime_class);
    ar.write_class(&test_other::runtime_class);
    ar.write_class(&test_other::runtime_class);
    EXPECT_EQ(to_hex(ar.buffer()), to_hex(hex(std::string(point_record) + " FF FF " + other_record + " 01 80")));

    CArchive in(ar.buffer(), &registry());
    // Nothing in the bytes marks a bare record, so the caller must know that one comes here:
    // read_class would take its schema word 01 00 as a reference to object 1.
    EXPECT_EQ(in.load_class_record(), &test_point::runtime_class);
    EXPECT_EQ(in.read_class(), &test_other::runtime_class);  // the bare record took no index
    EXPECT_EQ(in.read_class(), &test_other::runtime_class);
}

TEST(ArchiveObjects, VersionableClassesReadOlderSchemas)
{
    // Schema 2, name length 14 and no body; the class's own schema is 3.
    CArchive in(hex("FF FF 02 00 0E 00 74 65 73 74 5F 76 65 72 73 69 6F 6E 65 64"), &registry());
    auto v = in.read_object<test_versioned>();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->schema_seen, 2u);

    // A second object of the class refers to its record by index (0x8001):
    // it was written with the same older schema.
    CArchive two(hex("FF FF 02 00 0E 00 74 65 73 74 5F 76 65 72 73 69 6F 6E 65 64 01 80"), &registry());
    ASSERT_TRUE(two.read_object<test_versioned>());
    auto second = two.read_object<test_versioned>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->schema_seen, 2u);
}

// Hostile and wrong input: each is refused with the archive's exception.
struct refused_case {
    const char* name;
    std::string bytes;
    CArchiveException::cause_code cause;
};

class ArchiveObjectsRefused : public testing::TestWithParam<refused_case> {};

TEST_P(ArchiveObjectsRefused, AsTestPoint)
{
    CArchive in(hex(GetParam().bytes), &registry());
    EXPECT_EQ(cause_of([&] { in.read_object<test_point>(); }), GetParam().cause);
}

// Short tags hold the index: 05 00 is object 5 and 01 80 is class 1, both looked up in an empty
// table. After FF 7F a dword follows: 00 00 01 00 is object 0x10000, and 05 00 00 80 is class 5.
// The length 40 00 is 64, the smallest one refused, so no name bytes need to follow. In the last
// case the class takes index 1 and the point index 2, so 02 00 names the point whose Serialize is
// still running.
INSTANTIATE_TEST_SUITE_P(
    Hostile, ArchiveObjectsRefused,
    testing::Values(
        refused_case{"wrong_class", std::string("FF FF ") + other_record + " 55", CArchiveException::badClass},
        refused_case{"unknown_class", "FF FF 01 00 03 00 62 61 64", CArchiveException::badClass},
        refused_case{"base_class_not_creatable", "FF FF FF FF 07 00 43 4F 62 6A 65 63 74", CArchiveException::badClass},
        refused_case{"name_too_long", "FF FF 01 00 40 00", CArchiveException::badClass},
        refused_case{"wrong_schema", "FF FF 02 00 0A 00 74 65 73 74 5F 70 6F 69 6E 74", CArchiveException::badSchema},
        refused_case{"truncated_name", "FF FF 01 00 0A 00 74 65 73 74", CArchiveException::endOfFile},
        refused_case{"truncated_object", std::string("FF FF ") + point_record + " 07 00", CArchiveException::endOfFile},
        refused_case{"back_reference_to_nothing", "05 00", CArchiveException::badIndex},
        refused_case{"class_index_unknown", "01 80", CArchiveException::badIndex},
        refused_case{"class_index_zero", "00 80", CArchiveException::badIndex},
        refused_case{"big_object_index_unknown", "FF 7F 00 00 01 00", CArchiveException::badIndex},
        refused_case{"big_class_index_unknown", "FF 7F 05 00 00 80", CArchiveException::badIndex},
        refused_case{"empty", "", CArchiveException::endOfFile},
        refused_case{"object_refers_to_itself", std::string("FF FF ") + point_record + " 07 00 00 00 02 00",
                     CArchiveException::badIndex}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveObjects, WrongKindByBackReferenceAndClassTagNamingAnObject)
{
    // o (test_other) at index 2, then a back-reference to it read as a point.
    CArchive in(hex(std::string("FF FF ") + other_record + " 55 02 00"), &registry());
    ASSERT_TRUE(in.read_object<test_other>());
    EXPECT_EQ(cause_of([&] { in.read_object<test_point>(); }), CArchiveException::badClass);

    // 0x8002 asks for class 2, but entry 2 holds the object and no class.
    CArchive tags(hex(std::string("FF FF ") + other_record + " 55 02 80"), &registry());
    ASSERT_TRUE(tags.read_object<test_other>());
    EXPECT_EQ(cause_of([&] { tags.read_object<test_point>(); }), CArchiveException::badIndex);
}

TEST(ArchiveObjects, DeepNestingIsAStructureError)
{
    // A chain of 300 points, each holding the next.
    std::vector<test_point> chain(300);
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i].next_to_store = &chain[i + 1];
    CArchive ar;
    ar << &chain[0];
    CArchive in(ar.buffer(), &registry());
    // The 201st point raises CUserException, which cause_of does not catch, so the test does. A
    // CArchiveException would escape and fail it.
    try {
        in.read_object<test_point>();
        FAIL() << "nesting was not bounded";
    } catch (const platform::CUserException& e) {
        EXPECT_EQ(e.string_id(), platform::file_structure_text_id);
    }
}

TEST(ArchiveObjects, DamagedStreamsOnlyEverThrowTheArchiveErrors)
{
    test_point a, b;
    a.x = 1;
    b.next_to_store = &a;
    test_other o;
    CArchive ar;
    // a, b, o and b again make the four objects that the loop below reads. The link from b to a
    // and the second b put back-references among the bytes to be damaged.
    ar << std::wstring(L"network") << &a << &b << &o << &b << std::wstring(L"end");
    const auto good = ar.buffer();

    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        auto bytes = good;
        const int damage = 1 + round % 4;
        for (int i = 0; i < damage; ++i) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        // The new size is at most one less than the old, so this cuts off at least one byte and
        // possibly all of them.
        if (round % 3 == 0) bytes.resize(random() % bytes.size());
        CArchive in(bytes, &registry());
        // Reading may also succeed, for instance when only the value of x was hit, so no exception
        // is demanded.
        try {
            in.read_string();
            for (int i = 0; i < 4; ++i) in.read_object_any();
            in.read_string();
        } catch (const CArchiveException&) {
        } catch (const platform::CUserException&) {
        }
        // Anything else (or a crash) escapes and fails the test.
    }
}

TEST(ArchiveClassRegistry, FindsByNameAndKeepsTheFirst)
{
    platform::archive_class_registry r;
    EXPECT_TRUE(r.add(test_point::runtime_class));
    // Same name, but schema 9 and no creator: find must still give the first record, and the size
    // must stay 1.
    static const platform::CRuntimeClass impostor{"test_point", 9, nullptr};
    EXPECT_FALSE(r.add(impostor));
    EXPECT_EQ(r.find("test_point"), &test_point::runtime_class);
    EXPECT_EQ(r.find("test_poin"), nullptr);
    EXPECT_EQ(r.size(), 1u);
}

}  // namespace
