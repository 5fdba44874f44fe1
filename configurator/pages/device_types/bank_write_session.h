#pragma once
// One open memory bank of a gear for the length of a sequence of writes.
// The constructor opens the bank (DTR1 bank, DTR0 2, ENABLE WRITE MEMORY,
// WRITE MEMORY LOCATION 0x55); each write locates its first cell (DTR0,
// ENABLE WRITE MEMORY) and lets the gear advance DTR0 over the bytes; the
// end locks the bank again (DTR0 2, ENABLE WRITE MEMORY, WRITE MEMORY
// LOCATION 0xFF) on every way out once the opening was tried, a failure and
// an abort included. The gear keeps DTR1 until it is set again, so the bank
// is chosen once; after a frame that set DTR1 to another bank the caller
// asks for it again (reselect_bank).
//
// ENABLE WRITE MEMORY is a configuration command (it takes effect only when
// received twice), so it is sent twice. DTR1, DTR0 and ENABLE WRITE MEMORY
// are sent again while the bus refuses them; WRITE MEMORY LOCATION goes out
// once, as the gear advances DTR0 over a byte it took. A write stops at a
// byte that did not get through; the lock, when it did not get through,
// is sent once more from its DTR0.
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
    // DTR0 the cell (DTR1 first after reselect_bank), ENABLE WRITE MEMORY,
    // then one WRITE MEMORY LOCATION per byte. False when a frame did not go
    // out or the gear did not take a byte.
    bool write(uint8_t cell, std::initializer_list<uint8_t> bytes);
    // The next write or the lock sends DTR1 = bank first: a frame between
    // has set DTR1 to another bank.
    void reselect_bank() { reselect_ = true; }
    // Locks the bank now; its result, and the end does nothing more.
    bool close();

private:
    // DTR1 = bank when reselect_bank asked for it.
    bool select_bank();

    CDALIDevice& device_;
    uint8_t bank_;
    bool opened_ = false;
    bool open_ = false;  // the opening was tried and the bank not yet locked
    bool reselect_ = false;
};
