#pragma once
// One open memory bank of a gear for the length of a sequence of writes.
// The constructor opens the bank (DTR1 bank, DTR0 2, ENABLE WRITE MEMORY,
// WRITE MEMORY LOCATION 0x55); each write locates its first cell and lets
// the gear advance DTR0 over the bytes; the end locks the bank again
// (DTR0 2, ENABLE WRITE MEMORY, WRITE MEMORY LOCATION 0xFF) on every way
// out once the opening was tried, a failure and an abort included.
//
// The frames go to the gear's own address. The caller runs the session on
// a worker that holds the bus's I/O token for the whole sequence (an
// action of the bus-action runner), so that no other operation's DTR
// presets fall between its frames.

#include <cstdint>
#include <initializer_list>

class CDALIDevice;

class bank_write_session {
public:
    static constexpr uint8_t lock_cell = 2, unlock_value = 0x55, lock_value = 0xFF;

    // Aborts pass on (DALIOperationAborted); the bank is locked again.
    bank_write_session(CDALIDevice& device, uint8_t bank);
    ~bank_write_session();
    bank_write_session(const bank_write_session&) = delete;
    bank_write_session& operator=(const bank_write_session&) = delete;

    uint8_t bank() const { return bank_; }
    // Every frame of the opening went out.
    bool opened() const { return opened_; }
    // DTR1 back to the bank (a frame between may have set it), DTR0 the
    // cell, ENABLE WRITE MEMORY, then one WRITE MEMORY LOCATION per byte.
    // False when a frame did not go out or the gear did not take a byte.
    bool write(uint8_t cell, std::initializer_list<uint8_t> bytes);
    // Locks the bank now; its result, and the end does nothing more.
    bool close();

private:
    CDALIDevice& device_;
    uint8_t bank_;
    bool opened_ = false;
    bool open_ = false;  // the opening was tried and the bank not yet locked
};
