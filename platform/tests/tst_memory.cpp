// Tests of the list items, item lists, byte FIFO and byte buffer.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

// A small item that counts its destructions.
struct CountingItem : CMemoryItem {
    // One counter for all tests. A test that checks it sets it to 0 first, since items destroyed
    // by earlier tests have counted too.
    static int destroyed;
    int value;
    explicit CountingItem(int v = 0) : value(v) {}
    // The defaulted copies pass the base part to CMemoryItem's own copy operations, so
    // CopyIsANewUnlinkedItem sees what those do with the links.
    CountingItem(const CountingItem&) = default;
    CountingItem& operator=(const CountingItem&) = default;
    // Overrides the base's destructor, so an item that a list deletes through a CMemoryItem
    // pointer is counted as well.
    ~CountingItem() override { ++destroyed; }
};
int CountingItem::destroyed = 0;

// Has the signature that m_pfnCreateItem takes. The value 42 lets the test recognise an item made
// here; whoever receives it owns it until a list takes it.
CMemoryItem* createCountingItem()
{
    return new CountingItem(42);
}

// The cast is unchecked, so call this only on lists whose items are all CountingItem.
std::vector<int> values(const CMemoryBlock& list)
{
    std::vector<int> out;
    for (unsigned long i = 0; i < list.GetItemCnt(); ++i)
        out.push_back(static_cast<CountingItem*>(list.GetItem(i))->value);
    return out;
}

// Walks the links both ways and checks they agree with GetItem and the count.
void expectConsistent(const CMemoryBlock& list)
{
    // For a list [1 3] this checks that 1 has no predecessor, that 1 and 3 point at each other,
    // that 3 has no successor and that GetItem(2) is null. An ASSERT here ends only this helper,
    // not the test that called it.
    const unsigned long n = list.GetItemCnt();
    CMemoryItem* prev = nullptr;
    for (unsigned long i = 0; i < n; ++i) {
        CMemoryItem* item = list.GetItem(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetPrevItem(), prev);
        if (prev) {
            EXPECT_EQ(prev->GetNextItem(), item);
        }
        prev = item;
    }
    // prev is still null for an empty list, which has no last item to check.
    if (prev) {
        EXPECT_EQ(prev->GetNextItem(), nullptr);
    }
    EXPECT_EQ(list.GetItem(n), nullptr);
}

