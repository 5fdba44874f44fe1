/*
 * Implements a file system whose metadata lives in pairs of blocks holding a log of chained,
 * CRC-sealed tags. File content sits inline in that log or in a backward skip list of blocks.
 * Public calls pass through thin wrappers to engine, which fetches pairs into a model, states a
 * change as a list of ops and gives them to commit; commit appends, or compacts the pair into its
 * other block. Data blocks are written first and join the tree with the commit in file_sync.
 * Changes needing two commits leave a mark in the global state, which force_consistency settles
 * after a mount.
 */
#include "common/littlefs/littlefs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/littlefs/crc32.h"

namespace littlefs {
namespace detail {

using bytes = std::vector<uint8_t>;
using pair_t = std::array<lfs_block_t, 2>;

// Tag types (11 bits: a 3-bit kind and an 8-bit chunk).
enum : uint16_t {
  T_NAME = 0x000,
  T_REG = 0x001,
  T_DIR = 0x002,
  T_SUPERBLOCK = 0x0ff,
  T_STRUCT = 0x200,
  // Same value as T_STRUCT: one names the 3-bit kind, the other is chunk 0 of that kind. T_TAIL
  // and T_SOFTTAIL relate in the same way.
  T_DIRSTRUCT = 0x200,
  T_INLINESTRUCT = 0x201,
  T_CTZSTRUCT = 0x202,
  T_USERATTR = 0x300,
  T_SPLICE = 0x400,
  T_CREATE = 0x401,
  T_DELETE = 0x4ff,
  T_CRC = 0x500,
  // It has the kind of T_CRC but does not seal a commit; parse_block reads it like a data tag.
  T_FCRC = 0x5ff,
  T_TAIL = 0x600,
  T_SOFTTAIL = 0x600,
  T_HARDTAIL = 0x601,
  T_GLOBALS = 0x700,
  T_MOVESTATE = 0x7ff,
};

// Marks a tag that concerns the whole pair rather than one entry.
constexpr uint16_t ID_NONE = 0x3ff;
// A size field of 0x3ff means deletion, which is why the largest payload is one less, 0x3fe.
constexpr uint32_t SIZE_DELETED = 0x3ff;
constexpr lfs_size_t TAG_DATA_MAX = 0x3fe;
// Fixed blocks: mount starts its search here, so compact does not move this pair.
constexpr pair_t ROOT_PAIR{0, 1};

// The fields are not masked: an id or size above 0x3ff would spill into the field above it, so
// callers must check lengths first.
constexpr uint32_t mktag(uint32_t type, uint32_t id, uint32_t size) {
  return (type << 20) | (id << 10) | size;
}
constexpr bool tag_valid(uint32_t tag) { return !(tag & 0x80000000u); }
// Keeps the 3-bit kind alone, so 0x601 gives 0x600. tag_type3 returns all 11 bits.
constexpr uint16_t tag_type1(uint32_t tag) { return (tag >> 20) & 0x700; }
constexpr uint16_t tag_type3(uint32_t tag) { return (tag >> 20) & 0x7ff; }
constexpr uint8_t tag_chunk(uint32_t tag) { return (tag >> 20) & 0xff; }
constexpr uint16_t tag_id(uint32_t tag) { return (tag >> 10) & 0x3ff; }
constexpr uint32_t tag_size(uint32_t tag) { return tag & 0x3ff; }
constexpr bool tag_deleted(uint32_t tag) { return tag_size(tag) == SIZE_DELETED; }
constexpr uint32_t tag_dsize(uint32_t tag) { return 4 + (tag_deleted(tag) ? 0 : tag_size(tag)); }

uint32_t get_le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void put_le32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
// Tags are stored big-endian, unlike the other numbers here, which puts the valid bit at the top
// of the first byte in the log.
uint32_t get_be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
void append_le32(bytes& b, uint32_t v) {
  uint8_t t[4];
  put_le32(t, v);
  b.insert(b.end(), t, t + 4);
}
bytes le32_pair(lfs_block_t a, lfs_block_t b) {
  bytes out;
  append_le32(out, a);
  append_le32(out, b);
  return out;
}

// The tag layout: valid bit, 11-bit type, 10-bit id, 10-bit size.
static_assert(mktag(T_SUPERBLOCK, 0, 8) == 0x0ff00008);
static_assert(mktag(T_INLINESTRUCT, 1, 24) == 0x20100418);
static_assert(mktag(T_CRC, ID_NONE, 16) == 0x500ffc10);
static_assert(tag_type1(mktag(T_HARDTAIL, ID_NONE, 8)) == T_TAIL && tag_chunk(mktag(T_HARDTAIL, 0, 0)) == 1);
static_assert(tag_dsize(mktag(T_USERATTR + 1, 3, SIZE_DELETED)) == 4);

constexpr uint32_t align_down(uint32_t v, uint32_t a) { return v - v % a; }
// Works in 64 bits, so that rounding up near 4 GiB does not wrap; align_up(108, 32) is 128.
constexpr uint64_t align_up(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// One null half is enough to end the list of pairs.
bool pair_null(const pair_t& p) { return p[0] == LFS_BLOCK_NULL || p[1] == LFS_BLOCK_NULL; }
// The order is ignored because the two blocks swap roles at each compaction: {4,5} and {5,4} are
// the same pair.
bool pair_same(const pair_t& a, const pair_t& b) {
  return (a[0] == b[0] && a[1] == b[1]) || (a[0] == b[1] && a[1] == b[0]);
}
// A pair that moves keeps one of its blocks, so an out-of-date reference still shares a block with
// it.
bool pair_overlap(const pair_t& a, const pair_t& b) {
  return a[0] == b[0] || a[0] == b[1] || a[1] == b[0] || a[1] == b[1];
}
// Sorted, so that a pair has the same map key whichever of its blocks is live.
std::pair<lfs_block_t, lfs_block_t> pair_key(const pair_t& p) {
  return {std::min(p[0], p[1]), std::max(p[0], p[1])};
}

// The global state: a pending move (kind/id in the tag, the pair beside it)
// and the count of orphaned metadata pairs (the tag's size field). The
// newest move-state tag of each pair holds that pair's delta; the state is
// the XOR of the deltas of all pairs.
struct gstate {
  uint32_t tag = 0;
  pair_t pair{0, 0};

  gstate& operator^=(const gstate& o) {
    tag ^= o.tag;
    pair[0] ^= o.pair[0];
    pair[1] ^= o.pair[1];
    return *this;
  }
  friend gstate operator^(gstate a, const gstate& b) { return a ^= b; }
  bool zero() const { return tag == 0 && pair[0] == 0 && pair[1] == 0; }
  bool operator==(const gstate& o) const { return tag == o.tag && pair == o.pair; }
  uint32_t orphans() const { return tag & 0x1ff; }
  // The count sits in the size field; the valid-bit position flags it.
  void set_orphans(uint32_t n) {
    // Nine bits hold the count, up to 511; one orphan on an empty state gives 0x80000001. The
    // state is stored as payload rather than as a chained tag, so the top bit is free for this
    // use.
    tag = (tag & ~0x800001ffu) | (n & 0x1ff) | (n ? 0x80000000u : 0);
  }
  bool has_move() const { return tag_type1(tag) != 0; }
  uint16_t move_id() const { return tag_id(tag); }
  void set_move(uint16_t id, const pair_t& p) {
    // The move is kept as the very deletion that is still due: id 3 gives 0x4ff00c00. The orphan
    // count in the low bits is left alone.
    tag = (tag & ~mktag(0x7ff, 0x3ff, 0)) | mktag(T_DELETE, id, 0);
    pair = p;
  }
  void clear_move() {
    tag &= ~mktag(0x7ff, 0x3ff, 0);
    pair = {0, 0};
  }
  bytes encode() const {
    bytes b;
    append_le32(b, tag);
    append_le32(b, pair[0]);
    append_le32(b, pair[1]);
    return b;
  }
  static gstate decode(const uint8_t* p) {
    gstate g;
    g.tag = get_le32(p);
    g.pair = {get_le32(p + 4), get_le32(p + 8)};
    return g;
  }
};

// One id of a metadata pair, as the latest tags for it say.
struct entry {
  bool named = false;
  uint16_t name_type = 0;
  bytes name;
  uint16_t struct_type = 0;  // 0: none
  bytes struct_data;
  std::map<uint16_t, bytes> attrs;  // by full tag type (custom attributes: 0x300 + type)
};

// A metadata pair as its newest valid commit leaves it.
struct mdir {
  pair_t pair{LFS_BLOCK_NULL, LFS_BLOCK_NULL};  // pair[0] holds the live log
  uint32_t rev = 0;
  lfs_off_t off = 0;          // end of the last commit
  uint32_t etag = 0xffffffff;  // the tag the next commit's first tag is XORed with
  bool erased = false;         // the log may be appended to at off
  lfs_off_t erased_end = 0;    // bytes from off up to here are known to read 0xff
  std::vector<entry> entries;
  std::map<uint16_t, bytes> dir_attrs;  // tags without an id (attributes of the root)
  bool split = false;                   // the tail continues this directory
  pair_t tail{LFS_BLOCK_NULL, LFS_BLOCK_NULL};
  gstate gdelta;
};

// One change to a pair. commit applies the same op to the model and writes it to the log, which
// keeps the two in step.
struct op {
  uint16_t type;
  uint16_t id;
  bytes data;
  bool deleted = false;
  uint32_t tag() const { return mktag(type, id, deleted ? SIZE_DELETED : uint32_t(data.size())); }
};

// The mask lets name types below 0x80 through, such as files and folders; the superblock's 0x0ff
// has bit 0x80 set and stays out of listings and lookups.
bool visible_type(const entry& e) { return e.named && (e.name_type & 0x780) == 0; }

// Bytes compare as unsigned, so names with bytes above 0x7f sort after ASCII whether char is
// signed or not, and a prefix sorts before the longer name.
bool name_less(std::string_view a, const bytes& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, uint8_t y) { return uint8_t(x) < y; });
}

bool name_equal(std::string_view a, const bytes& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// Applies one tag to the model of a pair; false for a tag that cannot stand.
bool apply_tag(mdir& m, uint32_t tag, const bytes& data) {
  uint16_t t1 = tag_type1(tag);
  uint16_t t3 = tag_type3(tag);
  uint16_t id = tag_id(tag);
  bool del = tag_deleted(tag);
  switch (t1) {
    case T_NAME:
      if (id == ID_NONE || del) return true;
      // A compacted log has names without create tags, so ids also come into being by growing the
      // list here.
      if (id >= m.entries.size()) m.entries.resize(id + 1);
      m.entries[id].named = true;
      m.entries[id].name_type = t3;
      m.entries[id].name = data;
      return true;
    case T_STRUCT:
      if (id >= m.entries.size()) return true;
      if (del) {
        m.entries[id].struct_type = 0;
        m.entries[id].struct_data.clear();
      } else {
        m.entries[id].struct_type = t3;
        m.entries[id].struct_data = data;
      }
      return true;
    case T_SPLICE:
      if (t3 == T_CREATE) {
        if (id > m.entries.size() || id == ID_NONE) return false;
        // Later ids move up by one. Ops that follow in the same commit must already use the
        // shifted numbers, and a deletion shifts them down in the same way.
        m.entries.insert(m.entries.begin() + id, entry{});
      } else if (t3 == T_DELETE) {
        if (id >= m.entries.size()) return false;
        m.entries.erase(m.entries.begin() + id);
      }
      return true;
    case T_TAIL:
      if (del || data.size() != 8) return false;
      // The low bit of the type tells a hard tail (0x601), which continues this directory, from a
      // soft one (0x600), which leads to another.
      m.split = (t3 & 1) != 0;
      m.tail = {get_le32(data.data()), get_le32(data.data() + 4)};
      return true;
    case T_GLOBALS:
      // The newest delta replaces the older one instead of being XORed with it, so commit has to
      // write the pair's full delta each time.
      if (t3 == T_MOVESTATE && !del && data.size() == 12) m.gdelta = gstate::decode(data.data());
      return true;
    case T_CRC:
      return true;
    default:
      if (id == ID_NONE) {
        // Without an id the attribute belongs to the root folder, which has no entry of its own.
        if (del) m.dir_attrs.erase(t3);
        else m.dir_attrs[t3] = data;
      } else if (id < m.entries.size()) {
        if (del) m.entries[id].attrs.erase(t3);
        else m.entries[id].attrs[t3] = data;
      }
      return true;
  }
}

// Builds the bytes of one commit: tags XOR-chained, CRC over everything from
// the commit's start.
struct commit_writer {
  // Offset in the block where buf will be programmed; end() and the padding in finish_commit are
  // reckoned from it.
  lfs_off_t begin;
  uint32_t ptag;
  uint32_t crc;
  bytes buf;

  void add(uint32_t tag, const bytes& data) {
    uint8_t raw[4];
    // A tag is stored XORed with the one before it. From the start value 0xffffffff the tag
    // 0x0ff00008 goes out as 0xf00ffff7. The CRC runs over this stored form, as it does in
    // parse_block.
    put_be32(raw, (tag & 0x7fffffff) ^ ptag);
    ptag = tag & 0x7fffffff;
    crc = crc32(crc, raw, 4);
    buf.insert(buf.end(), raw, raw + 4);
    if (!tag_deleted(tag) && !data.empty()) {
      crc = crc32(crc, data.data(), data.size());
      buf.insert(buf.end(), data.begin(), data.end());
    }
  }
  lfs_off_t end() const { return begin + lfs_off_t(buf.size()); }
};

}  // namespace detail

using namespace detail;

namespace detail {

struct file_state;
struct dir_state;

// The open files and folders of a file system. A handle leaves the set when
// it goes, closed or not, so the allocator never walks a dead handle.
struct open_handles {
  // Raw pointers: the destructors of file_state and dir_state take themselves out, and unmount
  // replaces the whole set.
  std::set<file_state*> files;
  std::set<dir_state*> dirs;
};

struct file_state {
  // Weak, so that a handle which outlives its mount or its file system finds the registry gone and
  // does nothing.
  std::weak_ptr<open_handles> registry;
  ~file_state() {
    if (auto r = registry.lock()) r->files.erase(this);
  }
  int flags = 0;
  // First pair of the parent folder, not necessarily the one that holds the entry. relink updates
  // it when that pair moves.
  pair_t dir_head{0, 1};
  std::string name;
  bool is_inline = true;
  bytes inline_data;
  // The last block of the skip list; earlier blocks are reached backwards from it.
  lfs_block_t head = LFS_BLOCK_NULL;
  lfs_size_t size = 0;
  lfs_off_t pos = 0;
  bool dirty = false;
  // Created by this open: the entry is written with the first sync, in the
  // same commit as the content, so that a power loss leaves no empty file.
  bool pending_create = false;
  // (head, size) is what the entry on disk says, so the allocator finds
  // those blocks in its walk of the tree already.
  bool on_disk = false;
  std::vector<lfs_block_t> known;  // block addresses by index for (head, size)

