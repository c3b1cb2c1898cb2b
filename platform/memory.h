// List items, item lists, the byte FIFO and the growable byte buffer of the head software.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CMemoryBlock;
class MemBlockDesc;

// Base of every item kept in a CMemoryBlock (bus packets, constraints, devices).
class PLATFORM_EXPORT CMemoryItem {
public:
    CMemoryItem();
    // A copy is a new, unlinked item.
    CMemoryItem(const CMemoryItem& other);
    CMemoryItem& operator=(const CMemoryItem& other);
    virtual ~CMemoryItem();

    virtual CMemoryItem* GetNextItem() const;
    virtual CMemoryItem* GetPrevItem() const;
    virtual void SetNextItem(CMemoryItem* item);
    virtual void SetPrevItem(CMemoryItem* item);
    virtual bool CreateDump(MemBlockDesc* block);
    virtual bool ReadDump(MemBlockDesc* block);
    virtual void Unlock();

    // True while this item is alive. Hosts call it on pointers that may have been destroyed
    // meanwhile, so it looks the address up among the live items and never reads the object.
    bool IsValid() const;
    // The same look-up for an address held as a plain pointer. Prefer it where the pointer may
    // really be dangling: a member call on a destroyed object, even of IsValid, trips the vptr
    // check of -fsanitize=undefined at the call site.
    static bool IsLiveItem(const void* item);

protected:
    // Takes the item out of the live set while the object stays allocated: IsValid() reads false
    // from now on, so an owner can withdraw an item that others may still point to and destroy it
    // later. A retired item cannot be inserted into a list.
    void RetireItem();

private:
    friend class CMemoryBlock;

    // The list links through these fields; the virtual accessors above report and set them.
    CMemoryItem* m_pNext = nullptr;
    CMemoryItem* m_pPrev = nullptr;
    // The list the item is linked into, or null. An item destroyed while still linked unlinks
    // itself from it, so the list never keeps a dangling pointer.
    CMemoryBlock* m_pOwner = nullptr;
};

// An intrusive list of items, which it owns. Not thread-safe: owners guard it.
class PLATFORM_EXPORT CMemoryBlock {
public:
    CMemoryBlock() = default;
    ~CMemoryBlock();
    CMemoryBlock(const CMemoryBlock&) = delete;
    CMemoryBlock& operator=(const CMemoryBlock&) = delete;

    // Factory of CreateItem, set by the owner right after construction.
    CMemoryItem* (*m_pfnCreateItem)() = nullptr;

    unsigned long GetItemCnt() const { return m_count; }
    // index == count appends, 0 puts the item in front. False for a null item, one that is
    // already linked into a list, or an index beyond the end.
    bool InsertItem(CMemoryItem* item, unsigned long index);
    // Unlinks and destroys the item; false when it is not in this list.
    bool DeleteItem(CMemoryItem* item);
    // Unlinks the item; the caller owns it afterwards. False when it is not in this list.
    bool RemoveItem(CMemoryItem* item);
    void Clear();
    CMemoryItem* GetItem(unsigned long index) const;
    // A new item from the factory, not yet inserted; null without a factory.
    CMemoryItem* CreateItem();

private:
    friend class CMemoryItem;

    // Walks the list comparing addresses only, so it is safe on a pointer to a destroyed item.
    bool Contains(const CMemoryItem* item) const;
    // Takes a linked item out of this list without destroying it.
    void Unlink(CMemoryItem* item);

    CMemoryItem* m_pFirst = nullptr;
    CMemoryItem* m_pLast = nullptr;
    unsigned long m_count = 0;
};

// A byte FIFO. Each call is atomic with respect to the others: one thread pushes while another
// reads and pops, with no lock of their own.
class PLATFORM_EXPORT DynamicQueue {
public:
    DynamicQueue() = default;
    DynamicQueue(const DynamicQueue&) = delete;
    DynamicQueue& operator=(const DynamicQueue&) = delete;

    bool Push(const void* data, size_t length);
    // Removes length bytes from the front, copying them to buffer unless it is null; false,
    // removing nothing, when fewer bytes are queued.
    bool Pop(void* buffer, size_t length);
    // Copies without removing; false when fewer than offset + length bytes are queued.
    bool GetAt(void* buffer, size_t offset, size_t length) const;
    size_t GetLength() const;
    void Delete();

private:
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_bytes;
    size_t m_head = 0;  // bytes before m_head have been popped
};

// A growable byte buffer. Values are added and read in their binary form: little-endian, no
// padding, no tag. The destructor does not free the content: owners call Delete() first, and a
// descriptor attached to another block's bytes is simply dropped.
class PLATFORM_EXPORT MemBlockDesc {
public:
    unsigned char* m_pData = nullptr;
    size_t m_nLength = 0;

    MemBlockDesc() = default;
    ~MemBlockDesc() = default;
    MemBlockDesc(const MemBlockDesc&) = delete;
    MemBlockDesc& operator=(const MemBlockDesc&) = delete;

    // Every operation that changes the content returns false on a null argument, an allocation
    // failure or a length that would overflow size_t, and then leaves the content unchanged.

    // Replaces the content by length bytes, zeroed when zero is true (length 0: empty block).
    bool Create(size_t length, bool zero);
    // Replaces the content by a copy of the bytes (which may lie inside this block). flags is
    // ignored.
    bool Set(const void* data, size_t length, int flags);
    // Points the descriptor at bytes it does not own (no copy), releasing what it held before as
    // Delete() does. Create, Set, Add and AddPart on an attached block replace or copy the
    // foreign bytes first; they never reallocate or free them.
    void Attach(unsigned char* data, size_t length);

    bool Add(uint8_t value);
    bool Add(uint16_t value);
    bool Add(uint32_t value);
    bool Add(int64_t value);
    bool Add(double value);
    // The string and its NUL.
    bool Add(const char* text);
    // The bytes of another block (or of this one).
    bool AddPart(const MemBlockDesc* block);

    // Each reads the value at offset and advances offset by its size; def, with offset unchanged,
    // when the block is too short.
    uint8_t Read(size_t& offset, uint8_t def) const;
    uint16_t Read(size_t& offset, uint16_t def) const;
    uint32_t Read(size_t& offset, uint32_t def) const;
    int64_t Read(size_t& offset, int64_t def) const;
    double Read(size_t& offset, double def) const;
    // Copies length bytes from offset, advances offset and returns buffer; null (offset
    // unchanged) when too short or buffer is null.
    void* Read(size_t& offset, void* buffer, size_t length) const;
    // Copies length bytes from a fixed offset; false when too short.
    bool Read(void* buffer, size_t offset, size_t length) const;

    // Frees owned content (forgets attached content) and leaves the block empty.
    void Delete();

private:
    bool Reserve(size_t length);
    bool Append(const void* data, size_t length);

    size_t m_nCapacity = 0;
    bool m_bOwned = true;
};