// Copies the bytes out, so the result can be compared whole and does not depend on the block's
// memory later.
std::vector<unsigned char> bytes(const MemBlockDesc& block)
{
    return std::vector<unsigned char>(block.m_pData, block.m_pData + block.m_nLength);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CMemoryItem
// ---------------------------------------------------------------------------------------------

// A member call on a possibly destroyed object, as hosts make it. The sanitizer's vptr check
// would read the object at the call site; IsValid itself never does (AddressSanitizer watches
// that). The address goes through an integer so that the compiler's use-after-free warning does
// not flag the deliberate call.
__attribute__((no_sanitize("vptr"), noinline)) bool memberIsValid(const CMemoryItem* item)
{
    // Volatile makes the compiler store and reload the address, so it cannot trace the value back
    // to the deleted object.
    volatile uintptr_t address = reinterpret_cast<uintptr_t>(item);
    return reinterpret_cast<const CMemoryItem*>(address)->IsValid();
}

TEST(MemoryItem, ValidWhileAliveAndNotAfterwards)
{
    auto* item = new CountingItem(1);
    CountingItem onStack(2);
    EXPECT_TRUE(memberIsValid(item));
    EXPECT_TRUE(CMemoryItem::IsLiveItem(item));
    EXPECT_TRUE(onStack.IsValid());
    // Only the address is kept. Both ways of asking must answer false for it once the item is
    // gone.
    const CMemoryItem* dangling = item;
    delete item;
    EXPECT_FALSE(memberIsValid(dangling));
    EXPECT_FALSE(CMemoryItem::IsLiveItem(dangling));
    EXPECT_FALSE(CMemoryItem::IsLiveItem(nullptr));
    // No item starts one past onStack, so lying next to a live item must not count as being one.
    EXPECT_FALSE(CMemoryItem::IsLiveItem(&onStack + 1));
}

TEST(MemoryItem, CopyIsANewUnlinkedItem)
{
    CountingItem::destroyed = 0;
    CMemoryBlock list;
    auto* a = new CountingItem(1);
    auto* b = new CountingItem(2);
    ASSERT_TRUE(list.InsertItem(a, 0));
    ASSERT_TRUE(list.InsertItem(b, 1));

    {
        // a has a successor at this point. The copy must take over its value but start with both
        // links null, or the list would seem to hold it.
        CountingItem copy(*a);
        EXPECT_TRUE(copy.IsValid());
        EXPECT_EQ(copy.value, 1);
        EXPECT_EQ(copy.GetNextItem(), nullptr);
        EXPECT_EQ(copy.GetPrevItem(), nullptr);

        // Assignment copies the value but none of the links.
        CountingItem other(7);
        other = *a;
        EXPECT_EQ(other.value, 1);
        EXPECT_EQ(other.GetNextItem(), nullptr);
        *b = other;
        // b was assigned to while it was in the list. Its own links must survive that, or the
        // chain from a would break.
        EXPECT_EQ(b->GetPrevItem(), a);
        EXPECT_EQ(a->GetNextItem(), b);

        // A copy is in no list: this list refuses to remove it, and it can be inserted.
        EXPECT_FALSE(list.RemoveItem(&copy));
    }
    // The two are copy and other, which ended with the inner block; a and b still belong to the
    // list.
    EXPECT_EQ(CountingItem::destroyed, 2);
    EXPECT_EQ(list.GetItemCnt(), 2u);
    expectConsistent(list);
}

TEST(MemoryItem, BaseDumpAndUnlock)
{
    CountingItem item;
    MemBlockDesc block;
    // CountingItem overrides neither dump method, so this is the base behaviour: success with an
    // empty dump, and failure only for a null descriptor.
    EXPECT_TRUE(item.CreateDump(&block));
    EXPECT_EQ(block.m_nLength, 0u);
    EXPECT_TRUE(item.ReadDump(&block));
    EXPECT_FALSE(item.CreateDump(nullptr));
    item.Unlock();
}

// ---------------------------------------------------------------------------------------------
// CMemoryBlock
// ---------------------------------------------------------------------------------------------

TEST(MemoryBlock, InsertOrder)
{
    CMemoryBlock list;
    EXPECT_EQ(list.GetItemCnt(), 0u);
    EXPECT_EQ(list.GetItem(0), nullptr);

    EXPECT_TRUE(list.InsertItem(new CountingItem(2), 0));   // [2]
    EXPECT_TRUE(list.InsertItem(new CountingItem(4), 1));   // [2 4]   append
    EXPECT_TRUE(list.InsertItem(new CountingItem(1), 0));   // [1 2 4] front
    EXPECT_TRUE(list.InsertItem(new CountingItem(3), 2));   // [1 2 3 4] middle
    // An index equal to the count is the append position; anything greater is refused, as
    // InsertRefusals checks.
    EXPECT_TRUE(list.InsertItem(new CountingItem(5), list.GetItemCnt()));
    EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(list.GetItemCnt(), 5u);
    expectConsistent(list);
    EXPECT_EQ(list.GetItem(5), nullptr);
    EXPECT_EQ(list.GetItem(1000), nullptr);
}

TEST(MemoryBlock, InsertRefusals)
{
    CountingItem::destroyed = 0;
    CMemoryBlock list;
    CMemoryBlock other;
    auto* a = new CountingItem(1);

    EXPECT_FALSE(list.InsertItem(nullptr, 0));
    // A refused insert leaves the item unlinked and with the caller, which is why the same item
    // goes in on the next line.
    EXPECT_FALSE(list.InsertItem(a, 1));  // index beyond the end of an empty list
    ASSERT_TRUE(list.InsertItem(a, 0));
    EXPECT_FALSE(list.InsertItem(a, 0));  // already in this list (as its only item)
    EXPECT_FALSE(list.InsertItem(a, 1));
    // An item can be in one list at a time, because its links are stored in the item itself.
    EXPECT_FALSE(other.InsertItem(a, 0));  // already in another list

    auto* b = new CountingItem(2);
    EXPECT_FALSE(list.InsertItem(b, 2));
    ASSERT_TRUE(list.InsertItem(b, 1));
    EXPECT_FALSE(other.InsertItem(b, 0));

    // An item linked by hand to a neighbour counts as linked.
    CountingItem loose(3);
    CountingItem neighbour(4);
    loose.SetNextItem(&neighbour);
    EXPECT_FALSE(other.InsertItem(&loose, 0));
    // neighbour is declared later and so destroyed first. Clearing the link keeps loose from
    // pointing at a dead object when its own destructor runs.
    loose.SetNextItem(nullptr);

    EXPECT_EQ(list.GetItemCnt(), 2u);
    EXPECT_EQ(other.GetItemCnt(), 0u);
    // No refusal destroyed an item: a and b are in the list, while loose and neighbour still live
    // on the stack.
    EXPECT_EQ(CountingItem::destroyed, 0);
    expectConsistent(list);
}

TEST(MemoryBlock, RemoveAndDelete)
{
    CountingItem::destroyed = 0;
    CMemoryBlock list;
    // These pointers are kept after some items are deleted, so that the later calls can pass both
    // live and stale addresses.
    CountingItem* items[5];
    for (int i = 0; i < 5; ++i) {
        items[i] = new CountingItem(i);
        ASSERT_TRUE(list.InsertItem(items[i], static_cast<unsigned long>(i)));
    }

    // Remove from the middle: the caller owns it afterwards.
    EXPECT_TRUE(list.RemoveItem(items[2]));
    EXPECT_EQ(CountingItem::destroyed, 0);
    EXPECT_TRUE(items[2]->IsValid());
    EXPECT_EQ(items[2]->GetNextItem(), nullptr);
    EXPECT_EQ(items[2]->GetPrevItem(), nullptr);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 3, 4}));
    expectConsistent(list);
    // Once removed the item is in no list, so a second removal and a deletion are both refused and
    // it stays alive.
    EXPECT_FALSE(list.RemoveItem(items[2]));
    EXPECT_FALSE(list.DeleteItem(items[2]));

    // Delete first and last.
    EXPECT_TRUE(list.DeleteItem(items[0]));
    EXPECT_TRUE(list.DeleteItem(items[4]));
    // Items 0 and 4. Item 2 was only removed, so it does not count.
    EXPECT_EQ(CountingItem::destroyed, 2);
    EXPECT_EQ(values(list), (std::vector<int>{1, 3}));
    expectConsistent(list);

    // Not in this list, or destroyed meanwhile: refused without touching the pointer.
    CMemoryBlock other;
    EXPECT_FALSE(other.DeleteItem(items[1]));
    EXPECT_FALSE(other.RemoveItem(items[1]));
    EXPECT_FALSE(list.DeleteItem(items[0]));
    EXPECT_FALSE(list.RemoveItem(nullptr));
    EXPECT_FALSE(list.DeleteItem(nullptr));

    // A removed item can go into another list.
    EXPECT_TRUE(other.InsertItem(items[2], 0));
    EXPECT_EQ(other.GetItemCnt(), 1u);

    list.Clear();
    // The two deleted before plus items 1 and 3. Item 2 now belongs to other and outlives this
    // Clear.
    EXPECT_EQ(CountingItem::destroyed, 4);
    EXPECT_EQ(list.GetItemCnt(), 0u);
    EXPECT_EQ(list.GetItem(0), nullptr);
    EXPECT_FALSE(CMemoryItem::IsLiveItem(items[1]));

    // A cleared list works again.
    EXPECT_TRUE(list.InsertItem(new CountingItem(9), 0));
    EXPECT_EQ(values(list), (std::vector<int>{9}));
}