  // A write in progress: a new block list sharing a prefix with the old one.
  bool writing = false;
  // Block addresses by index. The last one is the block being filled, whose image is in wbuf.
  std::vector<lfs_block_t> chain;
  bytes wbuf;
  // Bytes used in wbuf, skip-list pointers included, whereas wend counts file bytes.
  lfs_off_t wfill = 0;
  // True once the last block of chain is on flash, or was shared whole with the old list, so that
  // it is not programmed again.
  bool wprogrammed = false;
  lfs_size_t wend = 0;
  // The content from before this write, which flush_write still needs as the source for what lies
  // behind the written range.
  lfs_block_t orig_head = LFS_BLOCK_NULL;
  lfs_size_t orig_size = 0;
  // Old bytes from wend up to here are still to be copied to the new list.
  lfs_size_t copy_end = 0;
  bool orig_on_disk = false;

  // Holds pointers to the caller's buffers. file_sync reads through them, so they must stay valid
  // until the file is closed.
  std::vector<lfs_attr> attrs;
};

struct dir_state {
  std::weak_ptr<open_handles> registry;
  ~dir_state() {
    if (auto r = registry.lock()) r->dirs.erase(this);
  }
  // head is where a rewind goes back to; cur and id are the next entry to look at.
  pair_t head{0, 1};
  pair_t cur{0, 1};
  uint32_t id = 0;
  // Entries returned so far; the first two are the dot entries.
  uint32_t pos = 0;
};

// Reads a block through one buffer of the cache size, for walking a log.
class block_reader {
 public:
  // The chunk buffer saves a device read per tag, since a log is read front to back in small
  // pieces.
  block_reader(block_device* bd, lfs_block_t block, lfs_size_t block_size, lfs_size_t chunk)
      : bd_(bd), block_(block), block_size_(block_size), chunk_(chunk), buf_(chunk) {}

  int get(lfs_off_t off, uint8_t* out, lfs_size_t n) {
    while (n > 0) {
      lfs_off_t start = align_down(off, chunk_);
      if (!loaded_ || start != start_) {
        int err = bd_->read(block_, start, buf_.data(), std::min(chunk_, block_size_ - start));
        if (err) return err;
        loaded_ = true;
        start_ = start;
      }
      // A request may cross chunks: with chunks of 256, ten bytes at 250 are served as six from
      // the first chunk and four from the next.
      lfs_size_t take = std::min<lfs_size_t>(n, start_ + chunk_ - off);
      std::memcpy(out, &buf_[off - start_], take);
      out += take;
      off += take;
      n -= take;
    }
    return 0;
  }

  lfs_off_t loaded_end() const { return loaded_ ? std::min(start_ + chunk_, block_size_) : 0; }

  // How many bytes from off to the end of the loaded chunk read 0xff.
  lfs_off_t erased_run(lfs_off_t off) const {
    // Judges just the chunk in memory and reads nothing, so parse_block also compares the run with
    // loaded_end().
    if (!loaded_ || off < start_ || off >= start_ + chunk_) return 0;
    lfs_off_t n = 0;
    while (off + n < start_ + chunk_ && off + n < block_size_ && buf_[off + n - start_] == 0xff) ++n;
    return n;
  }

 private:
  block_device* bd_;
  lfs_block_t block_;
  lfs_size_t block_size_;
  lfs_size_t chunk_;
  bytes buf_;
  bool loaded_ = false;
  lfs_off_t start_ = 0;
};

struct lookup {
  bool exists = false;
  bool root = false;
  // Set when the folder exists and at most the last component is missing. It lets callers tell a
  // name that can be created from a path that is broken further up.
  bool parent_found = false;
  // The pair that holds the entry, at index id. In a folder spread over several pairs it can
  // differ from parent, which is the folder's first pair.
  mdir m;
  uint16_t id = 0;
  entry e;
  pair_t parent{0, 1};
  std::string name;
};

class engine {
 public:
  int format(const lfs_config& cfg);
  int mount(const lfs_config& cfg);
  int unmount();

  int remove(const char* path);
  int rename(const char* oldpath, const char* newpath);
  int stat(const char* path, lfs_info* info);
  lfs_ssize_t getattr(const char* path, uint8_t type, void* buffer, lfs_size_t size);
  int setattr(const char* path, uint8_t type, const void* buffer, lfs_size_t size, bool remove);
  int mkdir(const char* path);

  int file_open(lfs_file_t* file, const char* path, int flags, const lfs_file_config* cfg);
  int file_close(lfs_file_t* file);
  int file_sync(file_state& f);
  lfs_ssize_t file_read(file_state& f, uint8_t* buffer, lfs_size_t size);
  lfs_ssize_t file_write(file_state& f, const uint8_t* buffer, lfs_size_t size);
  lfs_soff_t file_seek(file_state& f, lfs_soff_t off, int whence);
  int file_truncate(file_state& f, lfs_off_t size);
  lfs_soff_t file_size(const file_state& f) const;

  int dir_open(lfs_dir_t* dir, const char* path);
  int dir_close(lfs_dir_t* dir);
  int dir_read(dir_state& d, lfs_info* info);

  lfs_ssize_t fs_size();

  bool mounted() const { return mounted_; }
  // A handle of another file system or of an earlier mount has a registry that is gone or
  // different, so it fails here, as null and closed handles do.
  bool owns(const lfs_file_t* f) const {
    return f && f->state && f->state->registry.lock() == open_;
  }
  bool owns(const lfs_dir_t* d) const {
    return d && d->state && d->state->registry.lock() == open_;
  }

 private:
  int configure(const lfs_config& cfg);
  int bd_read(lfs_block_t block, lfs_off_t off, void* out, lfs_size_t size);
  int bd_prog(lfs_block_t block, lfs_off_t off, const void* data, lfs_size_t size);
  int bd_erase(lfs_block_t block);

  int fetch(const pair_t& pair, mdir& out);
  int parse_block(block_reader& r, uint32_t rev, mdir& out, bool& valid);
  int commit(mdir& d, const std::vector<op>& ops, const gstate& extra = {});
  int compact(mdir& d, mdir nd, bool in_place_only = false);
  int relink(const pair_t& old, const pair_t& now);
  int write_compacted(const mdir& src, lfs_block_t block, mdir& out);
  lfs_size_t compacted_size(const mdir& m, size_t begin, size_t end, bool with_dir_state) const;
  int finish_commit(lfs_block_t block, lfs_off_t erased_end, commit_writer& w, bool& next_erased);
  int alloc_pair(mdir& m);
  // The cache must match the flash: a successful write stores the new model, and a failed one
  // forgets the pair so that the next fetch reads it again.
  void store(const mdir& m) { cache_[pair_key(m.pair)] = m; }
  void forget(const pair_t& p) { cache_.erase(pair_key(p)); }
  // Follows moves made within the running operation. If {4,5} moved to {9,4}, a copy that still
  // says {4,5} ends up at {9,4}. The hop limit ends the walk should entries ever form a ring.
  pair_t current(pair_t p) const {
    for (int hops = 0; hops < 16; ++hops) {
      auto it = relocated_.find(pair_key(p));
      if (it == relocated_.end()) break;
      p = it->second;
    }
    return p;
  }

  int alloc(lfs_block_t* block);
  // A point where every block handed out so far is referenced from the
  // tree or from an open file.
  void alloc_ack() {
    // Gives alloc a full round of the device again. The in-flight list can go because traverse now
    // finds those blocks itself, and the moves because no copy from an earlier operation is still
    // in use.
    free_ack_ = cfg_.block_count;
    free_swept_ = false;
    in_flight_.clear();
    relocated_.clear();
  }
  int traverse(const std::function<void(lfs_block_t)>& visit);
  int ctz_traverse(lfs_block_t head, lfs_size_t size, const std::function<void(lfs_block_t)>& visit);

  // Judged by the state on disk: while a move is half done, both names exist and the source must
  // not be seen. The id is an index, so it holds for exactly that pair.
  bool hidden(const mdir& m, size_t id) const {
    return gdisk_.has_move() && pair_same(gdisk_.pair, m.pair) && gdisk_.move_id() == id;
  }
  int resolve(const char* path, lookup& out);
  int dir_lookup(const pair_t& head, std::string_view name, mdir& out, uint16_t& id);
  int insert_point(const pair_t& head, std::string_view name, mdir& out, uint16_t& id);
  int find_pred(const pair_t& target, mdir& out);
  int find_parent(const pair_t& target, bool& found, pair_t& ref);
  int find_parent_entry(const pair_t& target, bool& found, mdir& parent, uint16_t& id);
  int drop_if_empty(const pair_t& p);
  int unlink_dir(const pair_t& dir_pair);
  int force_consistency();
  // Before a change of the tree: mounted, consistent, allocator caught up.
  int begin_change();
  int entry_dir_pair(const entry& e, pair_t& out) const;
  int fill_info(const entry& e, lfs_info* info) const;

  // Skip-list helpers.
  uint64_t ctz_start(uint64_t n) const;
  void ctz_index(uint64_t pos, uint32_t& index, lfs_off_t& in_block) const;
  int ctz_find(lfs_block_t head, lfs_size_t size, std::vector<lfs_block_t>& known, uint32_t target,
               lfs_block_t& out);
  int ctz_read(lfs_block_t head, lfs_size_t size, std::vector<lfs_block_t>& known, lfs_off_t pos,
               uint8_t* out, lfs_size_t n);
  int load_file_struct(file_state& f, const entry& e);

  int raw_write(file_state& f, const uint8_t* data, lfs_size_t n);
  int write_zeros(file_state& f, lfs_size_t n);
  int start_write(file_state& f, lfs_off_t pos);
  int chain_append(file_state& f, const uint8_t* data, lfs_size_t n);
  int program_block(file_state& f);
  int flush_write(file_state& f);

