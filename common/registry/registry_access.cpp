/*
 * Caches a registry key's values as entries and hands each out as text. Opening a key leads to
 * load_values, which empties the existing entries, enumerates the key and passes each accepted
 * value to entry() and one of the store functions. as_text goes the other way: in no_cache mode it
 * calls back into the owning CRegistry to reload before it formats. Entries hold a plain pointer
 * to that owner, so a CRegistry must outlive the use of its entries. The flags word is shared
 * state that load_values changes for the length of a load.
 */
#include "common/registry/registry_access.h"

#include "common/text/text.h"

#include <algorithm>
#include <cwchar>

using namespace platform;

// ---- CRegEntry ----

CRegEntry::CRegEntry(const wchar_t* name, CRegistry* owner) : m_name(name ? name : L""), m_owner(owner) {}

CRegEntry::~CRegEntry() = default;

wchar_t* CRegEntry::text_buffer() {
    // The buffer is allocated on first use and never replaced, so a pointer from as_text stays
    // valid as long as the entry does, though a later load or as_text call may rewrite the
    // characters behind it.
    if (!m_text) m_text = std::make_unique<wchar_t[]>(text_capacity);
    return m_text.get();
}

const wchar_t* CRegEntry::as_text() {
    // The loading bit keeps a read made during a load from starting another load.
    if (m_owner && (m_owner->flags() & CRegistry::no_cache) && !(m_owner->flags() & CRegistry::loading))
        m_owner->load_values();  // a key that cannot be reached keeps the cached value

    wchar_t* buf = text_buffer();
    switch (m_type) {
    case REG_SZ:
        break;  // stored in the buffer
    case REG_DWORD: {
        const std::wstring digits = std::to_wstring(m_number);
        std::copy(digits.begin(), digits.end(), buf);
        buf[digits.size()] = 0;
        break;
    }
    case REG_MULTI_SZ: {
        // Items with their terminators, then the list's terminator; what does
        // not fit is left off, keeping the final terminator inside the buffer.
        size_t pos = 0;
        for (const auto& item : m_strings) {
            if (pos + item.size() + 1 > text_capacity - 1) break;
            std::copy(item.begin(), item.end(), buf + pos);
            pos += item.size();
            buf[pos++] = 0;
        }
        buf[pos] = 0;
        break;
    }
    case REG_BINARY: {
        // Each byte takes two digits and one place is kept for the terminator: (2048 - 1) / 2 =
        // 1023 bytes, so at most 2046 digits are written.
        const size_t whole_bytes = std::min(m_bytes.size(), (text_capacity - 1) / 2);
        const std::string hex = bytes_to_hex(m_bytes.data(), whole_bytes);
        std::copy(hex.begin(), hex.end(), buf);
        buf[hex.size()] = 0;
        break;
    }
    default:
        buf[0] = 0;
        break;
    }
    return buf;
}

// The name, the owner and the buffer itself survive; a text pointer handed out earlier then reads
// as empty.
void CRegEntry::forget_value() {
    m_type = 0;
    m_number = 0;
    m_bytes.clear();
    m_strings.clear();
    if (m_text) m_text[0] = 0;
}

// The text must not be this entry's own buffer, because forget_value empties that before the copy
// starts.
void CRegEntry::store_string(const wchar_t* text, size_t chars) {
    forget_value();
    wchar_t* buf = text_buffer();
    size_t n = 0;
    // Registry strings may come without a terminator, so the count bounds the copy as well as the
    // first zero and the buffer's room.
    while (n < chars && n < text_capacity - 1 && text[n]) {
        buf[n] = text[n];
        ++n;
    }
    buf[n] = 0;
    m_type = REG_SZ;
}

void CRegEntry::store_number(uint32_t number) {
    forget_value();
    m_number = number;
    m_type = REG_DWORD;
}

void CRegEntry::store_binary(const uint8_t* bytes, size_t count) {
    forget_value();
    m_bytes.assign(bytes, bytes + count);
    m_type = REG_BINARY;
}

void CRegEntry::store_strings(const wchar_t* list, size_t chars) {
    forget_value();
    m_type = REG_MULTI_SZ;
    if (chars <= 2) return;  // at most an empty list and its terminator
    size_t start = 0;
    // For the six characters a, 0, b, c, 0, 0 the items start at 0 and 2; at 5 the end equals the
    // start and the loop stops. A last item without a terminator ends at the count and is still
    // taken.
    while (start < chars) {
        size_t end = start;
        while (end < chars && list[end]) ++end;
        if (end == start) break;  // the empty item that ends the list
        m_strings.emplace_back(list + start, end - start);
        start = end + 1;
    }
}

// ---- CRegistry ----

