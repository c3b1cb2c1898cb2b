// List items, item lists, the byte FIFO and the growable byte buffer (the "poolkeeper" services).
#include "platform/memory.h"

#include "platform/liveset.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------
// Registry of live items
// ---------------------------------------------------------------------------------------------

namespace {

// The addresses of every CMemoryItem alive in the process. Deliberately never destroyed: items
// in static storage of other modules may be constructed before and destroyed after this file's
// statics, so the set has to outlive them all.
platform::LiveSet& LiveItems()
{
    // Built on the first call, so an item constructed during the static initialisation of another
    // module finds the set ready.
    static platform::LiveSet* items = new platform::LiveSet;
    return *items;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CMemoryItem
// ---------------------------------------------------------------------------------------------

CMemoryItem::CMemoryItem()
{
    LiveItems().Add(this);
}

CMemoryItem::CMemoryItem(const CMemoryItem& /*other*/)
{
    // A copy is a new item: unlinked, in no list.
    LiveItems().Add(this);
}

CMemoryItem& CMemoryItem::operator=(const CMemoryItem& /*other*/)
{
    // The links belong to the list this item is in; nothing of them is copied.
    return *this;
}

CMemoryItem::~CMemoryItem()
{
    // An item destroyed while still in a list takes itself out, so its neighbours, the list's ends
    // and its count stay right. DeleteItem and Clear unlink beforehand, which leaves m_pOwner null
    // here.
    if (m_pOwner)
        m_pOwner->Unlink(this);
    LiveItems().Remove(this);
}

CMemoryItem* CMemoryItem::GetNextItem() const
{
    return m_pNext;
}

CMemoryItem* CMemoryItem::GetPrevItem() const
{
    return m_pPrev;
}

// Sets the bare link and touches neither the neighbour nor the owner. An unlisted item given a
// non-null link this way is refused by InsertItem.
void CMemoryItem::SetNextItem(CMemoryItem* item)
{
    m_pNext = item;
}

void CMemoryItem::SetPrevItem(CMemoryItem* item)
{
    m_pPrev = item;
}

bool CMemoryItem::CreateDump(MemBlockDesc* block)
{
    // The base item has no state of its own: nothing to write.
    return block != nullptr;
}

bool CMemoryItem::ReadDump(MemBlockDesc* block)
{
    return block != nullptr;
}

void CMemoryItem::Unlock()
{
}

bool CMemoryItem::IsValid() const
{
    // Only the address is used; the object itself may be gone.
    return LiveItems().Contains(static_cast<const void*>(this));
}

// Ends the item's life for IsValid and IsLiveItem before its destructor runs, and InsertItem
// refuses it from then on. The destructor's own Remove then finds nothing to erase, which is
// harmless.
void CMemoryItem::RetireItem()
{
    LiveItems().Remove(this);
}

bool CMemoryItem::IsLiveItem(const void* item)
{
    return item && LiveItems().Contains(item);
}

// ---------------------------------------------------------------------------------------------
// CMemoryBlock
// ---------------------------------------------------------------------------------------------

CMemoryBlock::~CMemoryBlock()
{
    Clear();
}

// Compares addresses along the list and never reads through item, so DeleteItem and RemoveItem can
// be handed a stale pointer. The cost grows with the length of the list.
bool CMemoryBlock::Contains(const CMemoryItem* item) const
{
    if (!item)
        return false;
    for (const CMemoryItem* p = m_pFirst; p; p = p->m_pNext) {
        if (p == item)
            return true;
    }
    return false;
}

// The item must be in this list; that is not checked here, so callers establish it through
// Contains, m_pOwner or m_pFirst. Taking B out of A, B, C joins A and C; taking A out makes B the
// first. The item is not freed, and its cleared fields let it be inserted again.
void CMemoryBlock::Unlink(CMemoryItem* item)
{
    if (item->m_pPrev)
        item->m_pPrev->m_pNext = item->m_pNext;
    else
        m_pFirst = item->m_pNext;
    if (item->m_pNext)
        item->m_pNext->m_pPrev = item->m_pPrev;
    else
        m_pLast = item->m_pPrev;
    item->m_pNext = nullptr;
    item->m_pPrev = nullptr;
    item->m_pOwner = nullptr;
    --m_count;
}

// Places the item before the one now at index; index equal to m_count appends, and anything larger
// is refused. On success the block owns the item and deletes it in Clear or DeleteItem.
bool CMemoryBlock::InsertItem(CMemoryItem* item, unsigned long index)
{
    // The live test has to come before the links are read below, because a dead item must not be
    // dereferenced.
    if (!item || index > m_count || !CMemoryItem::IsLiveItem(item))
        return false;
    if (item->m_pOwner || item->m_pNext || item->m_pPrev || item == m_pFirst)
        return false;  // already linked somewhere

    // The item that will follow the new one (null when appending).
    CMemoryItem* next = nullptr;
    if (index < m_count) {
        next = m_pFirst;
        for (unsigned long i = 0; i < index; ++i)
            next = next->m_pNext;
    }
    // With A, B in the list, index 1 gives next B and prev A; index 2 gives next null and prev B.
    // In an empty list both are null, and the item becomes first and last.
    CMemoryItem* prev = next ? next->m_pPrev : m_pLast;

    item->m_pPrev = prev;
    item->m_pNext = next;
    item->m_pOwner = this;
    if (prev)
        prev->m_pNext = item;
    else
        m_pFirst = item;
    if (next)
        next->m_pPrev = item;
    else
        m_pLast = item;
    ++m_count;
    return true;
}

bool CMemoryBlock::DeleteItem(CMemoryItem* item)
{
    if (!Contains(item))
        return false;
    Unlink(item);
    delete item;
    return true;
}

// Unlike DeleteItem, leaves the item alive: ownership passes to the caller, who may delete it or
// insert it into another list.
bool CMemoryBlock::RemoveItem(CMemoryItem* item)
{
    if (!Contains(item))
        return false;
    Unlink(item);
    return true;
}

void CMemoryBlock::Clear()
{
    // Unlink before destroying, so that the list is consistent whatever the destructor does.
    while (m_pFirst) {
        CMemoryItem* item = m_pFirst;
        Unlink(item);
        delete item;
    }
}

// Walks from the nearer end. With five items, index 1 is one step from the first and index 3 one
// step back from the last. An empty list returns null for every index.
CMemoryItem* CMemoryBlock::GetItem(unsigned long index) const
{
    if (index >= m_count)
        return nullptr;
    if (index < m_count / 2) {
        CMemoryItem* p = m_pFirst;
        for (unsigned long i = 0; i < index; ++i)
            p = p->m_pNext;
        return p;
    }
    CMemoryItem* p = m_pLast;
    for (unsigned long i = m_count - 1; i > index; --i)
        p = p->m_pPrev;
    return p;
}

// The new item is not linked into this block; that takes a separate InsertItem.
CMemoryItem* CMemoryBlock::CreateItem()
{
    return m_pfnCreateItem ? m_pfnCreateItem() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// DynamicQueue
// ---------------------------------------------------------------------------------------------

namespace {
// The popped prefix is only moved out once it is this large and at least half of the storage,
// which keeps every operation O(1) amortised.
constexpr size_t kCompactThreshold = 4096;
}  // namespace

// Takes all the bytes or none. A zero length succeeds even with null data.
bool DynamicQueue::Push(const void* data, size_t length)
{
    if (length == 0)
        return true;
    if (!data)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_head counts bytes already popped but still stored at the front, so the queued bytes are
    // the rest. The limit is tested by subtraction because a sum with length could wrap.
    const size_t queued = m_bytes.size() - m_head;
    if (length > m_bytes.max_size() - queued)
        return false;
    // Reuse the popped prefix before letting the vector grow.
    if (m_head > 0 && m_bytes.size() + length > m_bytes.capacity()) {
        // With 100 bytes stored, 60 of them popped, and a capacity of 128, pushing 40 would need
        // 140. Dropping the prefix leaves 40 + 40 = 80, which fits without a new allocation.
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    try {
        m_bytes.insert(m_bytes.end(), p, p + length);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// All or nothing: asking for 10 bytes when 8 are queued returns false and takes none. A null
// buffer discards the bytes instead of copying them.
bool DynamicQueue::Pop(void* buffer, size_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t queued = m_bytes.size() - m_head;
    if (length > queued)
        return false;
    if (length == 0)
        return true;
    if (buffer)
        std::memcpy(buffer, m_bytes.data() + m_head, length);
    m_head += length;
    if (m_head == m_bytes.size()) {
        m_bytes.clear();
        m_head = 0;
    } else if (m_head >= kCompactThreshold && m_head >= m_bytes.size() / 2) {
        // With 10000 bytes stored, a head of 4096 stays put and a head of 5000 triggers the move.
        // The bytes moved then number about as many as were popped at most, which pays for the
        // copy.
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
    return true;
}

// Reads without popping; offset counts from the oldest queued byte. Unlike Pop, it refuses a null
// buffer when length is not zero.
bool DynamicQueue::GetAt(void* buffer, size_t offset, size_t length) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t queued = m_bytes.size() - m_head;
    if (offset > queued || length > queued - offset)
        return false;
    if (length == 0)
        return true;
    if (!buffer)
        return false;
    std::memcpy(buffer, m_bytes.data() + m_head + offset, length);
    return true;
}

size_t DynamicQueue::GetLength() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes.size() - m_head;
}

void DynamicQueue::Delete()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bytes.clear();
    m_head = 0;
    // Give back the storage of an exceptionally large burst.
    if (m_bytes.capacity() > 64 * 1024)
        m_bytes.shrink_to_fit();
}

// ---------------------------------------------------------------------------------------------
// MemBlockDesc
// ---------------------------------------------------------------------------------------------

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559,
              "MemBlockDesc stores doubles as IEEE 754 binary64");

namespace {

// No allocation larger than this is attempted (none could succeed; and sanitizer allocators
// abort on such requests instead of failing them).
constexpr size_t kMaxBlockLength = static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max());

// Little-endian encoding by explicit shifts: independent of the host's byte order.
template <typename U>
void encodeLE(unsigned char* out, U value)
{
    // The lowest byte goes first: 0x1234 is stored as 0x34, 0x12.
    for (size_t i = 0; i < sizeof(U); ++i)
        out[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFFu);
}

template <typename U>
U decodeLE(const unsigned char* in)
{
    U value = 0;
    // Each byte is widened to U before the shift; shifting a plain int by up to 56 bits would be
    // undefined for the 64-bit case.
    for (size_t i = 0; i < sizeof(U); ++i)
        value = static_cast<U>(value | (static_cast<U>(in[i]) << (8 * i)));
    return value;
}

}  // namespace

// Raises the capacity, never the length, and leaves the block owning its buffer. Capacities double
// from 16, so a request for 100 goes 16, 32, 64, 128, which keeps repeated small appends cheap.
bool MemBlockDesc::Reserve(size_t length)
{
    // An attached block never takes this exit, so foreign bytes are copied before anything is
    // written.
    if (m_bOwned && length <= m_nCapacity && (m_pData || length == 0))
        return true;
    if (length > kMaxBlockLength)
        return false;

    size_t capacity = m_bOwned ? m_nCapacity : 0;
    if (capacity < 16)
        capacity = 16;
    while (capacity < length) {
        // Another doubling could pass the limit, so the exact length is used.
        if (capacity > kMaxBlockLength / 2) {
            capacity = length;
            break;
        }
        capacity *= 2;
    }

    unsigned char* data = nullptr;
    if (m_bOwned) {
        data = static_cast<unsigned char*>(std::realloc(m_pData, capacity));
        if (!data)
            return false;  // the old buffer is untouched
    } else {
        // Attached to foreign bytes: make an owned copy, never realloc or free them.
        data = static_cast<unsigned char*>(std::malloc(capacity));
        if (!data)
            return false;
        if (m_nLength > 0)
            std::memcpy(data, m_pData, m_nLength);
        m_bOwned = true;
    }
    m_pData = data;
    m_nCapacity = capacity;
    return true;
}

// Every Add overload and AddPart ends here. On failure the content and length are unchanged.
bool MemBlockDesc::Append(const void* data, size_t length)
{
    if (length == 0)
        return true;
    if (!data)
        return false;
    // The min keeps the subtraction from wrapping, since Attach accepts a length without checking
    // it against the limit.
    if (length > kMaxBlockLength - std::min(m_nLength, kMaxBlockLength))
        return false;

    // The bytes may come from this very block (AddPart(this)); growing may move them.
    const auto* src = static_cast<const unsigned char*>(data);
    // Compared as integers because ordering pointers into unrelated buffers is unspecified. The
    // offset is kept since a realloc may free the old address: a block holding "ab" that appends
    // itself finds its source again and becomes "abab".
    const uintptr_t s = reinterpret_cast<uintptr_t>(src);
    const uintptr_t b = reinterpret_cast<uintptr_t>(m_pData);
    const bool inside = m_pData && s >= b && s < b + m_nLength;
    const size_t srcOffset = inside ? static_cast<size_t>(s - b) : 0;

    if (!Reserve(m_nLength + length))
        return false;
    if (inside)
        src = m_pData + srcOffset;
    std::memmove(m_pData + m_nLength, src, length);
    m_nLength += length;
    return true;
}

// Allocates before dropping the old content, so a failure leaves the block as it was. Without zero
// the new bytes are uninitialised; length 0 gives an empty block with a null pointer.
bool MemBlockDesc::Create(size_t length, bool zero)
{
    if (length > kMaxBlockLength)
        return false;
    unsigned char* data = nullptr;
    if (length > 0) {
        data = static_cast<unsigned char*>(zero ? std::calloc(length, 1) : std::malloc(length));
        if (!data)
            return false;
    }
    Delete();
    m_pData = data;
    m_nLength = length;
    m_nCapacity = length;
    m_bOwned = true;
    return true;
}

// Replaces the content with an owned copy of exactly length bytes. Length 0 empties the block, and
// data may then be null.
bool MemBlockDesc::Set(const void* data, size_t length, int /*flags*/)
{
    if ((length > 0 && !data) || length > kMaxBlockLength)
        return false;
    unsigned char* copy = nullptr;
    if (length > 0) {
        copy = static_cast<unsigned char*>(std::malloc(length));
        if (!copy)
            return false;
        // Copied before the old content goes: data may point into this block.
        std::memcpy(copy, data, length);
    }
    Delete();
    m_pData = copy;
    m_nLength = length;
    m_nCapacity = length;
    m_bOwned = true;
    return true;
}

// Borrows the bytes without copying, so the caller must keep them alive while the block refers to
// them. The first non-empty append switches to an owned copy. data must not point into this
// block's own buffer, which Delete frees first.
void MemBlockDesc::Attach(unsigned char* data, size_t length)
{
    Delete();
    m_pData = data;
    m_nLength = data ? length : 0;
    m_nCapacity = 0;
    m_bOwned = false;
}

bool MemBlockDesc::Add(uint8_t value)
{
    return Append(&value, 1);
}

bool MemBlockDesc::Add(uint16_t value)
{
    unsigned char bytes[2];
    encodeLE<uint16_t>(bytes, value);
    return Append(bytes, sizeof bytes);
}

bool MemBlockDesc::Add(uint32_t value)
{
    unsigned char bytes[4];
    encodeLE<uint32_t>(bytes, value);
    return Append(bytes, sizeof bytes);
}

// The cast keeps the two's complement bits: -1 is stored as eight 0xFF bytes.
bool MemBlockDesc::Add(int64_t value)
{
    unsigned char bytes[8];
    encodeLE<uint64_t>(bytes, static_cast<uint64_t>(value));
    return Append(bytes, sizeof bytes);
}

bool MemBlockDesc::Add(double value)
{
    uint64_t bits = 0;
    // memcpy takes the bit pattern without breaking the aliasing rules. 1.0 is 0x3FF0000000000000,
    // stored as six zero bytes, then 0xF0 and 0x3F.
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char bytes[8];
    encodeLE<uint64_t>(bytes, bits);
    return Append(bytes, sizeof bytes);
}

// Stores the terminating zero too, so "ab" takes three bytes and an empty text takes one.
bool MemBlockDesc::Add(const char* text)
{
    if (!text)
        return false;
    return Append(text, std::strlen(text) + 1);
}

// Writes the bare bytes with no length in front, so a reader must learn the size some other way.
// An empty block succeeds and adds nothing.
bool MemBlockDesc::AddPart(const MemBlockDesc* block)
{
    if (!block)
        return false;
    return Append(block->m_pData, block->m_nLength);
}

namespace {
// Written so that no sum can wrap: with total 10, offset 8 and length 4, the test is 4 <= 2 and
// fails.
inline bool fits(size_t total, size_t offset, size_t length)
{
    return offset <= total && length <= total - offset;
}
}  // namespace

// As in the typed reads below, offset moves only on success. A caller can therefore tell a stored
// value equal to def from a failed read by whether offset changed.
uint8_t MemBlockDesc::Read(size_t& offset, uint8_t def) const
{
    if (!m_pData || !fits(m_nLength, offset, 1))
        return def;
    return m_pData[offset++];
}

uint16_t MemBlockDesc::Read(size_t& offset, uint16_t def) const
{
    if (!m_pData || !fits(m_nLength, offset, 2))
        return def;
    const uint16_t v = decodeLE<uint16_t>(m_pData + offset);
    offset += 2;
    return v;
}

uint32_t MemBlockDesc::Read(size_t& offset, uint32_t def) const
{
    // Needs all four bytes: in a 6-byte block, offset 4 returns def although two bytes remain.
    if (!m_pData || !fits(m_nLength, offset, 4))
        return def;
    const uint32_t v = decodeLE<uint32_t>(m_pData + offset);
    offset += 4;
    return v;
}

int64_t MemBlockDesc::Read(size_t& offset, int64_t def) const
{
    if (!m_pData || !fits(m_nLength, offset, 8))
        return def;
    const uint64_t v = decodeLE<uint64_t>(m_pData + offset);
    offset += 8;
    // Reinterpret the two's complement bits without an implementation-defined conversion.
    int64_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
}

double MemBlockDesc::Read(size_t& offset, double def) const
{
    if (!m_pData || !fits(m_nLength, offset, 8))
        return def;
    const uint64_t bits = decodeLE<uint64_t>(m_pData + offset);
    offset += 8;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Returns buffer on success and advances offset by length, or returns null and leaves offset
// alone. A null buffer fails even for length 0.
void* MemBlockDesc::Read(size_t& offset, void* buffer, size_t length) const
{
    if (!buffer || !fits(m_nLength, offset, length))
        return nullptr;
    if (length > 0) {
        if (!m_pData)
            return nullptr;
        std::memcpy(buffer, m_pData + offset, length);
    }
    offset += length;
    return buffer;
}

// Takes offset by value, so the caller's position does not move. Length 0 succeeds without a
// buffer as long as offset lies within the block or at its end.
bool MemBlockDesc::Read(void* buffer, size_t offset, size_t length) const
{
    if (!fits(m_nLength, offset, length))
        return false;
    if (length == 0)
        return true;
    if (!buffer || !m_pData)
        return false;
    std::memcpy(buffer, m_pData + offset, length);
    return true;
}

void MemBlockDesc::Delete()
{
    if (m_bOwned)
        std::free(m_pData);
    m_pData = nullptr;
    m_nLength = 0;
    m_nCapacity = 0;
    // An empty block counts as owned, so the next Reserve goes through realloc, which allocates
    // afresh for a null pointer. Calling Delete again is harmless.
    m_bOwned = true;
}