  block_device* bd_ = nullptr;
  lfs_config cfg_{};
  bool mounted_ = false;
  bool consistent_ = false;
  lfs_size_t name_max_ = 0;
  lfs_size_t file_max_ = 0;
  lfs_size_t attr_max_ = 0;
  lfs_size_t inline_max_ = 0;
  // The state the running operation wants, while gdisk_ is the one on flash. Their XOR is the
  // delta the next commit has to write; code that changes gstate_ relies on a following commit to
  // store it.
  gstate gstate_;
  gstate gdisk_;
  // The allocator's window: free_size_ blocks from free_off_ on, wrapping at the end of the
  // device, with free_i_ the next one to try. free_ack_ counts how many blocks may still be looked
  // at in this round.
  lfs_block_t free_off_ = 0;
  lfs_block_t free_size_ = 0;
  lfs_block_t free_i_ = 0;
  lfs_block_t free_ack_ = 0;
  bool free_swept_ = false;
  // Blocks handed out since the last alloc_ack(): not all are referenced yet.
  std::vector<lfs_block_t> in_flight_;
  // One bit per block of the window, set for a block in use or already handed out.
  std::vector<uint8_t> free_bits_;
  std::map<std::pair<lfs_block_t, lfs_block_t>, mdir> cache_;
  // Pairs moved to another block within the running operation, so that
  // copies taken before the move still find the live log.
  std::map<std::pair<lfs_block_t, lfs_block_t>, pair_t> relocated_;
  std::shared_ptr<open_handles> open_ = std::make_shared<open_handles>();
};

// ---------------------------------------------------------------------------
// Configuration and raw access

int engine::configure(const lfs_config& cfg) {
  // Blocks must be whole multiples of the cache, and the cache of the read and program sizes, so
  // that chunked reads and padded commits stay aligned. The device has to stay below 4 GiB to keep
  // byte counts within 32 bits.
  if (!cfg.context || cfg.read_size == 0 || cfg.prog_size == 0 || cfg.block_size < 128 ||
      cfg.block_count < 2 || cfg.cache_size == 0 || cfg.lookahead_size == 0 ||
      cfg.lookahead_size % 8 != 0 || cfg.block_size % cfg.read_size != 0 ||
      cfg.block_size % cfg.prog_size != 0 || cfg.cache_size % cfg.read_size != 0 ||
      cfg.cache_size % cfg.prog_size != 0 || cfg.block_size % cfg.cache_size != 0 ||
      cfg.name_max > LFS_NAME_MAX || cfg.file_max > LFS_FILE_MAX || cfg.attr_max > LFS_ATTR_MAX ||
      uint64_t{cfg.block_size} * cfg.block_count > 0xffffffffull)
    return LFS_ERR_INVAL;
  cfg_ = cfg;
  bd_ = cfg.context;
  name_max_ = cfg.name_max ? cfg.name_max : LFS_NAME_MAX;
  file_max_ = cfg.file_max ? cfg.file_max : LFS_FILE_MAX;
  attr_max_ = cfg.attr_max ? cfg.attr_max : LFS_ATTR_MAX;
  // Content up to this size stays in the metadata. With a 256-byte cache, 4096-byte blocks and
  // attributes of up to 1022 bytes it is the least of 256, 1022, 512 and 1022, so 256.
  inline_max_ = std::min({cfg.cache_size, TAG_DATA_MAX, cfg.block_size / 8, attr_max_});
  cache_.clear();
  gstate_ = {};
  gdisk_ = {};
  consistent_ = false;
  free_bits_.assign(cfg.lookahead_size, 0);
  return 0;
}

int engine::bd_read(lfs_block_t block, lfs_off_t off, void* out, lfs_size_t size) {
  // Block numbers read here mostly come from disk, so one out of range counts as corruption; in
  // bd_prog and bd_erase it is an invalid argument.
  if (block >= cfg_.block_count || off > cfg_.block_size || size > cfg_.block_size - off)
    return LFS_ERR_CORRUPT;
  if (size == 0) return 0;
  // Widens the range to whole read units and copies out the part asked for: with units of 32, four
  // bytes at offset 4 become a read of bytes 0 to 31.
  lfs_off_t lo = align_down(off, cfg_.read_size);
  lfs_off_t hi = lfs_off_t(align_up(off + size, cfg_.read_size));
  if (lo == off && hi == off + size) return bd_->read(block, off, out, size);
  bytes tmp(hi - lo);
  int err = bd_->read(block, lo, tmp.data(), hi - lo);
  if (err) return err;
  std::memcpy(out, &tmp[off - lo], size);
  return 0;
}

int engine::bd_prog(lfs_block_t block, lfs_off_t off, const void* data, lfs_size_t size) {
  if (block >= cfg_.block_count || off % cfg_.prog_size || size % cfg_.prog_size ||
      off + size > cfg_.block_size)
    return LFS_ERR_INVAL;
  return bd_->prog(block, off, data, size);
}

int engine::bd_erase(lfs_block_t block) {
  if (block >= cfg_.block_count) return LFS_ERR_INVAL;
  return bd_->erase(block);
}

// ---------------------------------------------------------------------------
// Metadata pairs

// A read error is passed on: taken for the end of the log, it would let the
// next compaction drop the commits after it.
int engine::parse_block(block_reader& r, uint32_t rev, mdir& out, bool& valid) {
  const lfs_size_t bs = cfg_.block_size;
  mdir temp;
  mdir committed;
  valid = false;
  bool ended_clean = false;
  // The first four bytes hold the revision. They are no tag but count towards the first commit's
  // CRC.
  lfs_off_t off = 4;
  uint32_t ptag = 0xffffffff;
  uint8_t revb[4];
  put_le32(revb, rev);
  uint32_t crc = crc32(0xffffffff, revb, 4);
  bool last_was_crc = false;
  bytes data;
  while (off + 4 <= bs) {
    uint8_t raw[4];
    if (int err = r.get(off, raw, 4)) return err;
    uint32_t tag = get_be32(raw) ^ ptag;
    // Behind the last commit the bytes decode to a tag with the valid bit set, the normal end of a
    // log. It counts as a clean end just when a CRC came directly before it.
    if (!tag_valid(tag)) {
      ended_clean = last_was_crc;
      break;
    }
    uint32_t dsize = tag_dsize(tag);
    if (off + dsize > bs) break;
    crc = crc32(crc, raw, 4);
    ptag = tag;
    if (tag_type1(tag) == T_CRC && tag_type3(tag) != T_FCRC) {
      if (tag_size(tag) < 4 || tag_deleted(tag)) break;
      uint8_t stored[4];
      if (int err = r.get(off + 4, stored, 4)) return err;
      if (get_le32(stored) != crc) break;
      // Mirrors finish_commit: the chunk's low bit tells what the top bit of the following bytes
      // was. Erased bytes have it set and the chunk bit is 0, so the next tag decodes as invalid;
      // with a 0 there the chunk bit is 1 and flips the chain to the same effect.
      ptag ^= uint32_t(tag_chunk(tag) & 1) << 31;
      off += dsize;
      // The state becomes visible here. off and etag are where and with what the next commit goes
      // on.
      committed = temp;
      committed.off = off;
      committed.etag = ptag;
      valid = true;
      last_was_crc = true;
      crc = 0xffffffff;
      continue;
    }
    lfs_size_t n = tag_deleted(tag) ? 0 : tag_size(tag);
    data.resize(n);
    if (n) {
      if (int err = r.get(off + 4, data.data(), n)) return err;
    }
    crc = crc32(crc, data.data(), n);
    if (!apply_tag(temp, tag, data)) break;
    off += dsize;
    last_was_crc = false;
  }
  if (!valid) return 0;
  out = std::move(committed);
  out.rev = rev;
  // Appending needs erased bytes: everything read past the log must be
  // 0xff, which also catches a commit cut short after its first bytes.
  lfs_off_t run = ended_clean && off == out.off ? r.erased_run(out.off) : 0;
  // When one of these conditions fails, the log is still good to read, but commit will compact
  // instead of appending.
  out.erased = ended_clean && off == out.off && out.off % cfg_.prog_size == 0 && run >= 4 &&
               out.off + run == r.loaded_end();
  out.erased_end = out.off + run;
  return 0;
}

// Gives the newest valid state of a pair, from the cache if possible. The result is a copy, so a
// caller may change it freely; on flash nothing changes until commit.
int engine::fetch(const pair_t& requested, mdir& out) {
  const pair_t pair = current(requested);
  if (pair[0] >= cfg_.block_count || pair[1] >= cfg_.block_count || pair[0] == pair[1])
    return LFS_ERR_CORRUPT;
  auto it = cache_.find(pair_key(pair));
  if (it != cache_.end()) {
    out = it->second;
    return 0;
  }
  lfs_size_t chunk = std::min(cfg_.cache_size, cfg_.block_size);
  block_reader r0(bd_, pair[0], cfg_.block_size, chunk);
  block_reader r1(bd_, pair[1], cfg_.block_size, chunk);
  uint8_t raw[4];
  uint32_t revs[2];
  int err = r0.get(0, raw, 4);
  if (err) return err;
  revs[0] = get_le32(raw);
  err = r1.get(0, raw, 4);
  if (err) return err;
  revs[1] = get_le32(raw);
  // The signed difference keeps the order right when the revision wraps: 0 against 0xffffffff
  // differs by 1, so 0 is the newer one.
  int first = int32_t(revs[1] - revs[0]) > 0 ? 1 : 0;
  block_reader* readers[2] = {&r0, &r1};
  for (int k = 0; k < 2; ++k) {
    // The newer block is tried first. If it has no valid commit, as when power failed during a
    // compaction, the older one still holds the state before it.
    int i = (first + k) % 2;
    mdir m;
    bool valid = false;
    if (int perr = parse_block(*readers[i], revs[i], m, valid)) return perr;
    if (valid) {
      // The live block goes first, since commit appends to pair[0] and compact writes pair[1].
      m.pair = {pair[i], pair[1 - i]};
      store(m);
      out = std::move(m);
      return 0;
    }
  }
  return LFS_ERR_CORRUPT;
}

// Seals the commit with a CRC tag whose payload also pads it to a whole program unit. With units
// of 32, a commit ending at 100 needs 8 more bytes, so it is padded to 128 by a tag of size 24.
// Padding longer than one tag can cover takes further CRC tags.
int engine::finish_commit(lfs_block_t block, lfs_off_t erased_end, commit_writer& w,
                          bool& next_erased) {
  lfs_off_t off = w.end();
  uint64_t end = align_up(uint64_t{off} + 8, cfg_.prog_size);
  // commit takes this as the sign to compact.
  if (end > cfg_.block_size) return LFS_ERR_NOSPC;
  next_erased = true;
  while (off < end) {
    lfs_off_t noff = off + 4 + std::min<lfs_off_t>(lfs_off_t(end) - (off + 4), TAG_DATA_MAX);
    // Keeps at least 8 bytes for the following round, which needs room for a tag and a CRC of its
    // own.
    if (noff < end) noff = std::min<lfs_off_t>(noff, lfs_off_t(end) - 8);
    // The next commit's first tag must read invalid until it is written:
    // the CRC tag says which value of the valid bit the bytes there have.
    uint32_t next = 0xffffffff;
    // Bytes below erased_end are known to read 0xff, so the device is asked just for what lies
    // beyond.
    if (noff + 4 <= cfg_.block_size && noff + 4 > erased_end) {
      uint8_t raw[4];
      int err = bd_read(block, noff, raw, 4);
      if (err) return err;
      next = get_be32(raw);
      // The commit itself is still good, but nothing can be appended behind it.
      if (next != 0xffffffff) next_erased = false;
    }
    uint32_t reset = (~next >> 31) & 1;
    uint32_t tag = mktag(T_CRC + reset, ID_NONE, noff - (off + 4));
    uint8_t raw[4];
    put_be32(raw, tag ^ w.ptag);
    uint32_t crc = crc32(w.crc, raw, 4);
    w.buf.insert(w.buf.end(), raw, raw + 4);
    append_le32(w.buf, crc);
    // Padding with 0xff leaves those cells erased. It follows the stored CRC and is not covered by
    // it.
    w.buf.resize(noff - w.begin, 0xff);
    // The chain for the next commit starts from this value, which must be the same one parse_block
    // works out.
    w.ptag = tag ^ (reset << 31);
    w.crc = 0xffffffff;
    off = noff;
  }
  return 0;
}

// An upper estimate of what write_compacted produces for ids begin to end - 1; tail and move state
// are counted even when absent. One entry with a 5-byte name and 24 inline bytes, in units of 32,
// takes 4 + 9 + 28 + 16 + 20 = 77, so 96.
lfs_size_t engine::compacted_size(const mdir& m, size_t begin, size_t end, bool with_dir_state) const {
  uint64_t size = 4;
  for (size_t i = begin; i < end; ++i) {
    const entry& e = m.entries[i];
    size += 4 + e.name.size();
    if (e.struct_type) size += 4 + e.struct_data.size();
    for (auto& [t, d] : e.attrs) size += 4 + d.size();
  }
  if (with_dir_state) {
    for (auto& [t, d] : m.dir_attrs) size += 4 + d.size();
    size += 16;  // a move-state delta
  }
  size += 12 + 8;  // tail and CRC
  size = align_up(size, cfg_.prog_size);
  return size > 0xffffffffull ? 0xffffffff : lfs_size_t(size);
}

// Writes a whole pair state as a single commit into a freshly erased block. Names go before
// structs and attributes because replay ignores those for an id it does not know yet.
int engine::write_compacted(const mdir& src, lfs_block_t block, mdir& out) {
  commit_writer w{0, 0xffffffff, 0xffffffff, {}};
  append_le32(w.buf, src.rev);
  w.crc = crc32(w.crc, w.buf.data(), 4);
  for (size_t id = 0; id < src.entries.size(); ++id) {
    const entry& e = src.entries[id];
    // Replay builds the ids from the names, so an unnamed one would be lost and shift the rest.
    if (!e.named) return LFS_ERR_CORRUPT;
    w.add(mktag(e.name_type, id, e.name.size()), e.name);
    if (e.struct_type) w.add(mktag(e.struct_type, id, e.struct_data.size()), e.struct_data);
    for (auto& [t, d] : e.attrs) w.add(mktag(t, id, d.size()), d);
  }
  for (auto& [t, d] : src.dir_attrs) w.add(mktag(t, ID_NONE, d.size()), d);
  if (!pair_null(src.tail))
    w.add(mktag(src.split ? T_HARDTAIL : T_SOFTTAIL, ID_NONE, 8), le32_pair(src.tail[0], src.tail[1]));
  if (!src.gdelta.zero()) w.add(mktag(T_MOVESTATE, ID_NONE, 12), src.gdelta.encode());
  // The erase comes before finish_commit, which is told that the whole block is erased and so
  // reads nothing back.
  int err = bd_erase(block);
  if (err) return err;
  bool next_erased = true;
  err = finish_commit(block, cfg_.block_size, w, next_erased);
  if (err) return err;
  err = bd_prog(block, 0, w.buf.data(), lfs_size_t(w.buf.size()));
  if (err) return err;
  // Flushed before the caller treats this block as the live one.
  err = bd_->sync();
  if (err) return err;
  out = src;
  out.off = w.end();
  out.etag = w.ptag;
  out.erased = next_erased;
  out.erased_end = cfg_.block_size;
  return 0;
}

// Hands out two blocks without writing to them; the pair exists on flash after the first
// write_compacted.
int engine::alloc_pair(mdir& m) {
  m = mdir{};
  for (int i = 0; i < 2; ++i) {
    int err = alloc(&m.pair[(i + 1) % 2]);
    if (err) return err;
  }
  // Start above whatever revision the stale block holds, so that the new log
  // is the one a later fetch picks.
  uint8_t raw[4];
  // The first write goes to pair[1] and leaves pair[0] as it was, so it is the old revision in
  // pair[0] that has to be beaten.
  int err = bd_read(m.pair[0], 0, raw, 4);
  if (err) return err;
  m.rev = get_le32(raw);
  return 0;
}

// Rewrites a pair into its other block, so the old log stays readable until the new one is
// complete. nd is the wanted state and d the present one; d becomes the new state on success.
// in_place_only keeps the pair at its blocks and leaves gdisk_ untouched.
int engine::compact(mdir& d, mdir nd, bool in_place_only) {
  nd.rev = d.rev + 1;
  const lfs_size_t bs = cfg_.block_size;
  // Half a block, rounded up to a program unit: 2048 for blocks of 4096. The 36 bytes matter when
  // half a block is rounded up to nearly a whole one.
  const lfs_size_t limit = std::min<lfs_size_t>(bs - 36, lfs_size_t(align_up(bs / 2, cfg_.prog_size)));
  size_t end = nd.entries.size();
  // Split off the upper ids into new pairs while the pair would be more than
  // half full, so that appends keep room.
  while (end > 1 && (compacted_size(nd, 0, end, true) > limit || end > 0xfe)) {
    size_t split = 0;
    while (end - split > 1) {
      if (compacted_size(nd, split, end, false) <= limit && end - split <= 0xfe) break;
      // Halves what remains until the upper part fits: with 8 ids, split goes from 0 to 4, then 6,
      // then 7.
      split += (end - split) / 2;
    }
    // The ids fit once the pair's own attributes and move state are left out, so a split would
    // gain nothing.
    if (split == 0) break;
    mdir tailm;
    int err = alloc_pair(tailm);
    // No free blocks for a split, but the pair still fits into one block: it stays whole and more
    // than half full.
    if (err == LFS_ERR_NOSPC && compacted_size(nd, 0, end, true) <= bs) break;
    if (err) return err;
    tailm.entries.assign(nd.entries.begin() + long(split), nd.entries.begin() + long(end));
    tailm.tail = nd.tail;
    tailm.split = nd.split;
    tailm.rev += 1;
    mdir written;
    err = write_compacted(tailm, tailm.pair[1], written);
    if (err) return err;
    // write_compacted used pair[1], so that block comes first as the live one.
    written.pair = {tailm.pair[1], tailm.pair[0]};
    store(written);
    nd.entries.erase(nd.entries.begin() + long(split), nd.entries.begin() + long(end));
    nd.tail = written.pair;
    // The new pair takes over the old tail, and this pair now continues into it with a hard tail.
    nd.split = true;
    end = split;
  }
  if (compacted_size(nd, 0, nd.entries.size(), true) > bs) return LFS_ERR_NOSPC;
  // Every so many erases, and when a block wears out, the log moves on to a
  // fresh block. The pair keeps its other block, so that a parent entry and
  // the list of pairs that still name the old pair are seen to overlap it.
  //
  // A global-state change rides on the commit that makes it; the new block
  // is not reachable through the list of pairs until its predecessor is
  // rewritten, so a pair only moves when no such change is due.
  const pair_t old = d.pair;
  // The comparison of the deltas also catches one folded in through commit's extra argument, which
  // gstate_ and gdisk_ do not show.
  bool movable = !in_place_only && !pair_same(old, ROOT_PAIR) && (gstate_ ^ gdisk_).zero() &&
                 nd.gdelta == d.gdelta && !gdisk_.has_move();
  // Revisions alternate between the two blocks, so an even modulus would hit the same one each
  // time. The | 1 makes it odd: 99 cycles give 101, and 10000 give 10001.
  bool relocate = movable && cfg_.block_cycles > 0 &&
                  nd.rev % ((uint32_t(cfg_.block_cycles) + 1) | 1) == 0;
  mdir written;
  lfs_block_t target = old[1];
  for (int attempt = 0;; ++attempt) {
    if (relocate) {
      lfs_block_t fresh;
      int err = alloc(&fresh);
      if (err == LFS_ERR_NOSPC && attempt == 0) {
        relocate = false;  // no room to move: wear this pair a while longer
      } else if (err) {
        return err;
      } else {
        target = fresh;
      }
    }
    // The block written now is the live one, and the block that was live becomes the spare.
    pair_t now{target, old[0]};
    int err = write_compacted(nd, target, written);
    // A worn-out target is swapped for a fresh block, up to four times, provided the pair may move
    // at all.
    if (err == LFS_ERR_CORRUPT && movable && attempt < 4) {
      relocate = true;
      continue;
    }
    if (err) {
      // What the target block holds is unknown now, so the next fetch has to look at the flash.
      forget(old);
      return err;
    }
    written.pair = now;
    break;
  }
  // The delta is on flash with this block. This has to be noted before relink, whose own commits
  // would otherwise write it a second time.
  if (!in_place_only) gdisk_ = gstate_;
  store(written);
  d = std::move(written);
  if (target == old[1]) return 0;
  forget(old);
  relocated_[pair_key(old)] = d.pair;
  return relink(old, d.pair);
}

// Points the parent entry and the list of pairs at a pair's new blocks. The
// parent goes first, with an orphan counted, so that a power loss between
// the two commits is mended at the next mount.
int engine::relink(const pair_t& old, const pair_t& now) {
  // Open handles remember pairs by block number and would otherwise look in the old place.
  for (file_state* f : open_->files)
    if (pair_same(f->dir_head, old)) f->dir_head = now;
  for (dir_state* d : open_->dirs) {
    if (pair_same(d->head, old)) d->head = now;
    if (pair_same(d->cur, old)) d->cur = now;
  }
  bool found = false;
  mdir parent;
  uint16_t id = 0;
  int err = find_parent_entry(old, found, parent, id);
  if (err) return err;
  // A pair that merely continues a directory has no entry naming it; then just its predecessor is
  // rewritten.
  if (found) {
    gstate_.set_orphans(gstate_.orphans() + 1);
    err = commit(parent, {op{T_DIRSTRUCT, id, le32_pair(now[0], now[1])}});
    if (err) return err;
    gstate_.set_orphans(gstate_.orphans() - 1);
  }
  mdir pred;
  // The list still names the old blocks, so the search is for old and not for now.
  err = find_pred(old, pred);
  if (err == LFS_ERR_NOENT) return 0;
  if (err) return err;
  return commit(pred, {op{uint16_t(pred.split ? T_HARDTAIL : T_SOFTTAIL), ID_NONE, le32_pair(now[0], now[1])}});
}

// Makes the ops take effect together: they share one CRC, so after a power loss either all of them
// are seen or none. On success d is the new state. extra is the delta of a pair that this commit
// drops from the list; folding it in keeps the XOR over the remaining pairs unchanged.
int engine::commit(mdir& d, const std::vector<op>& ops, const gstate& extra) {
  mdir nd = d;
  for (const op& o : ops) {
    if (!o.deleted && o.data.size() > TAG_DATA_MAX) return LFS_ERR_INVAL;
    // The model is changed first, so an op that cannot stand is refused before anything is
    // written.
    if (!apply_tag(nd, o.tag(), o.data)) return LFS_ERR_CORRUPT;
  }
  gstate delta = gstate_ ^ gdisk_ ^ extra;
  // nd.gdelta is this pair's whole share, the earlier one included, because on replay the newest
  // move-state tag replaces the one before it.
  nd.gdelta ^= delta;
  if (d.erased) {
    commit_writer w{d.off, d.etag, 0xffffffff, {}};
    for (const op& o : ops) w.add(o.tag(), o.data);
    if (!delta.zero()) w.add(mktag(T_MOVESTATE, ID_NONE, 12), nd.gdelta.encode());
    bool next_erased = true;
    int err = finish_commit(d.pair[0], d.erased_end, w, next_erased);
    if (err == 0) {
      err = bd_prog(d.pair[0], d.off, w.buf.data(), lfs_size_t(w.buf.size()));
      if (err == 0) err = bd_->sync();
      if (err) {
        // What the log holds now is unknown: the next commit compacts.
        d.erased = false;
        forget(d.pair);
        // A worn-out block is no reason to give up: compact below writes the same state to the
        // other block.
        if (err != LFS_ERR_CORRUPT) return err;
      } else {
        nd.off = w.end();
        nd.etag = w.ptag;
        nd.erased = next_erased;
        nd.erased_end = std::max(d.erased_end, nd.off);
        d = std::move(nd);
        store(d);
        gdisk_ = gstate_;
        return 0;
      }
    } else if (err != LFS_ERR_NOSPC) {
      return err;
    }
  }
  // Reached when the log cannot be appended to, is full, or has just failed as worn out.
  int err = compact(d, std::move(nd));
  if (err) return err;
  gdisk_ = gstate_;
  return 0;
}

// ---------------------------------------------------------------------------
// Block allocation

int engine::alloc(lfs_block_t* block) {
  while (true) {
    while (free_i_ < free_size_) {
      lfs_block_t off = free_i_++;
      // Used blocks count against the round as well, so free_ack_ reaches 0 once each block has
      // been looked at.
      --free_ack_;
      if (!(free_bits_[off / 8] & (1u << (off % 8)))) {
        *block = (free_off_ + off) % cfg_.block_count;
        free_bits_[off / 8] |= uint8_t(1u << (off % 8));
        in_flight_.push_back(*block);
        return 0;
      }
    }
    // Every block was looked at once since the last checkpoint. Part of that
    // view may predate blocks freed since, so one more sweep with fresh
    // windows decides.
    if (free_ack_ == 0) {
      if (free_swept_) return LFS_ERR_NOSPC;
      free_swept_ = true;
      free_ack_ = cfg_.block_count;
    }
    // The next window starts where the last one ended, which spreads allocations around the device
    // instead of reusing the first free blocks.
    free_off_ = (free_off_ + free_size_) % cfg_.block_count;
    // A lookahead of 256 bytes covers 2048 blocks; near the end of a round the window shrinks so
    // that no block is looked at twice.
    free_size_ = std::min<lfs_block_t>(8 * cfg_.lookahead_size, free_ack_);
    free_i_ = 0;
    std::fill(free_bits_.begin(), free_bits_.end(), 0);
    auto mark = [this](lfs_block_t b) {
      // Position relative to the window, wrapping at the end: with 1024 blocks and a window from
      // 1000, block 10 is bit 34.
      lfs_block_t off = (b + cfg_.block_count - free_off_) % cfg_.block_count;
      if (off < free_size_) free_bits_[off / 8] |= uint8_t(1u << (off % 8));
    };
    // These blocks may not be referenced from anywhere yet, so the walk alone would take them for
    // free.
    for (lfs_block_t b : in_flight_) mark(b);
    int err = traverse(mark);
    if (err) {
      // Drops the window, since a bitmap marked just in part would offer blocks that are in use.
      free_size_ = 0;
      return err;
    }
  }
}

// Visits the blocks of a file from last to first, reading about every second one. An odd index has
// one pointer, to the block before. An even one has at least two, so index - 1 is visited by its
// address alone and the walk goes on at index - 2. From index 6 the blocks come as 6, 5, 4, 3, 2,
// 1, 0.
int engine::ctz_traverse(lfs_block_t head, lfs_size_t size,
                         const std::function<void(lfs_block_t)>& visit) {
  if (size == 0) return 0;
  uint32_t index;
  lfs_off_t in_block;
  ctz_index(size - 1, index, in_block);
  while (true) {
    if (head >= cfg_.block_count) return LFS_ERR_CORRUPT;
    visit(head);
    if (index == 0) return 0;
    uint32_t count = 2 - (index & 1);
    uint8_t raw[8];
    int err = bd_read(head, 0, raw, count * 4);
    if (err) return err;
    if (count == 2) {
      lfs_block_t b = get_le32(raw);
      if (b >= cfg_.block_count) return LFS_ERR_CORRUPT;
      visit(b);
    }
    // The last pointer read is the farther one: the block before for an odd index, two back for an
    // even one.
    head = get_le32(raw + 4 * (count - 1));
    index -= count;
  }
}

// Reports the blocks in use: each pair on the list, the files their entries name, and the content
// of open files that no entry names yet. A block may be reported more than once.
int engine::traverse(const std::function<void(lfs_block_t)>& visit) {
  pair_t p = ROOT_PAIR;
  std::set<lfs_block_t> seen;
  while (!pair_null(p)) {
    // Meeting a block a second time means the list runs in a circle, which would otherwise not
    // end.
    if (!seen.insert(p[0]).second || !seen.insert(p[1]).second) return LFS_ERR_CORRUPT;
    mdir m;
    int err = fetch(p, m);
    if (err) return err;
    visit(p[0]);
    visit(p[1]);
    for (const entry& e : m.entries) {
      // Inline files have no blocks of their own, and folders are pairs on this same list, so skip
      // lists are the ones left to follow.
      if (e.struct_type == T_CTZSTRUCT && e.struct_data.size() == 8) {
        err = ctz_traverse(get_le32(e.struct_data.data()), get_le32(e.struct_data.data() + 4), visit);
        if (err) return err;
      }
    }
    p = m.tail;
  }
  for (file_state* f : open_->files) {
    if (f->writing) {
      for (lfs_block_t b : f->chain) visit(b);
      // The old content is still the source of the copy in flush_write. If an entry on disk names
      // it, the walk above has found it already.
      if (f->orig_head != LFS_BLOCK_NULL && !f->orig_on_disk) {
        int err = ctz_traverse(f->orig_head, f->orig_size, visit);
        if (err) return err;
      }
    } else if (!f->on_disk && !f->is_inline && f->head != LFS_BLOCK_NULL) {
      int err = ctz_traverse(f->head, f->size, visit);
      if (err) return err;
    }
  }
  return 0;
}

// Counts visits rather than distinct blocks, so a file with unsynced changes adds the blocks it
// shares with its old version twice.
lfs_ssize_t engine::fs_size() {
  if (!mounted_) return LFS_ERR_INVAL;
  lfs_ssize_t count = 0;
  int err = traverse([&count](lfs_block_t) { ++count; });
  return err ? err : count;
}

// ---------------------------------------------------------------------------
// Format and mount

int engine::format(const lfs_config& cfg) {
  if (mounted_) return LFS_ERR_INVAL;
  int err = configure(cfg);
  if (err) return err;
  mdir root;
  root.pair = ROOT_PAIR;
  uint8_t raw[4];
  // Goes on from the old revision so that the new log counts as newer than what the pair holds; an
  // unreadable block starts from 0.
  root.rev = bd_read(0, 0, raw, 4) == 0 ? get_le32(raw) : 0;
  entry sb;
  sb.named = true;
  sb.name_type = T_SUPERBLOCK;
  sb.name.assign({'l', 'i', 't', 't', 'l', 'e', 'f', 's'});
  sb.struct_type = T_INLINESTRUCT;
  // Six 32-bit numbers, 24 bytes; mount reads them back at offsets 0, 4, 8, 12, 16 and 20.
  for (uint32_t v : {LFS_DISK_VERSION, cfg_.block_size, cfg_.block_count, name_max_, file_max_, attr_max_})
    append_le32(sb.struct_data, v);
  root.entries.push_back(sb);
  // Both blocks of the pair are written, so that no older superblock is
  // left to be found.
  err = compact(root, root, true);
  if (!err) err = compact(root, root, true);
  // Without this the check below would be answered from memory instead of the flash.
  cache_.clear();
  if (!err) {
    mdir check;
    err = fetch(ROOT_PAIR, check);
  }
  cache_.clear();
  return err;
}

// Checks the superblock against the configuration, then walks all pairs once to gather the global
// state. Nothing is written: leftovers of a power loss are settled by the first change, as
// configure has cleared consistent_.
int engine::mount(const lfs_config& cfg) {
  if (mounted_) return LFS_ERR_INVAL;
  int err = configure(cfg);
  if (err) return err;
  mdir root;
  err = fetch(ROOT_PAIR, root);
  if (err) return err;
  if (root.entries.empty()) return LFS_ERR_CORRUPT;
  const entry& sb = root.entries[0];
  static const uint8_t magic[8] = {'l', 'i', 't', 't', 'l', 'e', 'f', 's'};
  if (!sb.named || sb.name_type != T_SUPERBLOCK || sb.name.size() != 8 ||
      std::memcmp(sb.name.data(), magic, 8) != 0 || sb.struct_type != T_INLINESTRUCT ||
      sb.struct_data.size() < 24)
    return LFS_ERR_CORRUPT;
  const uint8_t* s = sb.struct_data.data();
  uint32_t version = get_le32(s);
  // The upper half is the major version, which must be 2; minor versions 0 and 1 are accepted.
  if ((version >> 16) != 2 || (version & 0xffff) > 1) return LFS_ERR_INVAL;
  if (get_le32(s + 4) != cfg_.block_size || get_le32(s + 8) != cfg_.block_count) return LFS_ERR_INVAL;
  uint32_t name_max = get_le32(s + 12), file_max = get_le32(s + 16), attr_max = get_le32(s + 20);
  // The limits on disk win when they are lower than the configured ones. Higher ones are refused,
  // and 0 leaves the configured value.
  if (name_max) {
    if (name_max > name_max_) return LFS_ERR_INVAL;
    name_max_ = name_max;
  }
  if (file_max) {
    if (file_max > file_max_) return LFS_ERR_INVAL;
    file_max_ = file_max;
  }
  if (attr_max) {
    if (attr_max > attr_max_) return LFS_ERR_INVAL;
    attr_max_ = attr_max;
    // Inline content must not exceed the attribute limit either, so it shrinks along.
    inline_max_ = std::min(inline_max_, attr_max_);
  }
  // Gather the global state and a seed for where allocation starts.
  gstate g;
  uint32_t seed = 0;
  pair_t p = ROOT_PAIR;
  std::set<lfs_block_t> seen;
  while (!pair_null(p)) {
    if (!seen.insert(p[0]).second || !seen.insert(p[1]).second) return LFS_ERR_CORRUPT;
    mdir m;
    err = fetch(p, m);
    if (err) return err;
    g ^= m.gdelta;
    uint8_t revb[4];
    put_le32(revb, m.rev);
    // Revisions change as the file system is used, so the place where allocation starts varies
    // from mount to mount.
    seed = crc32(seed, revb, 4);
    p = m.tail;
  }
  // Both are equal after a mount, which means that no change of the state is waiting for a commit.
  gdisk_ = gstate_ = g;
  if (gdisk_.has_move() && (gdisk_.pair[0] >= cfg_.block_count || gdisk_.pair[1] >= cfg_.block_count))
    return LFS_ERR_CORRUPT;
  free_off_ = seed % cfg_.block_count;
  // An empty window makes the first alloc sweep from the seeded offset.
  free_size_ = 0;
  free_i_ = 0;
  free_ack_ = 0;
  mounted_ = true;
  return 0;
}

// Writes nothing: content that an open file has not synced is lost, so files must be closed before
// this call.
int engine::unmount() {
  if (!mounted_) return LFS_ERR_INVAL;
  mounted_ = false;
  cache_.clear();
  // Handles still open belong to this mount only; they read as closed.
  open_ = std::make_shared<open_handles>();
  return 0;
}

// ---------------------------------------------------------------------------
// Paths and directories

int engine::entry_dir_pair(const entry& e, pair_t& out) const {
  if (e.struct_type != T_DIRSTRUCT || e.struct_data.size() != 8) return LFS_ERR_CORRUPT;
  out = {get_le32(e.struct_data.data()), get_le32(e.struct_data.data() + 4)};
  if (out[0] >= cfg_.block_count || out[1] >= cfg_.block_count) return LFS_ERR_CORRUPT;
  return 0;
}

// Searches a folder through all the pairs its hard tails link. On success out is the pair holding
// the name and id its index there. More hops than there are blocks means a ring, and the search
// ends as corrupt.
int engine::dir_lookup(const pair_t& head, std::string_view name, mdir& out, uint16_t& id) {
  pair_t p = head;
  for (uint32_t guard = 0; guard <= cfg_.block_count; ++guard) {
    int err = fetch(p, out);
    if (err) return err;
    for (size_t i = 0; i < out.entries.size(); ++i) {
      const entry& e = out.entries[i];
      if (visible_type(e) && !hidden(out, i) && name_equal(name, e.name)) {
        id = uint16_t(i);
        return 0;
      }
    }
    if (!out.split || pair_null(out.tail)) return LFS_ERR_NOENT;
    p = out.tail;
  }
  return LFS_ERR_CORRUPT;
}

// Finds where a new name keeps the folder sorted: with "a" and "c" in a pair, "b" gets index 1. A
// name greater than all in one pair goes on to the next. The superblock entry is passed over, so
// in the root a new name lands behind it.
int engine::insert_point(const pair_t& head, std::string_view name, mdir& out, uint16_t& id) {
  pair_t p = head;
  for (uint32_t guard = 0; guard <= cfg_.block_count; ++guard) {
    int err = fetch(p, out);
    if (err) return err;
    for (size_t i = 0; i < out.entries.size(); ++i) {
      const entry& e = out.entries[i];
      if (visible_type(e) && name_less(name, e.name)) {
        id = uint16_t(i);
        return 0;
      }
    }
    if (!out.split || pair_null(out.tail)) {
      id = uint16_t(out.entries.size());
      return 0;
    }
    p = out.tail;
  }
  return LFS_ERR_CORRUPT;
}

namespace {

// Splits and normalizes in one go: "/a//b/./../c" becomes a, c. A ".." above the root is refused,
// and an empty list stands for the root itself.
int split_path(const char* path, std::vector<std::string>& comps) {
  if (!path) return LFS_ERR_INVAL;
  comps.clear();
  std::string_view s(path);
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string_view::npos) j = s.size();
    std::string_view c = s.substr(i, j - i);
    if (c == "..") {
      if (comps.empty()) return LFS_ERR_INVAL;
      comps.pop_back();
    } else if (!c.empty() && c != ".") {
      comps.emplace_back(c);
    }
    i = j + 1;
  }
  return 0;
}

}  // namespace