TEST(MemoryBlock, DestructorDestroysItems)
{
    CountingItem::destroyed = 0;
    CMemoryItem* first = nullptr;
    {
        CMemoryBlock list;
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(list.InsertItem(new CountingItem(i), 0));
        // Each item went in at the front, so this is the last one made, with the value 9. Its
        // address is kept to ask about it after the list has gone.
        first = list.GetItem(0);
        EXPECT_TRUE(first->IsValid());
    }
    EXPECT_EQ(CountingItem::destroyed, 10);
    EXPECT_FALSE(memberIsValid(first));
}

TEST(MemoryBlock, ItemDestroyedWhileLinkedUnlinksItself)
{
    CountingItem::destroyed = 0;
    CMemoryBlock list;
    auto* a = new CountingItem(1);
    auto* b = new CountingItem(2);
    auto* c = new CountingItem(3);
    list.InsertItem(a, 0);
    list.InsertItem(b, 1);
    list.InsertItem(c, 2);
    // Deleted directly, not through the list. The item's destructor has to join a to c and lower
    // the list's count, or the list would keep a dangling pointer.
    delete b;
    EXPECT_EQ(list.GetItemCnt(), 2u);
    EXPECT_EQ(values(list), (std::vector<int>{1, 3}));
    expectConsistent(list);
}

TEST(MemoryBlock, CreateItemUsesTheFactory)
{
    CountingItem::destroyed = 0;
    CMemoryBlock list;
    // Without a factory there is nothing to make an item with, so the answer is null.
    EXPECT_EQ(list.CreateItem(), nullptr);
    list.m_pfnCreateItem = &createCountingItem;
    CMemoryItem* item = list.CreateItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(static_cast<CountingItem*>(item)->value, 42);
    // CreateItem only makes the item. Until InsertItem succeeds the caller owns it.
    EXPECT_EQ(list.GetItemCnt(), 0u);  // not inserted
    EXPECT_TRUE(list.InsertItem(item, 0));
    EXPECT_EQ(list.GetItemCnt(), 1u);
}

TEST(MemoryBlock, GetItemFromBothEnds)
{
    // Each value equals its index, so a wrong step shows at once. With 101 items there is an exact
    // middle, index 50, and the loop asks for positions on both sides of it.
    CMemoryBlock list;
    for (int i = 0; i < 101; ++i)
        ASSERT_TRUE(list.InsertItem(new CountingItem(i), static_cast<unsigned long>(i)));
    for (unsigned long i = 0; i < 101; ++i)
        EXPECT_EQ(static_cast<CountingItem*>(list.GetItem(i))->value, static_cast<int>(i));
    expectConsistent(list);
}

// ---------------------------------------------------------------------------------------------
// DynamicQueue
// ---------------------------------------------------------------------------------------------

