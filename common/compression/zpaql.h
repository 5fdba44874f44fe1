#pragma once

// The virtual machine that runs the context and post-processing programs
// carried in ZPAQ block headers.  Programs come from untrusted streams, so
// every run draws on an instruction allowance that the caller refills per
// byte, and every fault ends in compression::error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace compression::detail {

// A zero-filled array from calloc: large model tables cost no memory until
// their pages are touched, which keeps capped-but-large hostile sizes cheap.
template <typename T>
class zeroed_array {
public:
    zeroed_array() = default;
    explicit zeroed_array(std::size_t count) { reset(count); }
    void reset(std::size_t count)
    {
        data_.reset(count ? static_cast<T*>(std::calloc(count, sizeof(T))) : nullptr);
        if (count && !data_) throw std::bad_alloc();
        size_ = count;
    }
    T& operator[](std::size_t i) { return data_.get()[i]; }
    const T& operator[](std::size_t i) const { return data_.get()[i]; }
    std::size_t size() const { return size_; }
    T* data() { return data_.get(); }

private:
    struct release {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, release> data_;
    std::size_t size_ = 0;
};

// Where OUT instructions of a post-processing program write.
struct byte_sink {
    std::vector<std::uint8_t>* bytes = nullptr;
    std::size_t limit = 0;
};

class zpaql_machine {
public:
    // Bytes of memory the machine needs for the given size exponents.
    static std::uint64_t memory_needed(unsigned hbits, unsigned mbits)
    {
        return (std::uint64_t(4) << hbits) + (std::uint64_t(1) << mbits);
    }

    void load(std::span<const std::uint8_t> code, unsigned hbits, unsigned mbits);
    bool loaded() const { return !code_.empty(); }

    // Runs the program once with A = input.
    void run(std::uint32_t input);

    std::uint32_t h(std::size_t i) const { return h_[i & hmask_]; }

    std::int64_t allowance = 0;  // instructions left before the run is refused
    std::uint32_t allowance_per_output = 0;
    byte_sink* sink = nullptr;   // OUT is ignored without a sink

private:
    [[noreturn]] void fault(const char* what);
    [[noreturn]] void fault_opcode(std::uint8_t op);

    std::vector<std::uint8_t> code_;
    std::size_t code_size_ = 0;
    std::uint32_t a_ = 0, b_ = 0, c_ = 0, d_ = 0;
    bool f_ = false;
    std::uint32_t r_[256]{};
    zeroed_array<std::uint32_t> h_;
    zeroed_array<std::uint8_t> m_;
    std::uint32_t hmask_ = 0, mmask_ = 0;
};

}  // namespace compression::detail