// Walks the path from the root and leaves in out all that a caller needs to change the entry: its
// pair, index and a copy of it. After LFS_ERR_NOENT, parent and name say where it would go, if
// parent_found is set.
int engine::resolve(const char* path, lookup& out) {
  std::vector<std::string> comps;
  int err = split_path(path, comps);
  if (err) return err;
  out = lookup{};
  // The root has no entry, so out.e stays empty and callers must look at out.root first.
  if (comps.empty()) {
    out.exists = true;
    out.root = true;
    out.parent_found = true;
    return fetch(ROOT_PAIR, out.m);
  }
  pair_t cur = ROOT_PAIR;
  for (size_t i = 0; i < comps.size(); ++i) {
    out.parent = cur;
    out.name = comps[i];
    err = dir_lookup(cur, comps[i], out.m, out.id);
    if (err == LFS_ERR_NOENT) {
      out.parent_found = i + 1 == comps.size();
      return err;
    }
    if (err) return err;
    const entry& e = out.m.entries[out.id];
    if (i + 1 == comps.size()) {
      out.e = e;
      out.exists = true;
      out.parent_found = true;
      return 0;
    }
    if (e.name_type != T_DIR) return LFS_ERR_NOTDIR;
    err = entry_dir_pair(e, cur);
    if (err) return err;
  }
  return LFS_ERR_CORRUPT;
}