TEST(DynamicQueue, PushPopGetAt)
{
    DynamicQueue q;
    EXPECT_EQ(q.GetLength(), 0u);
    EXPECT_TRUE(q.Push("abcdef", 6));
    EXPECT_TRUE(q.Push("gh", 2));
    EXPECT_EQ(q.GetLength(), 8u);

    char buf[16] = {};
    // GetAt takes an offset and a length and removes nothing. The read of all 8 bytes below
    // crosses the border between the two pushes, which must not show.
    EXPECT_TRUE(q.GetAt(buf, 2, 3));
    EXPECT_EQ(std::string(buf, 3), "cde");
    EXPECT_TRUE(q.GetAt(buf, 0, 8));
    EXPECT_EQ(std::string(buf, 8), "abcdefgh");
    // 5 + 4 is 9, one byte more than the queue holds. The next call fails although it asks for no
    // bytes, because its offset lies beyond the end.
    EXPECT_FALSE(q.GetAt(buf, 5, 4));
    EXPECT_FALSE(q.GetAt(buf, 9, 0));
    // The largest size_t plus 2 wraps round to 1, so a range check that simply added offset and
    // length would let this through. The next line tries the same with the length.
    EXPECT_FALSE(q.GetAt(buf, std::numeric_limits<size_t>::max(), 2));
    EXPECT_FALSE(q.GetAt(buf, 2, std::numeric_limits<size_t>::max()));
    EXPECT_EQ(q.GetLength(), 8u);

    // buf still starts with "abc" from the last GetAt, so without clearing it the check after Pop
    // would pass even if nothing was copied.
    std::memset(buf, 0, sizeof buf);
    EXPECT_TRUE(q.Pop(buf, 3));
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(q.GetLength(), 5u);

    // Too few bytes: false, nothing removed.
    EXPECT_FALSE(q.Pop(buf, 6));
    EXPECT_EQ(q.GetLength(), 5u);

    // A null buffer discards.
    EXPECT_TRUE(q.Pop(nullptr, 2));
    EXPECT_EQ(q.GetLength(), 3u);
    EXPECT_TRUE(q.GetAt(buf, 0, 3));
    EXPECT_EQ(std::string(buf, 3), "fgh");

    // Zero bytes always fit, even from a null source; a null source with a length is refused. None
    // of these changes the length.
    EXPECT_TRUE(q.Pop(buf, 0));
    EXPECT_TRUE(q.Push(nullptr, 0));
    EXPECT_FALSE(q.Push(nullptr, 1));
    EXPECT_EQ(q.GetLength(), 3u);

    // Empties the queue but leaves it usable, as the push and pop after it show.
    q.Delete();
    EXPECT_EQ(q.GetLength(), 0u);
    EXPECT_FALSE(q.Pop(buf, 1));
    EXPECT_TRUE(q.Push("x", 1));
    EXPECT_TRUE(q.Pop(buf, 1));
    EXPECT_EQ(buf[0], 'x');
}

TEST(DynamicQueue, LongRunKeepsOrder)
{
    // Exercises the compaction of the popped prefix.
    DynamicQueue q;
    std::mt19937 rng(7);
    // Running positions in an endless byte sequence whose value is the position modulo 256. Any
    // byte lost, doubled or moved makes the popped values disagree with popped.
    uint32_t pushed = 0, popped = 0;
    std::vector<uint8_t> chunk;
    for (int round = 0; round < 20000; ++round) {
        const size_t n = rng() % 300;
        chunk.resize(n);
        for (auto& b : chunk)
            b = static_cast<uint8_t>(pushed++ & 0xFF);
        ASSERT_TRUE(q.Push(chunk.data(), n));
        // Pops ask for up to 319 bytes against pushes of up to 299, so the queue keeps running
        // nearly empty and filling again. The minimum keeps Pop from asking for more than is
        // there.
        const size_t m = std::min<size_t>(q.GetLength(), rng() % 320);
        chunk.resize(m);
        ASSERT_TRUE(q.Pop(chunk.data(), m));
        for (auto b : chunk)
            ASSERT_EQ(b, static_cast<uint8_t>(popped++ & 0xFF));
    }
    // Catches what the values cannot: a loss of exactly 256 bytes would leave the sequence looking
    // right but the length short.
    EXPECT_EQ(q.GetLength(), pushed - popped);
}