CRegistry::CRegistry(uint32_t flags) : m_flags(flags) {}

CRegistry::~CRegistry() {
    close();
    m_entries.clear();
}

void CRegistry::close() {
    if (m_key) {
        RegCloseKey(m_key);
        m_key = nullptr;
    }
}

bool CRegistry::open(const wchar_t* path, HKEY root, REGSAM access, bool keep_entries) {
    // load_values passes m_path's own characters here; the copy also turns a null path into an
    // empty one.
    const std::wstring new_path = path ? path : L"";
    if (!keep_entries) {
        // For the same path the entry objects are kept, so references to them stay valid and the
        // load below refreshes them. Another path destroys them all. The root is not part of the
        // comparison.
        if (m_has_path && equal_no_case(m_path, new_path)) {
            m_root = root;
        } else {
            m_entries.clear();
            m_path = new_path;
            m_has_path = true;
            m_root = root;
        }
    }
    // The old handle must go first, since the calls below overwrite m_key.
    close();

    REGSAM rights;
    // With auto_open this first open ignores the caller's access; load_values then reopens the key
    // for querying.
    if ((m_flags & auto_open) && !keep_entries)
        rights = KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY;
    else
        rights = access | ((m_flags & create) ? KEY_CREATE_SUB_KEY : 0);

    LSTATUS status;
    if (m_flags & create)
        status = RegCreateKeyExW(root, new_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, rights, nullptr, &m_key,
                                 nullptr);
    else
        status = RegOpenKeyExW(root, new_path.c_str(), 0, rights, &m_key);
    if (status != ERROR_SUCCESS) {
        m_key = nullptr;
        return false;
    }
    // Returning at once for keep_entries ends the cycle in which load_values calls open and open
    // calls load_values.
    return keep_entries ? true : load_values();
}

bool CRegistry::load_values() {
    // A failure here or in the query below returns before the entries are emptied, so the cached
    // values remain.
    if ((m_flags & auto_open) && !open(m_path.c_str(), m_root, KEY_QUERY_VALUE, true)) return false;
    DWORD value_count = 0;
    if (!m_key || RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &value_count,
                                   nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        if (m_flags & auto_open) close();
        return false;
    }

    const uint32_t saved_flags = m_flags;
    // Clearing auto_open for the load means that the end of the function must decide on closing
    // from the restored flags.
    m_flags = (m_flags | loading) & ~auto_open;
    // The data buffer holds max_data_bytes as the registry counts them; wide
    // strings take sizeof(wchar_t) per two counted bytes, so give it that room.
    std::vector<wchar_t> data(max_data_bytes / 2 + 1);
    auto* bytes = reinterpret_cast<BYTE*>(data.data());
    m_entries.reserve(m_entries.size() + value_count);

    // Entries reflect the key as it is now: a value deleted since the last
    // load reads as empty, not as its old text.
    for (auto& e : m_entries) e->forget_value();

    for (DWORD index = 0; index < value_count; ++index) {
        wchar_t name[max_name_chars];
        // RegEnumValueW overwrites both sizes with what it delivered, so they are set to the full
        // room again on each round.
        DWORD name_chars = max_name_chars, type = 0, data_bytes = max_data_bytes;
        if (RegEnumValueW(m_key, index, name, &name_chars, nullptr, &type, bytes, &data_bytes) != ERROR_SUCCESS)
            continue;  // too long a name or data, or gone meanwhile
        switch (type) {
        case REG_SZ:
            // The registry counts two bytes per character, so 2048 bytes are 1024 characters.
            entry(name).store_string(data.data(), data_bytes / 2);
            break;
        case REG_BINARY:
            entry(name).store_binary(bytes, data_bytes);
            break;
        case REG_DWORD:
            // A number of any other size is not stored, which leaves an existing entry empty.
            if (data_bytes == 4) {
                uint32_t n;
                std::copy(bytes, bytes + 4, reinterpret_cast<BYTE*>(&n));
                entry(name).store_number(n);
            }
            break;
        case REG_MULTI_SZ:
            entry(name).store_strings(data.data(), data_bytes / 2);
            break;
        default:
            break;  // REG_EXPAND_SZ and the rest are not loaded
        }
    }

    m_flags = saved_flags;
    if (m_flags & auto_open) close();
    return true;
}

// Entries are held by pointer, so a returned reference survives growth of the list, until open
// switches to another path. A null name means the empty name. The spelling first seen is the one
// kept.
CRegEntry& CRegistry::entry(const wchar_t* name) {
    const std::wstring_view wanted = name ? name : L"";
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (equal_no_case((*it)->name(), wanted)) return **it;
    m_entries.push_back(std::make_unique<CRegEntry>(name, this));
    return *m_entries.back();
}