// Finds the pair whose tail is target, whether hard or soft. The root pair is the start of the
// list and has none, so it gives LFS_ERR_NOENT.
int engine::find_pred(const pair_t& target, mdir& out) {
  pair_t p = ROOT_PAIR;
  for (uint32_t guard = 0; guard <= cfg_.block_count && !pair_null(p); ++guard) {
    int err = fetch(p, out);
    if (err) return err;
    if (!pair_null(out.tail) && pair_same(out.tail, target)) return 0;
    p = out.tail;
  }
  return LFS_ERR_NOENT;
}

// Matches on one shared block, so a folder entry is found even if the pair has moved since one of
// the two was written. ref is the pair as the entry names it, for the caller to compare.
int engine::find_parent(const pair_t& target, bool& found, pair_t& ref) {
  found = false;
  pair_t p = ROOT_PAIR;
  for (uint32_t guard = 0; guard <= cfg_.block_count && !pair_null(p); ++guard) {
    mdir m;
    int err = fetch(p, m);
    if (err) return err;
    for (const entry& e : m.entries) {
      pair_t q;
      if (e.named && e.name_type == T_DIR && entry_dir_pair(e, q) == 0 && pair_overlap(q, target)) {
        found = true;
        ref = q;
        return 0;
      }
    }
    p = m.tail;
  }
  return 0;
}

// Like find_parent but with an exact match; it returns the parent's model and index so that relink
// can rewrite the entry.
int engine::find_parent_entry(const pair_t& target, bool& found, mdir& parent, uint16_t& id) {
  found = false;
  pair_t p = ROOT_PAIR;
  for (uint32_t guard = 0; guard <= cfg_.block_count && !pair_null(p); ++guard) {
    int err = fetch(p, parent);
    if (err) return err;
    for (size_t i = 0; i < parent.entries.size(); ++i) {
      const entry& e = parent.entries[i];
      pair_t q;
      if (e.named && e.name_type == T_DIR && entry_dir_pair(e, q) == 0 && pair_same(q, target)) {
        found = true;
        id = uint16_t(i);
        return 0;
      }
    }
    p = parent.tail;
  }
  return 0;
}

// An empty pair that continues a directory is taken out of the list.
int engine::drop_if_empty(const pair_t& p) {
  mdir m;
  int err = fetch(p, m);
  if (err) return err;
  if (!m.entries.empty() || pair_same(p, ROOT_PAIR)) return 0;
  mdir pred;
  err = find_pred(m.pair, pred);
  if (err == LFS_ERR_NOENT) return 0;
  if (err) return err;
  // A soft tail leads to the first pair of another folder, which stays in the list even when
  // empty: that is simply an empty folder.
  if (!pred.split) return 0;
  forget(m.pair);
  // The predecessor takes over the tail, its kind and the dropped pair's share of the global
  // state.
  return commit(pred,
                {op{uint16_t(m.split ? T_HARDTAIL : T_SOFTTAIL), ID_NONE, le32_pair(m.tail[0], m.tail[1])}},
                m.gdelta);
}

// Takes a removed directory's pairs out of the list; the orphan count that
// covered the gap is taken back in the same commit.
int engine::unlink_dir(const pair_t& dir_pair) {
  mdir dir;
  int err = fetch(dir_pair, dir);
  if (err) return err;
  mdir pred;
  err = find_pred(dir.pair, pred);
  // Lowered before the commit, so that the same commit that closes the gap also stores the lower
  // count.
  gstate_.set_orphans(gstate_.orphans() ? gstate_.orphans() - 1 : 0);
  if (err == LFS_ERR_NOENT) return 0;
  if (err) return err;
  forget(dir.pair);
  return commit(pred,
                {op{uint16_t(dir.split ? T_HARDTAIL : T_SOFTTAIL), ID_NONE,
                    le32_pair(dir.tail[0], dir.tail[1])}},
                dir.gdelta);
}

// After a power loss: finish a half-done move and take out directories that
// lost their parent entry.
int engine::force_consistency() {
  // Once per mount is enough for what an earlier power loss left behind.
  if (consistent_) return 0;
  if (gdisk_.has_move()) {
    mdir m;
    int err = fetch(gdisk_.pair, m);
    if (err) return err;
    uint16_t id = gdisk_.move_id();
    // Clearing the move first puts the cleared state into the same commit as the deletion, so the
    // two cannot come apart. The new entry is on disk already, because the move state was written
    // together with it.
    gstate_.clear_move();
    std::vector<op> ops;
    if (id < m.entries.size()) ops.push_back(op{T_DELETE, id, {}});
    err = commit(m, ops);
    if (err) return err;
    err = drop_if_empty(m.pair);
    if (err) return err;
  }
  if (gstate_.orphans()) {
    mdir pdir;
    int err = fetch(ROOT_PAIR, pdir);
    if (err) return err;
    for (uint32_t guard = 0; guard <= cfg_.block_count && !pair_null(pdir.tail); ++guard) {
      mdir dir;
      err = fetch(pdir.tail, dir);
      if (err) return err;
      // A hard tail stays within the same folder; just a soft tail leads to a pair that needs a
      // parent entry.
      if (!pdir.split) {
        bool found = false;
        pair_t ref{};
        err = find_parent(dir.pair, found, ref);
        if (err) return err;
        // No entry names this folder: it was being made or removed when power failed. The
        // predecessor takes over its tail and delta.
        if (!found) {
          forget(dir.pair);
          err = commit(pdir,
                       {op{uint16_t(dir.split ? T_HARDTAIL : T_SOFTTAIL), ID_NONE,
                           le32_pair(dir.tail[0], dir.tail[1])}},
                       dir.gdelta);
          if (err) return err;
          // Stays at the same predecessor, whose new tail has to be checked as well.
          continue;
        }
        // The parent names other blocks than the list does: a pair had moved and the second commit
        // of relink is missing. The parent was written first, so the list follows it.
        if (!pair_same(ref, dir.pair)) {
          err = commit(pdir, {op{T_SOFTTAIL, ID_NONE, le32_pair(ref[0], ref[1])}});
          if (err) return err;
          continue;
        }
      }
      pdir = dir;
    }
    // Changes the state in memory; the next commit carries it to flash.
    gstate_.set_orphans(0);
  }
  consistent_ = true;
  return 0;
}

// The size is the one in the entry, so content written to an open file shows up after its next
// sync.
int engine::fill_info(const entry& e, lfs_info* info) const {
  info->type = uint8_t(e.name_type);
  info->size = 0;
  if (e.name_type == T_REG) {
    if (e.struct_type == T_INLINESTRUCT) info->size = lfs_size_t(e.struct_data.size());
    else if (e.struct_type == T_CTZSTRUCT && e.struct_data.size() == 8)
      info->size = get_le32(e.struct_data.data() + 4);
  }
  size_t n = std::min<size_t>(e.name.size(), LFS_NAME_MAX);
  std::memcpy(info->name, e.name.data(), n);
  info->name[n] = 0;
  return 0;
}

int engine::stat(const char* path, lfs_info* info) {
  if (!mounted_) return LFS_ERR_INVAL;
  if (!info) return LFS_ERR_INVAL;
  lookup l;
  int err = resolve(path, l);
  if (err) return err;
  if (l.root) {
    *info = lfs_info{};
    info->type = LFS_TYPE_DIR;
    std::strcpy(info->name, "/");
    return 0;
  }
  return fill_info(l.e, info);
}

// Starts each change of the tree. alloc_ack must come before the first alloc of the operation and
// not between its steps, where new blocks may not be referenced yet.
int engine::begin_change() {
  if (!mounted_) return LFS_ERR_INVAL;
  int err = force_consistency();
  if (err) return err;
  alloc_ack();
  return 0;
}

