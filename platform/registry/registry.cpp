/*
 * Implements registry-style calls over a stored tree of keys and values. The W and A entry points
 * turn their string arguments into wide strings and pass them to shared operations, with an
 * encoding tag where text has to be stored, counted or handed back. An operation first resolves
 * its handle to a private copy of path and rights, then reads a fresh tree or edits one inside a
 * modify_tree callback that reports through its changed flag. Keys are looked up by folded path,
 * while the stored path carries the spelling callers see. The set of live handles, guarded by its
 * mutex, is the in-memory state that calls share.
 */
#include "platform/registry/registry.h"

#include "platform/registry/registry_store.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>

namespace platform {

// What an HKEY other than the predefined root points to. new_handle fills it in once and nothing
// here alters it later, so it holds no link to the stored key: the key can vanish from the tree
// while the handle stays open.
struct registry_key {
    std::wstring path;    // as stored when the handle was opened
    std::wstring folded;  // lookup form of path
    // The rights asked for at open or create time; later calls test them through has_access.
    REGSAM access = 0;
};

namespace {

using namespace registry_detail;

// Live handles, so that a closed or foreign handle gives ERROR_INVALID_HANDLE
// instead of touching freed memory.
std::mutex handles_mutex;
// Callers must hold handles_mutex around every use of the returned set. The static local is built
// on first use, so the set exists even if a call arrives during static initialisation.
std::unordered_set<registry_key*>& live_handles() {
    static std::unordered_set<registry_key*> handles;
    return handles;
}

// A copy of a handle's fields, taken under the mutex. Operations work on it after the lock is
// gone, so a RegCloseKey on another thread cannot pull the strings away in mid-call.
struct key_ref {
    std::wstring path;
    std::wstring folded;
    REGSAM access;
};

// Gives no value for a null, closed or unknown handle, which callers turn into
// ERROR_INVALID_HANDLE.
std::optional<key_ref> resolve(HKEY key) {
    // The predefined root is a fixed number, not an allocated object, so it must be caught before
    // anything dereferences it. Its empty path is the root's own place in the tree, and it carries
    // full rights without being opened.
    if (key == HKEY_CURRENT_USER) return key_ref{{}, {}, KEY_ALL_ACCESS};
    std::lock_guard lock(handles_mutex);
    // The set compares pointer values only, so a stale handle is rejected without being
    // dereferenced.
    if (!key || !live_handles().count(key)) return std::nullopt;
    return key_ref{key->path, key->folded, key->access};
}

// The caller of the API owns the result and gives it back with RegCloseKey; deleting the key from
// the tree does not free it. Null means the allocation failed, which callers report as
// ERROR_NOT_ENOUGH_MEMORY.
HKEY new_handle(const std::wstring& path, REGSAM access) {
    auto* h = new (std::nothrow) registry_key{path, fold(path), access};
    if (!h) return nullptr;
    std::lock_guard lock(handles_mutex);
    live_handles().insert(h);
    return h;
}

// All the needed bits must be present. A handle opened with KEY_WRITE (0x20006) has the set and
// create bits but not KEY_QUERY_VALUE (0x0001), so it can write values yet not read them.
bool has_access(const key_ref& k, REGSAM needed) { return (k.access & needed) == needed; }

// Splits a sub-key path into its components. Null or empty: no components.
// A single trailing backslash is tolerated, as on Windows.
LSTATUS split_path(const std::wstring& sub, std::vector<std::wstring>& parts) {
    parts.clear();
    if (sub.empty()) return ERROR_SUCCESS;
    std::wstring s = sub;
    // Only one backslash is dropped: "a\b\" gives a and b, while "a\\" still ends in an empty
    // component and a lone "\" becomes one, so both fail below.
    if (s.back() == L'\\') s.pop_back();
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(L'\\', start);
        std::wstring part = s.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // Catches leading and doubled backslashes as well. An empty component must not get
        // through, because the empty path stands for the root.
        if (part.empty()) return ERROR_BAD_PATHNAME;
        // The limit applies to one component, not to the whole path. On this or the previous
        // error, parts may already hold earlier components, so callers must return without using
        // it.
        if (part.size() > reg_max_key_name) return ERROR_INVALID_PARAMETER;
        parts.push_back(std::move(part));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// The root's path is empty, so its direct sub-keys get no leading backslash. Stored and folded
// paths are both built this way, and lookups depend on the two sides agreeing.
std::wstring join(const std::wstring& base, const std::wstring& part) {
    return base.empty() ? part : base + L'\\' + part;
}

// A null name becomes the empty string, so null and "" name the same value, or the key itself when
// used as a sub-key path.
std::wstring wide_arg(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(); }
std::wstring narrow_arg(const char* s) { return s ? utf8_to_wide(s) : std::wstring(); }

// ---- the two string encodings of the API ----

enum class api { wide, narrow };

// Where the stored data of a string value ends: at the first terminator (for
// lists at the terminator of the empty item), so that an over-stated count
// never carries bytes from past the caller's text.
template <typename Unit>
size_t string_data_end(const Unit* units, size_t count, DWORD type) {
    // The result includes the terminator. For REG_SZ, the units a b 0 x y end at 3. For
    // REG_MULTI_SZ, a 0 b 0 0 passes over the zeros at 1 and 3, since a character precedes them,
    // and ends at 5. A list that starts with a zero is an empty list of length 1.
    for (size_t i = 0; i < count; ++i) {
        if (units[i] != 0) continue;
        if (type != REG_MULTI_SZ || i == 0 || units[i - 1] == 0) return i + 1;
    }
    return count;
}

// Fills v.text for string types and v.bytes for the others, leaving the other member as it was.
// set_value passes a fresh v, so the unused member is empty and two values can be compared member
// by member.
LSTATUS build_value(api enc, DWORD type, const BYTE* data, DWORD bytes, stored_value& v) {
    v.type = type;
    if (bytes > 0 && !data) return ERROR_INVALID_PARAMETER;
    if (is_string_type(type)) {
        if (enc == api::wide) {
            const auto* units = reinterpret_cast<const wchar_t*>(data);
            // Wide counts are 2 per wchar_t whatever the real size of wchar_t, so this must not
            // become sizeof(wchar_t). An odd last byte is dropped: 7 bytes give 3 units.
            const size_t count = bytes / 2;
            v.text.assign(units, string_data_end(units, count, type));
        } else {
            const auto* chars = reinterpret_cast<const char*>(data);
            // The end is found before the conversion, so bytes after the terminator are not
            // decoded. The terminator itself is inside the view and is kept in the text.
            v.text = utf8_to_wide(std::string_view(chars, string_data_end(chars, bytes, type)));
        }
        return ERROR_SUCCESS;
    }
    if (type == REG_DWORD && bytes != 4) return ERROR_INVALID_PARAMETER;
    if (type == REG_QWORD && bytes != 8) return ERROR_INVALID_PARAMETER;
    v.bytes.assign(data, data + bytes);
    return ERROR_SUCCESS;
}

// The size depends on who asks: a stored "é" with its terminator is 2 units, so 4 bytes for a wide
// caller, but 3 bytes of UTF-8 for a narrow one. A terminator counts only if it was stored.
DWORD data_size(api enc, const stored_value& v) {
    if (!is_string_type(v.type)) return static_cast<DWORD>(v.bytes.size());
    if (enc == api::wide) return reg_wide_bytes(v.text.size());
    return static_cast<DWORD>(wide_to_utf8(v.text).size());
}

// The data part of RegQueryValueEx and RegEnumValue.
LSTATUS hand_out_data(api enc, const stored_value& v, DWORD* type, BYTE* data, DWORD* data_bytes) {
    if (data && !data_bytes) return ERROR_INVALID_PARAMETER;
    // Set before the size checks, so a caller who gets ERROR_MORE_DATA, or who only asks for the
    // size, still learns the type.
    if (type) *type = v.type;
    const DWORD needed = data_size(enc, v);
    // With neither a buffer nor a count, the call just tests that the value exists and reports its
    // type.
    if (!data_bytes) return ERROR_SUCCESS;
    if (!data) {
        *data_bytes = needed;
        return ERROR_SUCCESS;
    }
    // Nothing is copied when the room is too small; the caller gets the needed count and can retry
    // with a larger buffer.
    if (*data_bytes < needed) {
        *data_bytes = needed;
        return ERROR_MORE_DATA;
    }
    if (!is_string_type(v.type)) {
        std::copy(v.bytes.begin(), v.bytes.end(), data);
    } else if (enc == api::wide) {
        // Copies whole wchar_t units, although needed counted 2 bytes for each. The caller's count
        // has to follow the same rule, 2 times the capacity in wchar_t.
        std::copy(v.text.begin(), v.text.end(), reinterpret_cast<wchar_t*>(data));
    } else {
        const std::string utf8 = wide_to_utf8(v.text);
        std::memcpy(data, utf8.data(), utf8.size());
    }
    *data_bytes = needed;
    return ERROR_SUCCESS;
}

// Leaves out the terminator, so a caller who sizes a buffer from query_info has to add one.
size_t name_length(api enc, const std::wstring& name) {
    return enc == api::wide ? name.size() : wide_to_utf8(name).size();
}

// Char alone selects the encoding here. On success the count changes from room to length: "abc"
// needs room for 4 and reports 3. On ERROR_MORE_DATA the count is left as it was, so unlike the
// data part it does not tell the size needed.
template <typename Char>
LSTATUS hand_out_name(api enc, const std::wstring& name, Char* out, DWORD* out_chars) {
    if (!out || !out_chars) return ERROR_INVALID_PARAMETER;
    if constexpr (sizeof(Char) == 1) {
        (void)enc;
        const std::string utf8 = wide_to_utf8(name);
        if (utf8.size() + 1 > *out_chars) return ERROR_MORE_DATA;
        std::memcpy(out, utf8.c_str(), utf8.size() + 1);
        *out_chars = static_cast<DWORD>(utf8.size());
    } else {
        if (name.size() + 1 > *out_chars) return ERROR_MORE_DATA;
        std::copy(name.c_str(), name.c_str() + name.size() + 1, out);
        *out_chars = static_cast<DWORD>(name.size());
    }
    return ERROR_SUCCESS;
}

// ---- operations, shared by both encodings ----

LSTATUS open_key(HKEY key, const std::wstring& sub, REGSAM access, HKEY* result) {
    // The result is set to null before anything else can fail, so a caller never sees an old
    // handle next to an error.
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const auto base = resolve(key);
    if (!base) return ERROR_INVALID_HANDLE;
    std::vector<std::wstring> parts;
    if (LSTATUS s = split_path(sub, parts); s != ERROR_SUCCESS) return s;
    tree t;
    if (LSTATUS s = read_tree(t); s != ERROR_SUCCESS) return s;
    // Checked apart from the target, so that a vanished base key gives ERROR_KEY_DELETED and a
    // missing sub-key gives ERROR_FILE_NOT_FOUND. With no sub-key path the target is the base
    // itself, and the call yields a second handle with its own rights.
    if (!t.find(base->folded)) return ERROR_KEY_DELETED;
    std::wstring folded = base->folded;
    for (const auto& p : parts) folded = join(folded, fold(p));
    const stored_key* found = t.find(folded);
    if (!found) return ERROR_FILE_NOT_FOUND;
    *result = new_handle(found->path, access);
    return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

// Works in two passes: a plain read that settles the common case of an existing key, then an edit
// that creates whatever part of the path is absent.
LSTATUS create_key(HKEY key, const std::wstring& sub, DWORD options, REGSAM access, HKEY* result,
                   DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    (void)options;  // every key is kept; there are no volatile keys
    const auto base = resolve(key);
    if (!base) return ERROR_INVALID_HANDLE;
    std::vector<std::wstring> parts;
    if (LSTATUS s = split_path(sub, parts); s != ERROR_SUCCESS) return s;
    std::wstring target_folded = base->folded;
    for (const auto& p : parts) target_folded = join(target_folded, fold(p));

    // An existing key is only opened: no lock, no write.
    {
        tree t;
        if (LSTATUS s = read_tree(t); s != ERROR_SUCCESS) return s;
        if (!t.find(base->folded)) return ERROR_KEY_DELETED;
        if (const stored_key* found = t.find(target_folded)) {
            if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
            *result = new_handle(found->path, access);
            return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    // Tested only once the key is known to be absent, so opening an existing key through this call
    // does not need the create right.
    if (!has_access(*base, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    std::wstring created_path;
    bool created = false;
    const LSTATUS s = modify_tree([&](tree& t, bool& changed) {
        // The base is looked up again because another process may have changed the tree since the
        // first pass; this fresh tree is the one that counts.
        const stored_key* at = t.find(base->folded);
        if (!at) return ERROR_KEY_DELETED;
        std::wstring path = at->path, folded = base->folded;
        for (const auto& p : parts) {
            path = join(path, p);
            folded = join(folded, fold(p));
            // Inserts the component only if its folded path is absent, so missing parents are
            // created on the way down and existing keys keep their values. If "Software" is stored
            // and "SOFTWARE\New" is asked for, the new key's path becomes "Software\New".
            auto [it, inserted] = t.keys.try_emplace(folded, stored_key{path, {}});
            path = it->second.path;  // an existing key keeps its own case
            // Overwritten on each round, so it ends up describing the last component, the key the
            // caller asked for. changed accumulates instead, since one new component is enough to
            // need a write.
            created = inserted;
            changed = changed || inserted;
        }
        created_path = path;
        return ERROR_SUCCESS;
    });
    if (s != ERROR_SUCCESS) return s;
    // Another process may have created the key between the two passes, so this can still report an
    // opened key.
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = new_handle(created_path, access);
    return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

// The steps every read shares: a live handle with query access, the tree as
// stored now, and the key in it.
LSTATUS load_key_for_query(HKEY key, std::optional<key_ref>& k, tree& t, stored_key*& sk) {
    // sk points into t, which is why the caller supplies both: t must outlive any use of sk.
    k = resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (!has_access(*k, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (LSTATUS s = read_tree(t); s != ERROR_SUCCESS) return s;
    sk = t.find(k->folded);
    return sk ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LSTATUS query_value(api enc, HKEY key, const std::wstring& name, DWORD* type, BYTE* data, DWORD* data_bytes) {
    std::optional<key_ref> k;
    tree t;
    stored_key* sk = nullptr;
    if (LSTATUS s = load_key_for_query(key, k, t, sk); s != ERROR_SUCCESS) return s;
    const stored_value* v = sk->find_value(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    return hand_out_data(enc, *v, type, data, data_bytes);
}

LSTATUS set_value(api enc, HKEY key, const std::wstring& name, DWORD type, const BYTE* data, DWORD data_bytes) {
    const auto k = resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (!has_access(*k, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // Counted in wchar_t even for the narrow call, because the name has been converted by now.
    if (name.size() > reg_max_value_name) return ERROR_INVALID_PARAMETER;
    stored_value v;
    // The value is built and checked before modify_tree starts, so bad data fails without touching
    // the store.
    if (LSTATUS s = build_value(enc, type, data, data_bytes, v); s != ERROR_SUCCESS) return s;
    v.name = name;
    return modify_tree([&](tree& t, bool& changed) {
        stored_key* sk = t.find(k->folded);
        if (!sk) return ERROR_KEY_DELETED;
        if (stored_value* old = sk->find_value(name)) {
            // Compare before the moves below, which empty v. Writing an identical value leaves
            // changed false, while the same text under another type, such as REG_EXPAND_SZ for
            // REG_SZ, counts as a change.
            changed = old->type != v.type || old->text != v.text || old->bytes != v.bytes;
            old->type = v.type;  // the name keeps the case it was created with
            old->text = std::move(v.text);
            // Both members are replaced, so turning a string into a REG_DWORD also clears the old
            // text.
            old->bytes = std::move(v.bytes);
        } else {
            // New values go at the end, which makes creation order the order RegEnumValue reports.
            sk->values.push_back(std::move(v));
            changed = true;
        }
        return ERROR_SUCCESS;
    });
}

LSTATUS delete_value(HKEY key, const std::wstring& name) {
    const auto k = resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (!has_access(*k, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return modify_tree([&](tree& t, bool& changed) {
        stored_key* sk = t.find(k->folded);
        if (!sk) return ERROR_KEY_DELETED;
        const std::wstring folded = fold(name);
        auto it = std::find_if(sk->values.begin(), sk->values.end(),
                               [&](const stored_value& v) { return fold(v.name) == folded; });
        if (it == sk->values.end()) return ERROR_FILE_NOT_FOUND;
        // Later values move down by one. A caller who deletes while enumerating must ask for the
        // same index again or walk from the last index to the first.
        sk->values.erase(it);
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Each call reads the tree anew, so an index is only meaningful as long as nobody changes the key
// between calls.
template <typename Char>
LSTATUS enum_value(api enc, HKEY key, DWORD index, Char* name, DWORD* name_chars, DWORD* type, BYTE* data,
                   DWORD* data_bytes) {
    std::optional<key_ref> k;
    tree t;
    stored_key* sk = nullptr;
    if (LSTATUS s = load_key_for_query(key, k, t, sk); s != ERROR_SUCCESS) return s;
    if (index >= sk->values.size()) return ERROR_NO_MORE_ITEMS;
    const stored_value& v = sk->values[index];
    // The name goes out first and turns name_chars from room into length. If the data then gives
    // ERROR_MORE_DATA, the caller must restore the room before retrying: after "abc" the count is
    // 3, but 4 is needed.
    if (LSTATUS s = hand_out_name(enc, v.name, name, name_chars); s != ERROR_SUCCESS) return s;
    return hand_out_data(enc, v, type, data, data_bytes);
}

template <typename Char>
LSTATUS enum_key(api enc, HKEY key, DWORD index, Char* name, DWORD* name_chars, Char* key_class,
                 DWORD* class_chars, FILETIME* last_write) {
    const auto k = resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (!has_access(*k, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    tree t;
    if (LSTATUS s = read_tree(t); s != ERROR_SUCCESS) return s;
    if (!t.find(k->folded)) return ERROR_KEY_DELETED;
    const auto children = t.children(k->folded);
    if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
    // Hands out only the last component, in its stored case; the caller already knows the path in
    // front of it.
    if (LSTATUS s = hand_out_name(enc, last_component(children[index]->path), name, name_chars);
        s != ERROR_SUCCESS)
        return s;
    // Must come before the count is zeroed, since *class_chars still holds the buffer's room here.
    if (key_class && class_chars && *class_chars > 0) key_class[0] = 0;
    if (class_chars) *class_chars = 0;
    if (last_write) {
        // FILETIME holds a 64-bit time as two halves: 0x100000002 becomes low 2 and high 1.
        last_write->dwLowDateTime = static_cast<DWORD>(t.last_write_100ns);
        last_write->dwHighDateTime = static_cast<DWORD>(t.last_write_100ns >> 32);
    }
    return ERROR_SUCCESS;
}

LSTATUS delete_key(HKEY key, const std::wstring& sub, bool whole_tree) {
    const auto k = resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    std::vector<std::wstring> parts;
    if (LSTATUS s = split_path(sub, parts); s != ERROR_SUCCESS) return s;
    // RegDeleteKey has to name a sub-key; only the tree form may act on the handle's own key.
    if (parts.empty() && !whole_tree) return ERROR_INVALID_PARAMETER;
    std::wstring target = k->folded;
    for (const auto& p : parts) target = join(target, fold(p));
    return modify_tree([&](tree& t, bool& changed) {
        if (!t.find(k->folded)) return ERROR_KEY_DELETED;
        stored_key* victim = t.find(target);
        if (!victim) return ERROR_FILE_NOT_FOUND;
        const bool has_children = !t.children(target).empty();
        if (!whole_tree && has_children) return ERROR_ACCESS_DENIED;
        // The trailing backslash keeps siblings out: with target "a\b" the prefix "a\b\" matches
        // "a\b\c" but not "a\bc". For the root the prefix is empty and matches the whole map.
        const std::wstring prefix = target.empty() ? std::wstring() : target + L'\\';
        // Keys that share a prefix lie next to each other in the ordered map, so the walk starts
        // at the first one and stops at the first mismatch. The target has no trailing backslash
        // and is therefore outside the range.
        for (auto it = t.keys.lower_bound(prefix); it != t.keys.end();) {
            if (it->first.compare(0, prefix.size(), prefix) != 0) break;
            // The root's own entry matches the empty prefix but has to stay: victim points to it,
            // and lookups through HKEY_CURRENT_USER need it.
            if (it->first.empty()) {
                ++it;
                continue;
            }
            it = t.keys.erase(it);
        }
        if (parts.empty()) {
            victim->values.clear();  // RegDeleteTree on the key itself keeps the key
        } else {
            t.keys.erase(target);
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Gives the counts and longest lengths a caller needs to size buffers before enumerating. Lengths
// are in the caller's encoding, so the A and W forms can differ for the same key. Any output
// pointer may be null.
LSTATUS query_info(api enc, HKEY key, DWORD* class_chars, DWORD* sub_keys, DWORD* max_sub_key_len,
                   DWORD* max_class_len, DWORD* values, DWORD* max_value_name_len, DWORD* max_value_len,
                   DWORD* security_descriptor_bytes, FILETIME* last_write) {
    std::optional<key_ref> k;
    tree t;
    stored_key* sk = nullptr;
    if (LSTATUS s = load_key_for_query(key, k, t, sk); s != ERROR_SUCCESS) return s;
    const auto children = t.children(k->folded);
    size_t longest_key = 0, longest_name = 0, largest_data = 0;
    for (const auto* c : children) longest_key = std::max(longest_key, name_length(enc, last_component(c->path)));
    for (const auto& v : sk->values) {
        longest_name = std::max(longest_name, name_length(enc, v.name));
        // Measured by the same function hand_out_data uses, so a buffer of this size fits the
        // largest value as long as the key does not change in between.
        largest_data = std::max<size_t>(largest_data, data_size(enc, v));
    }
    if (class_chars) *class_chars = 0;
    if (sub_keys) *sub_keys = static_cast<DWORD>(children.size());
    if (max_sub_key_len) *max_sub_key_len = static_cast<DWORD>(longest_key);
    if (max_class_len) *max_class_len = 0;
    if (values) *values = static_cast<DWORD>(sk->values.size());
    if (max_value_name_len) *max_value_name_len = static_cast<DWORD>(longest_name);
    if (max_value_len) *max_value_len = static_cast<DWORD>(largest_data);
    if (security_descriptor_bytes) *security_descriptor_bytes = 0;
    if (last_write) {
        last_write->dwLowDateTime = static_cast<DWORD>(t.last_write_100ns);
        last_write->dwHighDateTime = static_cast<DWORD>(t.last_write_100ns >> 32);
    }
    return ERROR_SUCCESS;
}

}  // namespace

// The unnamed parameters (reserved, class, security) are accepted for the sake of the signature
// and ignored.
LSTATUS RegCreateKeyExW(HKEY key, const wchar_t* sub_key, DWORD, wchar_t*, DWORD options, REGSAM access,
                        const void*, HKEY* result, DWORD* disposition) {
    return create_key(key, wide_arg(sub_key), options, access, result, disposition);
}

LSTATUS RegCreateKeyExA(HKEY key, const char* sub_key, DWORD, char*, DWORD options, REGSAM access, const void*,
                        HKEY* result, DWORD* disposition) {
    return create_key(key, narrow_arg(sub_key), options, access, result, disposition);
}

// The unnamed options argument is ignored.
LSTATUS RegOpenKeyExW(HKEY key, const wchar_t* sub_key, DWORD, REGSAM access, HKEY* result) {
    return open_key(key, wide_arg(sub_key), access, result);
}

LSTATUS RegOpenKeyExA(HKEY key, const char* sub_key, DWORD, REGSAM access, HKEY* result) {
    return open_key(key, narrow_arg(sub_key), access, result);
}

LSTATUS RegCloseKey(HKEY key) {
    // The root was not allocated, so closing it does nothing and it stays usable.
    if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    {
        std::lock_guard lock(handles_mutex);
        // Erasing under the lock decides who owns the object: if two threads close the same
        // handle, one erase succeeds and the other call gets ERROR_INVALID_HANDLE.
        if (!key || live_handles().erase(key) == 0) return ERROR_INVALID_HANDLE;
    }
    // Can run outside the lock, because the handle is no longer in the set and resolve hands out
    // copies, not pointers.
    delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, const wchar_t* name, DWORD*, DWORD* type, BYTE* data, DWORD* data_bytes) {
    return query_value(api::wide, key, wide_arg(name), type, data, data_bytes);
}

LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* data_bytes) {
    return query_value(api::narrow, key, narrow_arg(name), type, data, data_bytes);
}

LSTATUS RegSetValueExW(HKEY key, const wchar_t* name, DWORD, DWORD type, const BYTE* data, DWORD data_bytes) {
    return set_value(api::wide, key, wide_arg(name), type, data, data_bytes);
}

LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD data_bytes) {
    return set_value(api::narrow, key, narrow_arg(name), type, data, data_bytes);
}

// No encoding tag is passed, as no text goes back to the caller.
LSTATUS RegDeleteValueW(HKEY key, const wchar_t* name) { return delete_value(key, wide_arg(name)); }
LSTATUS RegDeleteValueA(HKEY key, const char* name) { return delete_value(key, narrow_arg(name)); }

LSTATUS RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* name_chars, DWORD*, DWORD* type, BYTE* data,
                      DWORD* data_bytes) {
    return enum_value(api::wide, key, index, name, name_chars, type, data, data_bytes);
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* name_chars, DWORD*, DWORD* type, BYTE* data,
                      DWORD* data_bytes) {
    return enum_value(api::narrow, key, index, name, name_chars, type, data, data_bytes);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* name_chars, DWORD*, wchar_t* key_class,
                      DWORD* class_chars, FILETIME* last_write) {
    return enum_key(api::wide, key, index, name, name_chars, key_class, class_chars, last_write);
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_chars, DWORD*, char* key_class,
                      DWORD* class_chars, FILETIME* last_write) {
    return enum_key(api::narrow, key, index, name, name_chars, key_class, class_chars, last_write);
}

LSTATUS RegDeleteKeyW(HKEY key, const wchar_t* sub_key) { return delete_key(key, wide_arg(sub_key), false); }
LSTATUS RegDeleteKeyA(HKEY key, const char* sub_key) { return delete_key(key, narrow_arg(sub_key), false); }
LSTATUS RegDeleteTreeW(HKEY key, const wchar_t* sub_key) { return delete_key(key, wide_arg(sub_key), true); }
LSTATUS RegDeleteTreeA(HKEY key, const char* sub_key) { return delete_key(key, narrow_arg(sub_key), true); }

LSTATUS RegQueryInfoKeyW(HKEY key, wchar_t* key_class, DWORD* class_chars, DWORD*, DWORD* sub_keys,
                         DWORD* max_sub_key_len, DWORD* max_class_len, DWORD* values, DWORD* max_value_name_len,
                         DWORD* max_value_len, DWORD* security_descriptor_bytes, FILETIME* last_write) {
    // Done before query_info, which resets *class_chars to 0 and would hide the room. The
    // terminator is written even if the query then fails.
    if (key_class && class_chars && *class_chars > 0) key_class[0] = 0;
    return query_info(api::wide, key, class_chars, sub_keys, max_sub_key_len, max_class_len, values,
                      max_value_name_len, max_value_len, security_descriptor_bytes, last_write);
}

LSTATUS RegQueryInfoKeyA(HKEY key, char* key_class, DWORD* class_chars, DWORD*, DWORD* sub_keys,
                         DWORD* max_sub_key_len, DWORD* max_class_len, DWORD* values, DWORD* max_value_name_len,
                         DWORD* max_value_len, DWORD* security_descriptor_bytes, FILETIME* last_write) {
    if (key_class && class_chars && *class_chars > 0) key_class[0] = 0;
    return query_info(api::narrow, key, class_chars, sub_keys, max_sub_key_len, max_class_len, values,
                      max_value_name_len, max_value_len, security_descriptor_bytes, last_write);
}

LSTATUS reg_get_string(HKEY key, const wchar_t* name, std::wstring& out, DWORD* type) {
    // Cleared first, so after any error out is empty rather than left with the caller's old text.
    out.clear();
    std::optional<key_ref> k;
    tree t;
    stored_key* sk = nullptr;
    if (LSTATUS s = load_key_for_query(key, k, t, sk); s != ERROR_SUCCESS) return s;
    const stored_value* v = sk->find_value(wide_arg(name));
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (v->type != REG_SZ && v->type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    if (type) *type = v->type;
    // Going through c_str() cuts at the first terminator. A stored "ab" with its terminator has 3
    // units but comes back as 2, and text stored without one comes back whole.
    out.assign(v->text.c_str());
    return ERROR_SUCCESS;
}

LSTATUS reg_set_string(HKEY key, const wchar_t* name, std::wstring_view text, DWORD type) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
    std::wstring data(text);
    // The terminator is part of the stored data. "ab" becomes 3 units, passed as 6 bytes, which
    // build_value halves back to 3. Text with a zero inside is stored only up to that zero.
    data.push_back(L'\0');
    return set_value(api::wide, key, wide_arg(name), type, reinterpret_cast<const BYTE*>(data.c_str()),
                     reg_wide_bytes(data.size()));
}

LSTATUS reg_get_dword(HKEY key, const wchar_t* name, DWORD& out) {
    DWORD type = 0, bytes = sizeof out, value = 0;
    const LSTATUS s = query_value(api::wide, key, wide_arg(name), &type, reinterpret_cast<BYTE*>(&value), &bytes);
    if (s == ERROR_MORE_DATA || (s == ERROR_SUCCESS && (type != REG_DWORD || bytes != 4))) return ERROR_INVALID_DATA;
    // On failure out keeps its earlier value, so a caller can load a default into it beforehand.
    if (s == ERROR_SUCCESS) out = value;
    return s;
}

LSTATUS reg_set_dword(HKEY key, const wchar_t* name, DWORD value) {
    return set_value(api::wide, key, wide_arg(name), REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace platform