TEST(DynamicQueue, TwoThreadsKeepTheSequence)
{
    constexpr size_t kTotal = 2 * 1000 * 1000;
    // Random bytes, not a counting pattern, so a lost or repeated stretch shows whatever its
    // length.
    std::vector<uint8_t> source(kTotal);
    std::mt19937 rng(12345);
    for (auto& b : source)
        b = static_cast<uint8_t>(rng());

    DynamicQueue q;
    // The producer has a generator of its own, since a std::mt19937 must not be used by two
    // threads at once.
    std::thread producer([&] {
        std::mt19937 r(1);
        size_t pos = 0;
        while (pos < kTotal) {
            // Pushes 1 to 700 bytes, cut to what is left so that pos ends exactly at kTotal.
            const size_t n = std::min<size_t>(kTotal - pos, 1 + r() % 700);
            q.Push(source.data() + pos, n);
            pos += n;
            if (r() % 16 == 0)
                std::this_thread::yield();
        }
    });

    std::vector<uint8_t> result;
    result.reserve(kTotal);
    std::mt19937 r(2);
    // Larger than the biggest want, 1000, so the peek below cannot overrun it.
    std::vector<uint8_t> buf(1024);
    while (result.size() < kTotal) {
        const size_t want = 1 + r() % 1000;
        // Peek first, like the packet parser, then pop.
        if (q.GetAt(buf.data(), 0, want)) {
            // This thread is the only one that pops and the producer only appends, so the bytes
            // just peeked are still at the front. With a second consumer, this pair of calls would
            // need a lock around it.
            ASSERT_TRUE(q.Pop(nullptr, want));
            result.insert(result.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(want));
        } else {
            // The producer may have pushed more meanwhile; take at most a buffer's worth.
            const size_t have = std::min(q.GetLength(), buf.size());
            // Nothing there yet: let the producer run. When fewer bytes than want are there,
            // taking them all also gets the last bytes out, however few they are.
            if (have == 0) {
                std::this_thread::yield();
                continue;
            }
            ASSERT_TRUE(q.Pop(buf.data(), have));
            result.insert(result.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(have));
        }
    }
    producer.join();
    EXPECT_EQ(q.GetLength(), 0u);
    EXPECT_TRUE(result == source);
}

// ---------------------------------------------------------------------------------------------
// MemBlockDesc
// ---------------------------------------------------------------------------------------------

TEST(MemBlockDesc, ExactByteLayout)
{
    MemBlockDesc b;
    // The casts pick the overload and with it the width: 1, 2, 4 and 8 bytes, then a double and a
    // string.
    EXPECT_TRUE(b.Add(static_cast<uint8_t>(0xAB)));
    EXPECT_TRUE(b.Add(static_cast<uint16_t>(0x1234)));
    EXPECT_TRUE(b.Add(static_cast<uint32_t>(0x20200)));
    EXPECT_TRUE(b.Add(static_cast<int64_t>(-2)));
    EXPECT_TRUE(b.Add(1.0));
    EXPECT_TRUE(b.Add("Hi"));
    // Values are stored lowest byte first with no padding, so 0x20200 becomes 00 02 02 00 and the
    // double 1.0 ends in F0 3F. The string keeps its terminating zero. That makes 1 + 2 + 4 + 8 +
    // 8 + 3 = 26 bytes.
    const std::vector<unsigned char> expected = {
        0xAB,
        0x34, 0x12,
        0x00, 0x02, 0x02, 0x00,
        0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,
        'H', 'i', 0x00,
    };
    EXPECT_EQ(bytes(b), expected);
    b.Delete();
    EXPECT_EQ(b.m_pData, nullptr);
    EXPECT_EQ(b.m_nLength, 0u);
}