int engine::mkdir(const char* path) {
  int err = begin_change();
  if (err) return err;
  lookup l;
  err = resolve(path, l);
  // The path resolved, so something has this name already.
  if (err == 0) return LFS_ERR_EXIST;
  if (err != LFS_ERR_NOENT || !l.parent_found) return err;
  if (l.name.size() > name_max_) return LFS_ERR_NAMETOOLONG;
  mdir ins;
  uint16_t id;
  err = insert_point(l.parent, l.name, ins, id);
  if (err) return err;
  mdir pred = ins;
  // Goes to the last pair of the parent folder. The new folder is linked in behind it, since the
  // pairs of one folder must follow each other in the list without a gap.
  for (uint32_t guard = 0; pred.split; ++guard) {
    if (guard > cfg_.block_count) return LFS_ERR_CORRUPT;
    err = fetch(pred.tail, pred);
    if (err) return err;
  }
  mdir dir;
  err = alloc_pair(dir);
  if (err) return err;
  dir.tail = pred.tail;
  dir.split = false;
  // Written in full, with the predecessor's old tail, before anything refers to it. A power loss
  // up to here leaves the tree as it was.
  err = compact(dir, dir, true);
  if (err) return err;
  bytes name(l.name.begin(), l.name.end());
  bytes dirstruct = le32_pair(dir.pair[0], dir.pair[1]);
  // Entry and list are in the same pair, so one commit does both and no orphan has to be counted.
  if (pair_same(ins.pair, pred.pair)) {
    return commit(ins, {op{T_CREATE, id, {}}, op{T_DIR, id, name}, op{T_DIRSTRUCT, id, dirstruct},
                        op{T_SOFTTAIL, ID_NONE, dirstruct}});
  }
  // The new pair joins the list before its parent entry exists: an orphan
  // until the second commit.
  gstate_.set_orphans(gstate_.orphans() + 1);
  err = commit(pred, {op{T_SOFTTAIL, ID_NONE, dirstruct}});
  if (err) return err;
  gstate_.set_orphans(gstate_.orphans() - 1);
  err = fetch(ins.pair, ins);
  if (err) return err;
  return commit(ins, {op{T_CREATE, id, {}}, op{T_DIR, id, name}, op{T_DIRSTRUCT, id, dirstruct}});
}

int engine::remove(const char* path) {
  int err = begin_change();
  if (err) return err;
  lookup l;
  err = resolve(path, l);
  if (err) return err;
  if (l.root) return LFS_ERR_INVAL;
  pair_t child{};
  bool is_dir = l.e.name_type == T_DIR;
  if (is_dir) {
    err = entry_dir_pair(l.e, child);
    if (err) return err;
    mdir cm;
    err = fetch(child, cm);
    if (err) return err;
    if (!cm.entries.empty() || cm.split) return LFS_ERR_NOTEMPTY;
    // The entry goes first, and until unlink_dir the folder's pairs are in the list without a
    // parent. The count is stored by the same commit that deletes the entry.
    gstate_.set_orphans(gstate_.orphans() + 1);
  }
  err = commit(l.m, {op{T_DELETE, l.id, {}}});
  if (err) return err;
  // The deletion may have emptied a pair that continues the folder.
  err = drop_if_empty(l.m.pair);
  if (err) return err;
  return is_dir ? unlink_dir(child) : 0;
}

// Writes a copy of the old entry, struct and attributes included, under the new name and deletes
// the old one; data blocks are not touched. Within one pair that is a single commit, across two
// pairs two commits with the move state between them.
int engine::rename(const char* oldpath, const char* newpath) {
  int err = begin_change();
  if (err) return err;
  lookup o;
  err = resolve(oldpath, o);
  if (err) return err;
  if (o.root) return LFS_ERR_INVAL;
  lookup n;
  err = resolve(newpath, n);
  if (err && !(err == LFS_ERR_NOENT && n.parent_found)) return err;
  if (n.root) return LFS_ERR_INVAL;
  bool old_dir = o.e.name_type == T_DIR;
  // A folder cannot go below itself.
  if (old_dir) {
    std::vector<std::string> oc, nc;
    split_path(oldpath, oc);
    split_path(newpath, nc);
    // Compares normalized paths: "/a" to "/a/b" is refused, while "/a" to "/ab" is not, as whole
    // components are compared.
    if (nc.size() > oc.size() && std::equal(oc.begin(), oc.end(), nc.begin())) return LFS_ERR_INVAL;
  }
  pair_t replaced{};
  bool replaces_dir = false;
  if (n.exists) {
    // Both paths name the same entry, so there is nothing to do; going on would delete it as the
    // one being replaced.
    if (pair_same(o.m.pair, n.m.pair) && o.id == n.id) return 0;
    bool new_dir = n.e.name_type == T_DIR;
    if (old_dir && !new_dir) return LFS_ERR_NOTDIR;
    if (!old_dir && new_dir) return LFS_ERR_ISDIR;
    if (new_dir) {
      err = entry_dir_pair(n.e, replaced);
      if (err) return err;
      mdir cm;
      err = fetch(replaced, cm);
      if (err) return err;
      // A folder can be replaced by another folder just when it is empty.
      if (!cm.entries.empty() || cm.split) return LFS_ERR_NOTEMPTY;
      replaces_dir = true;
    }
  } else if (n.name.size() > name_max_) {
    return LFS_ERR_NAMETOOLONG;
  }
  mdir target;
  uint16_t tid;
  if (n.exists) {
    target = n.m;
    tid = n.id;
  } else {
    err = insert_point(n.parent, n.name, target, tid);
    if (err) return err;
  }
  // The replaced folder's pairs stay in the list without an entry until unlink_dir at the end.
  if (replaces_dir) gstate_.set_orphans(gstate_.orphans() + 1);
  bytes name(n.name.begin(), n.name.end());
  bool same_pair = pair_same(target.pair, o.m.pair);
  uint16_t oid = o.id;
  std::vector<op> ops;
  if (n.exists) {
    ops.push_back(op{T_DELETE, tid, {}});
    // The ops run in order, so the old index is moved along with them. Replacing id 1 by id 3:
    // after the delete the old entry is at 2, after the create at 3 again, and that is the id the
    // last op deletes. With no entry replaced, old id 1 and new id 1, it moves to 2.
    if (same_pair && oid > tid) --oid;
  }
  ops.push_back(op{T_CREATE, tid, {}});
  if (same_pair && oid >= tid) ++oid;
  ops.push_back(op{o.e.name_type, tid, name});
  if (o.e.struct_type) ops.push_back(op{o.e.struct_type, tid, o.e.struct_data});
  for (auto& [t, d] : o.e.attrs) ops.push_back(op{t, tid, d});
  if (same_pair) {
    ops.push_back(op{T_DELETE, oid, {}});
    err = commit(target, ops);
    if (err) return err;
    err = drop_if_empty(target.pair);
    if (err) return err;
  } else {
    // The old entry stays until the second commit; the move state hides it
    // and names it for deletion should power fail in between.
    gstate_.set_move(o.id, o.m.pair);
    err = commit(target, ops);
    if (err) return err;
    mdir om;
    err = fetch(o.m.pair, om);
    if (err) return err;
    gstate_.clear_move();
    err = commit(om, {op{T_DELETE, o.id, {}}});
    if (err) return err;
    err = drop_if_empty(om.pair);
    if (err) return err;
  }
  // Open handles of the file follow it to its new name.
  for (file_state* f : open_->files) {
    // Matched by folder and name, which is how file_sync finds the entry again.
    if (pair_same(f->dir_head, o.parent) && f->name == o.name) {
      f->dir_head = n.parent;
      f->name = n.name;
    }
  }
  return replaces_dir ? unlink_dir(replaced) : 0;
}

// Returns the stored size even when the buffer is smaller: of 10 stored bytes a 4-byte buffer gets
// 4, and the result is still 10.
lfs_ssize_t engine::getattr(const char* path, uint8_t type, void* buffer, lfs_size_t size) {
  if (!mounted_) return LFS_ERR_INVAL;
  lookup l;
  int err = resolve(path, l);
  if (err) return err;
  const auto& attrs = l.root ? l.m.dir_attrs : l.e.attrs;
  auto it = attrs.find(uint16_t(T_USERATTR + type));
  if (it == attrs.end()) return LFS_ERR_NOATTR;
  size_t n = std::min<size_t>(size, it->second.size());
  if (n) std::memcpy(buffer, it->second.data(), n);
  return lfs_ssize_t(it->second.size());
}

int engine::setattr(const char* path, uint8_t type, const void* buffer, lfs_size_t size, bool remove) {
  if (!mounted_) return LFS_ERR_INVAL;
  if (!remove && size > attr_max_) return LFS_ERR_NOSPC;
  int err = begin_change();
  if (err) return err;
  lookup l;
  err = resolve(path, l);
  if (err) return err;
  op o{uint16_t(T_USERATTR + type), l.root ? ID_NONE : l.id, {}, remove};
  if (!remove && size) o.data.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
  if (remove) {
    const auto& attrs = l.root ? l.m.dir_attrs : l.e.attrs;
    // Removing an attribute that is not there succeeds without a write.
    if (!attrs.count(o.type)) return 0;
  }
  return commit(l.m, {o});
}

int engine::dir_open(lfs_dir_t* dir, const char* path) {
  if (!mounted_ || !dir) return LFS_ERR_INVAL;
  lookup l;
  int err = resolve(path, l);
  if (err) return err;
  pair_t head = ROOT_PAIR;
  if (!l.root) {
    if (l.e.name_type != T_DIR) return LFS_ERR_NOTDIR;
    err = entry_dir_pair(l.e, head);
    if (err) return err;
    // Reads the folder's first pair now, so that a damaged one fails the open rather than the
    // first read.
    mdir m;
    err = fetch(head, m);
    if (err) return err;
  }
  dir->state = std::make_unique<dir_state>();
  dir->state->head = dir->state->cur = head;
  dir->state->registry = open_;
  open_->dirs.insert(dir->state.get());
  return 0;
}

int engine::dir_close(lfs_dir_t* dir) {
  if (!dir || !dir->state) return LFS_ERR_BADF;
  if (!owns(dir)) {
    // A handle from an earlier mount is emptied as well, though the result still says it was no
    // valid one.
    dir->state.reset();
    return LFS_ERR_BADF;
  }
  open_->dirs.erase(dir->state.get());
  dir->state.reset();
  return 0;
}

// Returns 1 for an entry, 0 at the end and a negative error otherwise. The two dot entries are
// made up here and are not stored.
int engine::dir_read(dir_state& d, lfs_info* info) {
  if (!mounted_ || !info) return LFS_ERR_INVAL;
  *info = lfs_info{};
  if (d.pos < 2) {
    info->type = LFS_TYPE_DIR;
    std::strcpy(info->name, d.pos == 0 ? "." : "..");
    ++d.pos;
    return 1;
  }
  for (uint32_t guard = 0; guard <= cfg_.block_count; ++guard) {
    mdir m;
    int err = fetch(d.cur, m);
    if (err) return err;
    while (d.id < m.entries.size()) {
      // The index moves on before the entry is judged, so hidden ones and the superblock are not
      // looked at again.
      uint32_t id = d.id++;
      const entry& e = m.entries[id];
      if (visible_type(e) && !hidden(m, id)) {
        ++d.pos;
        return fill_info(e, info) == 0 ? 1 : LFS_ERR_CORRUPT;
      }
    }
    if (!m.split || pair_null(m.tail)) return 0;
    d.cur = m.tail;
    d.id = 0;
  }
  return LFS_ERR_CORRUPT;
}

// ---------------------------------------------------------------------------
// Skip lists of file blocks: block n starts with ctz(n)+1 pointers, pointer i
// to block n - 2^i; block 0 has none.

uint64_t engine::ctz_start(uint64_t n) const {
  if (n == 0) return 0;
  return n * cfg_.block_size - 4 * (2 * (n - 1) - uint64_t(std::popcount(n - 1)));
}

void engine::ctz_index(uint64_t pos, uint32_t& index, lfs_off_t& in_block) const {
  // Pointers take a little under 8 bytes per block on average, so this guess is close and the two
  // loops correct it. With blocks of 4096, offset 4090 guesses 1 and goes back to 0; offset 4096
  // is block 1, at byte 4 behind its one pointer.
  uint64_t n = pos / (cfg_.block_size - 8);
  while (n > 0 && ctz_start(n) > pos) --n;
  while (ctz_start(n + 1) <= pos) ++n;
  index = uint32_t(n);
  in_block = lfs_off_t(pos - ctz_start(n) + (n ? 4 * (std::countr_zero(uint32_t(n)) + 1) : 0));
}

// Finds the address of block target, keeping each pointer it reads in known. size must not be 0,
// and target must not exceed the last index.
int engine::ctz_find(lfs_block_t head, lfs_size_t size, std::vector<lfs_block_t>& known,
                     uint32_t target, lfs_block_t& out) {
  uint32_t last;
  lfs_off_t in_block;
  ctz_index(size - 1, last, in_block);
  // The remembered addresses belong to one list; another length or last block means they are out
  // of date.
  if (known.size() != size_t(last) + 1 || known[last] != head) {
    known.assign(size_t(last) + 1, LFS_BLOCK_NULL);
    known[last] = head;
  }
  uint32_t j = target;
  while (known[j] == LFS_BLOCK_NULL) ++j;
  while (j > target) {
    uint32_t c = uint32_t(std::countr_zero(j));
    uint8_t raw[4 * 32];
    int err = bd_read(known[j], 0, raw, 4 * (c + 1));
    if (err) return err;
    for (uint32_t i = 0; i <= c; ++i) {
      lfs_block_t b = get_le32(raw + 4 * i);
      if (b >= cfg_.block_count) return LFS_ERR_CORRUPT;
      known[j - (1u << i)] = b;
    }
    // Takes the longest jump that neither overshoots nor needs a pointer the block lacks. From 8
    // to 1 it goes 8, 4, 2, 1.
    uint32_t skip = std::min<uint32_t>(uint32_t(std::bit_width(j - target)) - 1, c);
    j -= 1u << skip;
  }
  out = known[target];
  return 0;
}

// Copies n bytes from pos on, filling out from its end to its start. The range must lie within the
// file; file_read cuts it to size and flush_write stays below copy_end.
int engine::ctz_read(lfs_block_t head, lfs_size_t size, std::vector<lfs_block_t>& known,
                     lfs_off_t pos, uint8_t* out, lfs_size_t n) {
  if (n == 0) return 0;
  uint32_t first, last;
  lfs_off_t first_off, last_off;
  ctz_index(pos, first, first_off);
  ctz_index(uint64_t{pos} + n - 1, last, last_off);
  lfs_block_t b;
  int err = ctz_find(head, size, known, last, b);
  if (err) return err;
  bytes tmp(cfg_.block_size);
  // Backwards, one read per block: a block's pointers name the one before it.
  for (uint32_t j = last + 1; j-- > first;) {
    lfs_block_t blk = known[j];
    uint32_t hdr = j ? 4 * (uint32_t(std::countr_zero(j)) + 1) : 0;
    lfs_off_t lo = j == first ? first_off : hdr;
    lfs_off_t hi = j == last ? last_off + 1 : cfg_.block_size;
    // If the block before is not known yet, the read starts at 0 to fetch data and pointers
    // together, which saves a second access.
    bool need_ptrs = j > first && known[j - 1] == LFS_BLOCK_NULL;
    lfs_off_t rlo = need_ptrs ? 0 : lo;
    err = bd_read(blk, rlo, tmp.data(), hi - rlo);
    if (err) return err;
    if (need_ptrs) {
      for (uint32_t i = 0; i * 4 < hdr; ++i) {
        lfs_block_t p = get_le32(&tmp[4 * i]);
        if (p >= cfg_.block_count) return LFS_ERR_CORRUPT;
        known[j - (1u << i)] = p;
      }
    }
    uint64_t file_off = ctz_start(j) + (lo - hdr);
    std::memcpy(out + (file_off - pos), &tmp[lo - rlo], hi - lo);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Files

int engine::load_file_struct(file_state& f, const entry& e) {
  f.is_inline = true;
  f.inline_data.clear();
  f.head = LFS_BLOCK_NULL;
  f.size = 0;
  f.known.clear();
  if (e.struct_type == T_INLINESTRUCT) {
    f.inline_data = e.struct_data;
  } else if (e.struct_type == T_CTZSTRUCT) {
    if (e.struct_data.size() != 8) return LFS_ERR_CORRUPT;
    f.head = get_le32(e.struct_data.data());
    f.size = get_le32(e.struct_data.data() + 4);
    if (f.size > 0 && (f.head >= cfg_.block_count ||
                       uint64_t{f.size} > uint64_t{cfg_.block_count} * cfg_.block_size))
      return LFS_ERR_CORRUPT;
    // A list of length 0 is treated as empty inline content, so the rest of the code need not deal
    // with a list without blocks.
    f.is_inline = f.size == 0;
  }
  return 0;
}

int engine::file_open(lfs_file_t* file, const char* path, int flags, const lfs_file_config* cfg) {
  if (!mounted_ || !file) return LFS_ERR_INVAL;
  int acc = flags & LFS_O_RDWR;
  if (acc == 0) return LFS_ERR_INVAL;
  if (cfg) {
    // Checked before anything else happens, because the buffers are used much later, at each sync.
    if (cfg->attr_count && !cfg->attrs) return LFS_ERR_INVAL;
    for (lfs_size_t i = 0; i < cfg->attr_count; ++i) {
      if (cfg->attrs[i].size > attr_max_) return LFS_ERR_NOSPC;
      if (cfg->attrs[i].size && !cfg->attrs[i].buffer) return LFS_ERR_INVAL;
    }
  }
  if (acc & LFS_O_WRONLY) {
    // Opening for writing can itself write to flash, when a power loss has left something to
    // settle.
    int err = force_consistency();
    if (err) return err;
    alloc_ack();
  }
  lookup l;
  int err = resolve(path, l);
  if (err && !(err == LFS_ERR_NOENT && l.parent_found)) return err;
  auto f = std::make_unique<file_state>();
  f->flags = flags;
  if (l.exists) {
    if (l.root || l.e.name_type == T_DIR) return LFS_ERR_ISDIR;
    if ((flags & LFS_O_CREAT) && (flags & LFS_O_EXCL)) return LFS_ERR_EXIST;
    if (l.e.name_type != T_REG) return LFS_ERR_ISDIR;
    err = load_file_struct(*f, l.e);
    if (err) return err;
    f->on_disk = true;
  } else {
    if (!(flags & LFS_O_CREAT)) return LFS_ERR_NOENT;
    if (l.name.size() > name_max_) return LFS_ERR_NAMETOOLONG;
    // No entry is made yet, and marking the file dirty makes sure the first sync or the close
    // writes one even if no byte is written.
    f->pending_create = true;
    f->dirty = true;
  }
  f->dir_head = l.parent;
  f->name = l.name;
  // Truncates in memory alone: the entry keeps its old content until the next sync.
  if ((flags & LFS_O_TRUNC) && (acc & LFS_O_WRONLY) && l.exists) {
    f->is_inline = true;
    f->inline_data.clear();
    f->head = LFS_BLOCK_NULL;
    f->size = 0;
    f->dirty = true;
  }
  if (cfg) {
    for (lfs_size_t i = 0; i < cfg->attr_count; ++i) {
      const lfs_attr& a = cfg->attrs[i];
      f->attrs.push_back(a);
      if ((acc & LFS_O_RDONLY) && l.exists) {
        auto it = l.e.attrs.find(uint16_t(T_USERATTR + a.type));
        if (it != l.e.attrs.end() && a.size) {
          auto dst = static_cast<uint8_t*>(a.buffer);
          size_t n = std::min<size_t>(a.size, it->second.size());
          std::memcpy(dst, it->second.data(), n);
          // A stored value shorter than the buffer is filled up with zeros.
          std::memset(dst + n, 0, a.size - n);
        }
      }
      // The given attributes are to be stored with the next sync even if the content does not
      // change.
      if (acc & LFS_O_WRONLY) f->dirty = true;
    }
  }
  // Registered last, after the checks that can fail, so a refused open leaves no trace in the set.
  f->registry = open_;
  file->state = std::move(f);
  open_->files.insert(file->state.get());
  return 0;
}

lfs_soff_t engine::file_size(const file_state& f) const {
  if (f.is_inline) return lfs_soff_t(f.inline_data.size());
  // During a write the old bytes behind the written range still belong to the file, though they
  // are copied later.
  if (f.writing) return lfs_soff_t(std::max(f.wend, f.copy_end));
  return lfs_soff_t(f.size);
}

// Erases and writes the last block of chain from wbuf. Its address may still change here, because
// no later block points to it yet.
int engine::program_block(file_state& f) {
  lfs_size_t n = lfs_size_t(align_up(f.wfill, cfg_.prog_size));
  // A worn-out block is replaced by another one, a few times over.
  for (int attempt = 0; attempt < 4; ++attempt) {
    lfs_block_t b = f.chain.back();
    int err = bd_erase(b);
    if (err == 0) err = bd_prog(b, 0, f.wbuf.data(), n);
    if (err == 0) {
      f.wprogrammed = true;
      return 0;
    }
    if (err != LFS_ERR_CORRUPT) return err;
    err = alloc(&f.chain.back());
    if (err) return err;
  }
  return LFS_ERR_CORRUPT;
}

int engine::chain_append(file_state& f, const uint8_t* data, lfs_size_t n) {
  while (n > 0) {
    if (f.chain.empty() || f.wfill == cfg_.block_size) {
      // The full block goes to flash before the next one is begun, as its final address has to be
      // in the next block's pointers.
      if (!f.chain.empty() && !f.wprogrammed) {
        int err = program_block(f);
        if (err) return err;
      }
      uint32_t idx = uint32_t(f.chain.size());
      lfs_block_t b;
      int err = alloc(&b);
      if (err) return err;
      f.wbuf.assign(cfg_.block_size, 0xff);
      f.wfill = 0;
      if (idx > 0) {
        uint32_t c = uint32_t(std::countr_zero(idx));
        // Block 6 has ctz 1 and so two pointers, to blocks 5 and 4; its data then starts at byte
        // 8.
        for (uint32_t i = 0; i <= c; ++i) put_le32(&f.wbuf[4 * i], f.chain[idx - (1u << i)]);
        f.wfill = 4 * (c + 1);
      }
      f.chain.push_back(b);
      f.wprogrammed = false;
    }
    lfs_size_t take = std::min<lfs_size_t>(n, cfg_.block_size - f.wfill);
    std::memcpy(&f.wbuf[f.wfill], data, take);
    f.wfill += take;
    f.wend += take;
    data += take;
    n -= take;
  }
  return 0;
}

// Starts a new block list for writing at pos. Blocks wholly before pos are shared with the old
// list, and the block pos falls into is copied to a fresh one, so the old content stays intact
// until the entry is switched.
int engine::start_write(file_state& f, lfs_off_t pos) {
  f.orig_head = f.size ? f.head : LFS_BLOCK_NULL;
  f.orig_size = f.size;
  f.orig_on_disk = f.on_disk;
  f.copy_end = f.size;
  f.chain.clear();
  f.wfill = 0;
  f.wprogrammed = false;
  f.wend = 0;
  if (pos > 0) {
    uint32_t k;
    lfs_off_t in_block;
    ctz_index(pos - 1, k, in_block);
    lfs_off_t endoff = in_block + 1;
    f.chain.resize(size_t(k) + 1);
    // From the last block down, so that each lookup can use the pointers read by the one before.
    for (uint32_t i = k + 1; i-- > 0;) {
      int err = ctz_find(f.head, f.size, f.known, i, f.chain[i]);
      if (err) return err;
    }
    f.wbuf.assign(cfg_.block_size, 0xff);
    // pos is at the end of a block: that block is shared as it is, and the next append starts a
    // new one.
    if (endoff == cfg_.block_size) {
      f.wfill = endoff;
      f.wprogrammed = true;
    } else {
      // The block that holds pos is copied up to pos into a fresh block.
      int err = bd_read(f.chain[k], 0, f.wbuf.data(), endoff);
      if (err) return err;
      err = alloc(&f.chain[k]);
      if (err) return err;
      f.wfill = endoff;
    }
    f.wend = pos;
  }
  f.writing = true;
  return 0;
}

// Completes the write in progress: copies the old content behind it, programs the last block and
// makes the new list the file's content in memory. The entry on disk still names the old list
// until file_sync.
int engine::flush_write(file_state& f) {
  if (!f.writing) return 0;
  // The old tail cannot be shared, since its blocks point back to blocks that have been replaced.
  if (f.wend < f.copy_end) {
    bytes tmp(cfg_.block_size);
    while (f.wend < f.copy_end) {
      lfs_size_t m = std::min<lfs_size_t>(cfg_.block_size, f.copy_end - f.wend);
      int err = ctz_read(f.orig_head, f.orig_size, f.known, f.wend, tmp.data(), m);
      if (err) return err;
      err = chain_append(f, tmp.data(), m);
      if (err) return err;
    }
  }
  if (!f.chain.empty() && !f.wprogrammed) {
    int err = program_block(f);
    if (err) return err;
  }
  f.writing = false;
  // No entry names the new blocks yet, so traverse has to visit them through this handle.
  f.on_disk = false;
  f.size = f.wend;
  f.head = f.chain.empty() ? LFS_BLOCK_NULL : f.chain.back();
  f.known = f.chain;
  f.chain.clear();
  f.orig_head = LFS_BLOCK_NULL;
  f.orig_size = 0;
  f.copy_end = 0;
  if (f.size == 0) {
    f.is_inline = true;
    f.inline_data.clear();
  }
  f.dirty = true;
  return 0;
}

// Writes at f.pos, which must not be beyond the end; file_write and file_truncate fill a gap with
// zeros first.
int engine::raw_write(file_state& f, const uint8_t* data, lfs_size_t n) {
  f.dirty = true;
  if (f.is_inline) {
    uint64_t end = uint64_t{f.pos} + n;
    if (std::max<uint64_t>(end, f.inline_data.size()) <= inline_max_) {
      if (end > f.inline_data.size()) f.inline_data.resize(size_t(end), 0);
      // Content that fits inline_max_ stays in memory and reaches flash as part of the entry.
      if (n) std::memcpy(&f.inline_data[f.pos], data, n);
      f.pos += n;
      return 0;
    }
    // Too large to stay in the metadata: the content moves to blocks.
    f.is_inline = false;
    f.head = LFS_BLOCK_NULL;
    f.size = 0;
    f.known.clear();
    int err = start_write(f, 0);
    if (err) return err;
    bytes content = std::move(f.inline_data);
    f.inline_data.clear();
    err = chain_append(f, content.data(), lfs_size_t(content.size()));
    if (err) return err;
  }
  // Writes that follow each other go on with the same chain. A write elsewhere finishes the
  // current one first and starts a new list at the new place, so scattered writes cost a copy
  // each.
  if (!f.writing || f.pos != f.wend) {
    int err = flush_write(f);
    if (err) return err;
    // The flush may have left the file empty and so inline again; the inline path then takes over.
    if (f.is_inline) return raw_write(f, data, n);
    err = start_write(f, f.pos);
    if (err) return err;
  }
  int err = chain_append(f, data, n);
  if (err) return err;
  f.pos += n;
  return 0;
}

int engine::write_zeros(file_state& f, lfs_size_t n) {
  bytes zeros(std::min<lfs_size_t>(n, cfg_.block_size), 0);
  while (n > 0) {
    lfs_size_t m = std::min<lfs_size_t>(n, lfs_size_t(zeros.size()));
    int err = raw_write(f, zeros.data(), m);
    if (err) return err;
    n -= m;
  }
  return 0;
}

lfs_ssize_t engine::file_write(file_state& f, const uint8_t* buffer, lfs_size_t size) {
  if (!mounted_) return LFS_ERR_INVAL;
  if (!(f.flags & LFS_O_WRONLY)) return LFS_ERR_BADF;
  // In append mode an earlier seek has no influence on where the data goes.
  if (f.flags & LFS_O_APPEND) f.pos = lfs_off_t(file_size(f));
  if (uint64_t{f.pos} + size > file_max_) return LFS_ERR_FBIG;
  // Between calls the blocks in use are reachable through the tree or the open files' chains, so a
  // new round may start here.
  alloc_ack();
  lfs_off_t cur = lfs_off_t(file_size(f));
  // The gap behind the end is filled with real zeros, as the block list has no holes: size 10 and
  // position 20 write ten zeros first. This happens even when size is 0.
  if (f.pos > cur) {
    lfs_off_t target = f.pos;
    f.pos = cur;
    int err = write_zeros(f, target - cur);
    if (err) return err;
  }
  if (size == 0) return 0;
  int err = raw_write(f, buffer, size);
  if (err) return err;
  f.dirty = true;
  return lfs_ssize_t(size);
}

lfs_ssize_t engine::file_read(file_state& f, uint8_t* buffer, lfs_size_t size) {
  if (!mounted_) return LFS_ERR_INVAL;
  if (!(f.flags & LFS_O_RDONLY)) return LFS_ERR_BADF;
  // Part of the content may still be in wbuf or not copied yet, so a read first completes the
  // write and can thus fail with a write error.
  if (f.writing) {
    int err = flush_write(f);
    if (err) return err;
  }
  lfs_size_t fsize = lfs_size_t(file_size(f));
  // At or behind the end the result is 0; near it the read is cut short.
  if (f.pos >= fsize) return 0;
  lfs_size_t n = std::min<lfs_size_t>(size, fsize - f.pos);
  if (f.is_inline) {
    std::memcpy(buffer, &f.inline_data[f.pos], n);
  } else {
    int err = ctz_read(f.head, f.size, f.known, f.pos, buffer, n);
    if (err) return err;
  }
  f.pos += n;
  return lfs_ssize_t(n);
}

// Moves the position alone. It may go beyond the end, up to the size limit, and the file grows
// just when something is written there.
lfs_soff_t engine::file_seek(file_state& f, lfs_soff_t off, int whence) {
  int64_t base = 0;
  if (whence == LFS_SEEK_CUR) base = f.pos;
  else if (whence == LFS_SEEK_END) base = file_size(f);
  else if (whence != LFS_SEEK_SET) return LFS_ERR_INVAL;
  int64_t npos = base + off;
  if (npos < 0 || npos > int64_t{file_max_}) return LFS_ERR_INVAL;
  f.pos = lfs_off_t(npos);
  return lfs_soff_t(npos);
}

int engine::file_truncate(file_state& f, lfs_off_t size) {
  if (!mounted_) return LFS_ERR_INVAL;
  if (!(f.flags & LFS_O_WRONLY)) return LFS_ERR_BADF;
  if (size > file_max_) return LFS_ERR_INVAL;
  alloc_ack();
  lfs_off_t old = lfs_off_t(file_size(f));
  if (size < old) {
    if (f.is_inline) {
      f.inline_data.resize(size);
    } else {
      if (f.writing) {
        // Avoids copying old content that is about to be cut. With 3000 bytes written over an old
        // 10000, a cut to 5000 copies up to 5000; a cut to 2000 copies nothing and the list is
        // shortened below.
        f.copy_end = size >= f.wend ? std::min(f.copy_end, size) : f.wend;
        int err = flush_write(f);
        if (err) return err;
      }
      if (!f.is_inline && f.size > size) {
        if (size == 0) {
          f.is_inline = true;
          f.inline_data.clear();
          f.head = LFS_BLOCK_NULL;
          f.size = 0;
          f.known.clear();
        } else {
          // A prefix of the block list is a valid list of its own.
          uint32_t k;
          lfs_off_t in_block;
          ctz_index(size - 1, k, in_block);
          lfs_block_t b;
          int err = ctz_find(f.head, f.size, f.known, k, b);
          if (err) return err;
          // The addresses up to the new last block stay valid, so they are kept.
          f.known.resize(size_t(k) + 1);
          f.head = b;
          f.size = size;
          f.on_disk = false;
        }
      }
    }
  } else if (size > old) {
    lfs_off_t pos = f.pos;
    f.pos = old;
    int err = write_zeros(f, size - old);
    // Growing a file must not move the caller's position, which write_zeros has advanced.
    f.pos = pos;
    if (err) return err;
  }
  f.dirty = true;
  return 0;
}

// Puts name, content and attributes into one commit, after the data blocks are written, so a power
// loss leaves either the old file or the new one.
int engine::file_sync(file_state& f) {
  if (!mounted_) return LFS_ERR_INVAL;
  if (!(f.flags & LFS_O_WRONLY)) return 0;
  alloc_ack();
  if (f.writing) {
    int err = flush_write(f);
    if (err) return err;
  }
  if (!f.dirty) return 0;
  mdir m;
  uint16_t id;
  std::vector<op> ops;
  // Looked up by name each time, because ids and pairs shift as other entries come and go.
  int err = dir_lookup(f.dir_head, f.name, m, id);
  if (err == LFS_ERR_NOENT && f.pending_create) {
    err = insert_point(f.dir_head, f.name, m, id);
    if (err) return err;
    ops.push_back(op{T_CREATE, id, {}});
    ops.push_back(op{T_REG, id, bytes(f.name.begin(), f.name.end())});
  } else if (err == LFS_ERR_NOENT) {
    // Removed while open: nothing to write to.
    f.dirty = false;
    return 0;
  } else if (err) {
    return err;
  }
  if (f.is_inline) ops.push_back(op{T_INLINESTRUCT, id, f.inline_data});
  else ops.push_back(op{T_CTZSTRUCT, id, le32_pair(f.head, f.size)});
  for (const lfs_attr& a : f.attrs) {
    auto p = static_cast<const uint8_t*>(a.buffer);
    ops.push_back(op{uint16_t(T_USERATTR + a.type), id, a.size ? bytes(p, p + a.size) : bytes{}});
  }
  err = commit(m, ops);
  if (err) return err;
  f.dirty = false;
  f.pending_create = false;
  f.on_disk = true;
  return 0;
}

// Syncs first and gives the handle up even if that fails, so the unsynced content is then lost. A
// caller who wants to try again has to call file_sync before closing.
int engine::file_close(lfs_file_t* file) {
  if (!file || !file->state) return LFS_ERR_BADF;
  if (!owns(file)) {
    file->state.reset();
    return LFS_ERR_BADF;
  }
  int err = mounted_ ? file_sync(*file->state) : 0;
  open_->files.erase(file->state.get());
  file->state.reset();
  return err;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Public surface

lfs_file_t::lfs_file_t() = default;
// Defined here rather than in the header because destroying the state needs the complete
// file_state, which exists in this file; the same goes for dir_state below.
lfs_file_t::~lfs_file_t() = default;
lfs_file_t::lfs_file_t(lfs_file_t&&) noexcept = default;
lfs_file_t& lfs_file_t::operator=(lfs_file_t&&) noexcept = default;
lfs_dir_t::lfs_dir_t() = default;
lfs_dir_t::~lfs_dir_t() = default;
lfs_dir_t::lfs_dir_t(lfs_dir_t&&) noexcept = default;
lfs_dir_t& lfs_dir_t::operator=(lfs_dir_t&&) noexcept = default;

filesystem::filesystem() : engine_(std::make_unique<engine>()) {}
filesystem::~filesystem() = default;

int filesystem::format(const lfs_config& cfg) { return engine_->format(cfg); }
int filesystem::mount(const lfs_config& cfg) { return engine_->mount(cfg); }
int filesystem::unmount() { return engine_->unmount(); }
int filesystem::remove(const char* path) { return engine_->remove(path); }
int filesystem::rename(const char* o, const char* n) { return engine_->rename(o, n); }
int filesystem::stat(const char* path, lfs_info* info) { return engine_->stat(path, info); }
lfs_ssize_t filesystem::getattr(const char* path, uint8_t type, void* buffer, lfs_size_t size) {
  return engine_->getattr(path, type, buffer, size);
}
int filesystem::setattr(const char* path, uint8_t type, const void* buffer, lfs_size_t size) {
  return engine_->setattr(path, type, buffer, size, false);
}
// Shares setattr with the remove flag set; buffer and size are not used then.
int filesystem::removeattr(const char* path, uint8_t type) {
  return engine_->setattr(path, type, nullptr, 0, true);
}
int filesystem::mkdir(const char* path) { return engine_->mkdir(path); }

int filesystem::file_open(lfs_file_t* file, const char* path, int flags) {
  return engine_->file_open(file, path, flags, nullptr);
}
int filesystem::file_opencfg(lfs_file_t* file, const char* path, int flags, const lfs_file_config* cfg) {
  return engine_->file_open(file, path, flags, cfg);
}
int filesystem::file_close(lfs_file_t* file) { return engine_->file_close(file); }
// The ownership check comes first in the wrappers that take an open handle, because the engine
// method receives a reference to the state and could not detect a closed handle.
int filesystem::file_sync(lfs_file_t* file) {
  return engine_->owns(file) ? engine_->file_sync(*file->state) : LFS_ERR_BADF;
}
lfs_ssize_t filesystem::file_read(lfs_file_t* file, void* buffer, lfs_size_t size) {
  return engine_->owns(file) ? engine_->file_read(*file->state, static_cast<uint8_t*>(buffer), size)
                             : LFS_ERR_BADF;
}
lfs_ssize_t filesystem::file_write(lfs_file_t* file, const void* buffer, lfs_size_t size) {
  return engine_->owns(file)
             ? engine_->file_write(*file->state, static_cast<const uint8_t*>(buffer), size)
             : LFS_ERR_BADF;
}
lfs_soff_t filesystem::file_seek(lfs_file_t* file, lfs_soff_t off, int whence) {
  return engine_->owns(file) ? engine_->file_seek(*file->state, off, whence) : LFS_ERR_BADF;
}
int filesystem::file_truncate(lfs_file_t* file, lfs_off_t size) {
  return engine_->owns(file) ? engine_->file_truncate(*file->state, size) : LFS_ERR_BADF;
}
lfs_soff_t filesystem::file_tell(lfs_file_t* file) {
  return engine_->owns(file) ? lfs_soff_t(file->state->pos) : LFS_ERR_BADF;
}
int filesystem::file_rewind(lfs_file_t* file) {
  lfs_soff_t r = file_seek(file, 0, LFS_SEEK_SET);
  return r < 0 ? r : 0;
}
lfs_soff_t filesystem::file_size(lfs_file_t* file) {
  return engine_->owns(file) ? engine_->file_size(*file->state) : LFS_ERR_BADF;
}
int filesystem::dir_open(lfs_dir_t* dir, const char* path) { return engine_->dir_open(dir, path); }
int filesystem::dir_close(lfs_dir_t* dir) { return engine_->dir_close(dir); }
int filesystem::dir_read(lfs_dir_t* dir, lfs_info* info) {
  return engine_->owns(dir) ? engine_->dir_read(*dir->state, info) : LFS_ERR_BADF;
}
int filesystem::dir_rewind(lfs_dir_t* dir) {
  if (!engine_->owns(dir)) return LFS_ERR_BADF;
  // relink keeps head up to date when the pair moves, so this is still the folder's start.
  // Position 0 brings the dot entries back too.
  dir->state->cur = dir->state->head;
  dir->state->id = 0;
  dir->state->pos = 0;
  return 0;
}
lfs_ssize_t filesystem::fs_size() { return engine_->fs_size(); }

// C-style functions over the class. A null configuration is turned into an error here, while lfs
// itself must point to an object.
int lfs_format(lfs_t* lfs, const lfs_config* cfg) { return cfg ? lfs->format(*cfg) : LFS_ERR_INVAL; }
int lfs_mount(lfs_t* lfs, const lfs_config* cfg) { return cfg ? lfs->mount(*cfg) : LFS_ERR_INVAL; }
int lfs_unmount(lfs_t* lfs) { return lfs->unmount(); }
int lfs_remove(lfs_t* lfs, const char* path) { return lfs->remove(path); }
int lfs_rename(lfs_t* lfs, const char* o, const char* n) { return lfs->rename(o, n); }
int lfs_stat(lfs_t* lfs, const char* path, lfs_info* info) { return lfs->stat(path, info); }
lfs_ssize_t lfs_getattr(lfs_t* lfs, const char* path, uint8_t type, void* buffer, lfs_size_t size) {
  return lfs->getattr(path, type, buffer, size);
}
int lfs_setattr(lfs_t* lfs, const char* path, uint8_t type, const void* buffer, lfs_size_t size) {
  return lfs->setattr(path, type, buffer, size);
}
int lfs_removeattr(lfs_t* lfs, const char* path, uint8_t type) { return lfs->removeattr(path, type); }
int lfs_mkdir(lfs_t* lfs, const char* path) { return lfs->mkdir(path); }
int lfs_file_open(lfs_t* lfs, lfs_file_t* file, const char* path, int flags) {
  return lfs->file_open(file, path, flags);
}
int lfs_file_opencfg(lfs_t* lfs, lfs_file_t* file, const char* path, int flags,
                     const lfs_file_config* cfg) {
  return lfs->file_opencfg(file, path, flags, cfg);
}
int lfs_file_close(lfs_t* lfs, lfs_file_t* file) { return lfs->file_close(file); }
int lfs_file_sync(lfs_t* lfs, lfs_file_t* file) { return lfs->file_sync(file); }
lfs_ssize_t lfs_file_read(lfs_t* lfs, lfs_file_t* file, void* buffer, lfs_size_t size) {
  return lfs->file_read(file, buffer, size);
}
lfs_ssize_t lfs_file_write(lfs_t* lfs, lfs_file_t* file, const void* buffer, lfs_size_t size) {
  return lfs->file_write(file, buffer, size);
}
lfs_soff_t lfs_file_seek(lfs_t* lfs, lfs_file_t* file, lfs_soff_t off, int whence) {
  return lfs->file_seek(file, off, whence);
}
int lfs_file_truncate(lfs_t* lfs, lfs_file_t* file, lfs_off_t size) { return lfs->file_truncate(file, size); }
lfs_soff_t lfs_file_tell(lfs_t* lfs, lfs_file_t* file) { return lfs->file_tell(file); }
int lfs_file_rewind(lfs_t* lfs, lfs_file_t* file) { return lfs->file_rewind(file); }
lfs_soff_t lfs_file_size(lfs_t* lfs, lfs_file_t* file) { return lfs->file_size(file); }
int lfs_dir_open(lfs_t* lfs, lfs_dir_t* dir, const char* path) { return lfs->dir_open(dir, path); }
int lfs_dir_close(lfs_t* lfs, lfs_dir_t* dir) { return lfs->dir_close(dir); }
int lfs_dir_read(lfs_t* lfs, lfs_dir_t* dir, lfs_info* info) { return lfs->dir_read(dir, info); }
int lfs_dir_rewind(lfs_t* lfs, lfs_dir_t* dir) { return lfs->dir_rewind(dir); }
lfs_ssize_t lfs_fs_size(lfs_t* lfs) { return lfs->fs_size(); }

}  // namespace littlefs