TEST(MemBlockDesc, TypedRoundTrips)
{
    const uint8_t u8s[] = {0, 1, 0x7F, 0x80, 0xFF};
    const uint16_t u16s[] = {0, 1, 0x1234, 0x8000, 0xFFFF};
    const uint32_t u32s[] = {0, 1, 0x20200, 0x80000000u, 0xFFFFFFFFu};
    const int64_t i64s[] = {0, 1, -1, 12345, std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::max()};
    // Includes values that a detour through text or a narrower type could change: negative zero, a
    // subnormal (1e-310) and the extremes.
    const double ds[] = {0.0, -0.0, 1.0, -2.5, 3.141592653589793, 1e-310,
                         std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::lowest(),
                         std::numeric_limits<double>::infinity()};

    MemBlockDesc b;
    for (auto v : u8s) ASSERT_TRUE(b.Add(v));
    for (auto v : u16s) ASSERT_TRUE(b.Add(v));
    for (auto v : u32s) ASSERT_TRUE(b.Add(v));
    for (auto v : i64s) ASSERT_TRUE(b.Add(v));
    for (auto v : ds) ASSERT_TRUE(b.Add(v));
    ASSERT_TRUE(b.Add(std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(b.Add("HALDOR_VANTOR_ENCLOSURE_HIBERNATION"));
    ASSERT_TRUE(b.Add(""));
    // Five values each of 1, 2 and 4 bytes, six integers and nine doubles of 8, one NaN, a string
    // of 35 characters with its zero, and the lone zero of the empty string: 200 bytes.
    EXPECT_EQ(b.m_nLength, 5u + 10u + 20u + 48u + 72u + 8u + 36u + 1u);

    // Each successful read moves off past its value. The block stores no types, so the reads must
    // follow the order and widths of the adds. The defaults passed here are not among the stored
    // values, so a failed read shows.
    size_t off = 0;
    for (auto v : u8s) EXPECT_EQ(b.Read(off, static_cast<uint8_t>(0x5A)), v);
    for (auto v : u16s) EXPECT_EQ(b.Read(off, static_cast<uint16_t>(0x5A5A)), v);
    for (auto v : u32s) EXPECT_EQ(b.Read(off, static_cast<uint32_t>(0x5A5A)), v);
    for (auto v : i64s) EXPECT_EQ(b.Read(off, static_cast<int64_t>(0x5A5A)), v);
    for (auto v : ds) {
        const double r = b.Read(off, 77.0);
        // Compares the bits, because == would take -0.0 for 0.0.
        EXPECT_EQ(std::memcmp(&r, &v, sizeof r), 0) << v;
    }
    EXPECT_TRUE(std::isnan(b.Read(off, 0.0)));
    char tag[36];
    EXPECT_EQ(b.Read(off, tag, sizeof tag), static_cast<void*>(tag));
    EXPECT_STREQ(tag, "HALDOR_VANTOR_ENCLOSURE_HIBERNATION");
    // This is the empty string's single zero byte. Getting 0 and not the default 9 shows that it
    // was really stored.
    EXPECT_EQ(b.Read(off, static_cast<uint8_t>(9)), 0);
    EXPECT_EQ(off, b.m_nLength);

    // At the end every read gives its default and leaves the offset alone.
    EXPECT_EQ(b.Read(off, static_cast<uint8_t>(9)), 9);
    EXPECT_EQ(off, b.m_nLength);
    b.Delete();
}

TEST(MemBlockDesc, ShortBlockReadsReturnDefaults)
{
    MemBlockDesc b;
    // With the next add the block holds EF BE 01.
    ASSERT_TRUE(b.Add(static_cast<uint16_t>(0xBEEF)));
    ASSERT_TRUE(b.Add(static_cast<uint8_t>(0x01)));  // 3 bytes

    // An odd offset is fine: the bytes BE 01 read as 0x01BE. From offset 2 only one byte is left,
    // so the same read gives its default and off stays put.
    size_t off = 1;
    EXPECT_EQ(b.Read(off, static_cast<uint16_t>(0x1111)), 0x01BE);
    EXPECT_EQ(off, 3u);
    off = 2;
    EXPECT_EQ(b.Read(off, static_cast<uint16_t>(0x1111)), 0x1111);
    EXPECT_EQ(off, 2u);
    off = 0;
    EXPECT_EQ(b.Read(off, static_cast<uint32_t>(7)), 7u);
    EXPECT_EQ(b.Read(off, static_cast<int64_t>(-5)), -5);
    EXPECT_EQ(b.Read(off, 2.5), 2.5);
    EXPECT_EQ(off, 0u);
    off = 4;
    EXPECT_EQ(b.Read(off, static_cast<uint8_t>(3)), 3);
    EXPECT_EQ(off, 4u);
    // Adding the one byte to be read would wrap this offset to 0, inside the block, so the bounds
    // check must not be fooled by overflow.
    off = std::numeric_limits<size_t>::max();
    EXPECT_EQ(b.Read(off, static_cast<uint8_t>(3)), 3);
    EXPECT_EQ(b.Read(off, static_cast<int64_t>(3)), 3);
    EXPECT_EQ(off, std::numeric_limits<size_t>::max());

    unsigned char buf[8] = {};
    off = 1;
    // Three bytes from offset 1 are one too many. This form answers null on failure and the
    // destination on success, and it moves off only on success.
    EXPECT_EQ(b.Read(off, buf, 3), nullptr);
    EXPECT_EQ(off, 1u);
    EXPECT_EQ(b.Read(off, buf, 2), static_cast<void*>(buf));
    EXPECT_EQ(off, 3u);
    EXPECT_EQ(buf[0], 0xBE);
    EXPECT_EQ(buf[1], 0x01);
    off = 1;
    EXPECT_EQ(b.Read(off, buf, std::numeric_limits<size_t>::max()), nullptr);
    EXPECT_EQ(off, 1u);

    // Fixed-offset reads.
    std::memset(buf, 0, sizeof buf);
    EXPECT_TRUE(b.Read(buf, 0, 3));
    EXPECT_EQ(buf[0], 0xEF);
    EXPECT_EQ(buf[2], 0x01);
    EXPECT_FALSE(b.Read(buf, 1, 3));
    // Offset 4 lies beyond the 3 bytes and is refused even for no bytes, while offset 3, the very
    // end, is accepted for none. On the line after those, 2 plus the maximum wraps to 1 and must
    // still fail.
    EXPECT_FALSE(b.Read(buf, 4, 0));
    EXPECT_TRUE(b.Read(buf, 3, 0));
    EXPECT_FALSE(b.Read(buf, 2, std::numeric_limits<size_t>::max()));
    b.Delete();

    // An empty block.
    MemBlockDesc empty;
    // With no bytes at all, even offset 0 gives the default, null or false.
    off = 0;
    EXPECT_EQ(empty.Read(off, static_cast<uint32_t>(0x20200)), 0x20200u);
    EXPECT_EQ(empty.Read(off, buf, 1), nullptr);
    EXPECT_FALSE(empty.Read(buf, 0, 1));
}

TEST(MemBlockDesc, CreateSetAddPartDelete)
{
    MemBlockDesc b;
    // True asks for zeroed bytes. With false the test checks only the length and assumes nothing
    // about the content.
    ASSERT_TRUE(b.Create(5, true));
    EXPECT_EQ(bytes(b), std::vector<unsigned char>(5, 0));
    ASSERT_TRUE(b.Create(3, false));
    EXPECT_EQ(b.m_nLength, 3u);

    ASSERT_TRUE(b.Set("abc", 3, 0));
    EXPECT_EQ(bytes(b), (std::vector<unsigned char>{'a', 'b', 'c'}));
    // A null source with a length is refused before the old content is given up.
    EXPECT_FALSE(b.Set(nullptr, 2, 0));
    EXPECT_EQ(bytes(b), (std::vector<unsigned char>{'a', 'b', 'c'}));
    // The source may lie inside the block.
    ASSERT_TRUE(b.Set(b.m_pData + 1, 2, 0));
    // The two bytes came from the block itself, so they had to be saved before their storage was
    // replaced or overwritten.
    EXPECT_EQ(bytes(b), (std::vector<unsigned char>{'b', 'c'}));

    MemBlockDesc other;
    ASSERT_TRUE(other.Add("xy"));
    ASSERT_TRUE(b.AddPart(&other));
    EXPECT_EQ(bytes(b), (std::vector<unsigned char>{'b', 'c', 'x', 'y', 0}));
    EXPECT_FALSE(b.AddPart(nullptr));
    // The cast selects the string overload; a bare nullptr names no type.
    EXPECT_FALSE(b.Add(static_cast<const char*>(nullptr)));
    // Appending a block to itself doubles it, even when that makes it grow.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(b.AddPart(&b));
    // Six doublings of 5 bytes make 320. The loop below checks that all of it repeats the first
    // five, which fails if the source was read after growing had moved the storage.
    EXPECT_EQ(b.m_nLength, 5u * 64u);
    for (size_t i = 0; i < b.m_nLength; ++i)
        ASSERT_EQ(b.m_pData[i], b.m_pData[i % 5]);

    MemBlockDesc empty;
    ASSERT_TRUE(b.AddPart(&empty));
    EXPECT_EQ(b.m_nLength, 5u * 64u);

    // A huge request fails and leaves the content alone.
    EXPECT_FALSE(b.Create(std::numeric_limits<size_t>::max(), false));
    EXPECT_EQ(b.m_nLength, 5u * 64u);

    // Unlike the huge request above, a size of zero is valid and leaves an empty block; so does
    // setting from null with no length.
    ASSERT_TRUE(b.Create(0, true));
    EXPECT_EQ(b.m_nLength, 0u);
    ASSERT_TRUE(b.Set(nullptr, 0, 0));
    EXPECT_EQ(b.m_nLength, 0u);

    b.Delete();
    other.Delete();
    b.Delete();  // twice is harmless
}

TEST(MemBlockDesc, GrowsManySmallAdds)
{
    MemBlockDesc b;
    for (uint32_t i = 0; i < 100000; ++i)
        ASSERT_TRUE(b.Add(i));
    // 100000 values of 4 bytes make 400000 bytes, so the storage has to grow repeatedly. Reading
    // all of them back shows that no growth lost or moved a value.
    size_t off = 0;
    for (uint32_t i = 0; i < 100000; ++i)
        ASSERT_EQ(b.Read(off, static_cast<uint32_t>(0)), i);
    b.Delete();
}

TEST(MemBlockDesc, AttachedBytesAreNeverTouched)
{
    unsigned char foreign[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    const std::vector<unsigned char> original(foreign, foreign + 6);

    MemBlockDesc view;
    // The view covers 02 03 04 05, the middle of the array. A write past either end would hit 01
    // or 06 and show in the comparison with original.
    view.Attach(foreign + 1, 4);
    EXPECT_EQ(view.m_pData, foreign + 1);
    EXPECT_EQ(view.m_nLength, 4u);
    size_t off = 0;
    EXPECT_EQ(view.Read(off, static_cast<uint32_t>(0)), 0x05040302u);

    // Adding makes an owned copy first.
    ASSERT_TRUE(view.Add(static_cast<uint8_t>(0xEE)));
    EXPECT_NE(view.m_pData, foreign + 1);
    EXPECT_EQ(bytes(view), (std::vector<unsigned char>{0x02, 0x03, 0x04, 0x05, 0xEE}));
    // The bytes after the view were not overwritten by the added EE, which would have landed on
    // 06.
    EXPECT_EQ(std::vector<unsigned char>(foreign, foreign + 6), original);
    view.Delete();  // frees the copy only

    // Create, Set and AddPart on an attached block.
    view.Attach(foreign, 6);
    // Set replaces the content, so none of the six attached bytes remain. The block owns its new
    // storage from here and needs a real Delete.
    ASSERT_TRUE(view.Set("z", 1, 0));
    EXPECT_EQ(bytes(view), (std::vector<unsigned char>{'z'}));
    view.Delete();

    view.Attach(foreign, 6);
    ASSERT_TRUE(view.Create(2, true));
    EXPECT_EQ(bytes(view), (std::vector<unsigned char>{0, 0}));
    view.Delete();

    view.Attach(foreign, 2);
    // The source is the attached block itself: its two bytes have to be copied into owned storage
    // before they can be appended to.
    ASSERT_TRUE(view.AddPart(&view));
    EXPECT_EQ(bytes(view), (std::vector<unsigned char>{0x01, 0x02, 0x01, 0x02}));
    view.Delete();

    // Delete on an attached block only forgets the bytes.
    view.Attach(foreign, 6);
    view.Delete();
    EXPECT_EQ(view.m_pData, nullptr);
    EXPECT_EQ(view.m_nLength, 0u);
    EXPECT_EQ(std::vector<unsigned char>(foreign, foreign + 6), original);

    // A descriptor over another block's bytes, dropped without Delete (as resuming a bus does).
    MemBlockDesc owner;
    ASSERT_TRUE(owner.Add(static_cast<int64_t>(12345)));
    {
        MemBlockDesc state;
        state.Attach(owner.m_pData, owner.m_nLength);
        off = 0;
        EXPECT_EQ(state.Read(off, static_cast<int64_t>(0)), 12345);
    }
    off = 0;
    // Reading the value again after state has gone shows that the owner's bytes were neither freed
    // nor changed.
    EXPECT_EQ(owner.Read(off, static_cast<int64_t>(0)), 12345);
    owner.Delete();
}

TEST(MemBlockDesc, HibernationShapedBlock)
{
    // The layout of a bus hibernation block: tag, version, count, one record.
    MemBlockDesc b;
    ASSERT_TRUE(b.Add("HALDOR_VANTOR_ENCLOSURE_HIBERNATION"));
    ASSERT_TRUE(b.Add(static_cast<uint32_t>(0x20200)));
    ASSERT_TRUE(b.Add(static_cast<uint8_t>(1)));
    // The tag takes 35 characters and a zero, the version 4 bytes and the count 1. The version
    // therefore starts at offset 36, lowest byte first, as the next checks spell out.
    EXPECT_EQ(b.m_nLength, 41u);
    EXPECT_EQ(b.m_pData[35], 0);
    EXPECT_EQ(b.m_pData[36], 0x00);
    EXPECT_EQ(b.m_pData[37], 0x02);
    EXPECT_EQ(b.m_pData[38], 0x02);
    EXPECT_EQ(b.m_pData[39], 0x00);

    MemBlockDesc state;
    ASSERT_TRUE(state.Add(static_cast<int64_t>(12345)));
    ASSERT_TRUE(state.Add(2.5));
    // One record: a byte, the length of a string, the string, the length of the state, then the
    // state. The length 4 counts the zero after "abc", so a reader can copy the string whole.
    ASSERT_TRUE(b.Add(static_cast<uint8_t>(3)));
    ASSERT_TRUE(b.Add(static_cast<uint16_t>(4)));
    ASSERT_TRUE(b.Add("abc"));
    ASSERT_TRUE(b.Add(static_cast<uint32_t>(state.m_nLength)));
    ASSERT_TRUE(b.AddPart(&state));
    state.Delete();

    // Skips the tag with its zero. From here each read relies on the one before it having moved
    // off by the right amount.
    size_t off = 36;
    EXPECT_EQ(b.Read(off, static_cast<uint32_t>(0xFFFFFFFF)), 0x20200u);
    EXPECT_EQ(b.Read(off, static_cast<uint8_t>(0)), 1);
    EXPECT_EQ(b.Read(off, static_cast<uint8_t>(0)), 3);
    const uint16_t len = b.Read(off, static_cast<uint16_t>(0));
    char alias[8] = {};
    ASSERT_NE(b.Read(off, alias, len), nullptr);
    EXPECT_STREQ(alias, "abc");
    const uint32_t n = b.Read(off, static_cast<uint32_t>(0));
    // An 8-byte integer and an 8-byte double. It has to be right before it is used as the size of
    // the view.
    ASSERT_EQ(n, 16u);
    MemBlockDesc view;
    // The view borrows bytes inside b, so b must be neither changed nor deleted while it is read.
    view.Attach(b.m_pData + off, n);
    size_t voff = 0;
    EXPECT_EQ(view.Read(voff, static_cast<int64_t>(0)), 12345);
    EXPECT_EQ(view.Read(voff, 0.0), 2.5);
    // Both values are used up, so the view's own end stops this read and the default comes back.
    EXPECT_EQ(view.Read(voff, static_cast<int64_t>(-1)), -1);
    // Reading through the view moved only voff, so the state is stepped over by hand. The record
    // was the last thing added, hence off must now be at the end.
    off += n;
    EXPECT_EQ(off, b.m_nLength);
    b.Delete();
}
