// Memory pools, the cursor list and the hash table.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/core_globals.h"
#include "core/memory_pools.h"
#include "core_test_support.h"

namespace {

// The pool's block list has elements made of a ListNode header followed by pool_block_room bytes.
// memory_pool_alloc carves from the last block and tracks the bytes taken in used.
class PoolTest : public ::testing::Test {
protected:
    MemoryPool pool{};
    void SetUp() override {
        ensure_core_state();
        pool.blocks = create_list(sizeof(ListNode) + pool_block_room, 1);
    }
    void TearDown() override { list_clear(pool.blocks); }
    int block_count() const {
        int count = 0;
        for (ListNode* node = pool.blocks->first; node; node = node->next) ++count;
        return count;
    }
};

// Sizes round up to multiples of 8: 1 and 8 take 8 bytes, and 9 takes 16, so e is 16 bytes after
// d.
TEST_F(PoolTest, SmallAllocationsAreEightBytesApart) {
    char* a = static_cast<char*>(memory_pool_alloc(&pool, 1));
    char* b = static_cast<char*>(memory_pool_alloc(&pool, 1));
    char* c = static_cast<char*>(memory_pool_alloc(&pool, 8));
    char* d = static_cast<char*>(memory_pool_alloc(&pool, 9));
    char* e = static_cast<char*>(memory_pool_alloc(&pool, 1));
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(c - b, 8);
    EXPECT_EQ(d - c, 8);
    EXPECT_EQ(e - d, 16);
    EXPECT_EQ(block_count(), 1);
}

// A request that exactly fills the room stays in the block. The next byte opens a second block,
// and used restarts at 8 (1 rounded up).
TEST_F(PoolTest, ExactFillStaysInBlockAndOneMoreStartsANewOne) {
    char* first = static_cast<char*>(memory_pool_alloc(&pool, 16));
    char* rest = static_cast<char*>(memory_pool_alloc(&pool, pool_block_room - 16));
    EXPECT_EQ(rest, first + 16);
    EXPECT_EQ(pool.used, pool_block_room);
    EXPECT_EQ(block_count(), 1);
    memory_pool_alloc(&pool, 1);
    EXPECT_EQ(block_count(), 2);
    EXPECT_EQ(pool.used, 8u);
}

TEST_F(PoolTest, OversizedRequestGetsItsOwnBlock) {
    memory_pool_alloc(&pool, 8);
    // 100000 bytes exceeds pool_block_room, so the request gets a block of its own while the
    // list's element_size stays the same. The next small request opens a third block rather than
    // using the big one.
    char* big = static_cast<char*>(memory_pool_alloc(&pool, 100000));
    std::memset(big, 0x5A, 100000);  // the whole room is usable
    EXPECT_EQ(block_count(), 2);
    EXPECT_EQ(pool.blocks->element_size, sizeof(ListNode) + pool_block_room);
    char* small = static_cast<char*>(memory_pool_alloc(&pool, 8));
    EXPECT_EQ(block_count(), 3);
    EXPECT_EQ(pool.used, 8u);
    EXPECT_TRUE(small < big || small >= big + 100000);
}

TEST(CompilationPool, ResetLeavesOneEmptyBlockAndCopiesWork) {
    ensure_core_state();
    // Twenty allocations of 10000 bytes spread over several blocks. pool_reset leaves one block
    // with used at 0.
    for (int i = 0; i < 20; ++i) pool_alloc(10000);
    pool_reset();
    int count = 0;
    for (ListNode* node = compilation_pool.blocks->first; node; node = node->next) ++count;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(compilation_pool.used, 0u);
    char* copy = pool_strdup("Hello");
    EXPECT_STREQ(copy, "Hello");
    // pool_strndup copies only the first 3 bytes and ends them with a terminator.
    EXPECT_STREQ(pool_strndup("abcdef", 3), "abc");
    EXPECT_STREQ(permanent_pool_strdup("kept"), "kept");
}

// link is the first member, so a ListNode pointer from the list can be cast to an IntNode.
struct IntNode {
    ListNode link;
    int value;
};

static std::vector<int> values_of(CursorList* list) {
    std::vector<int> values;
    for (ListNode* node = list->first; node; node = node->next) values.push_back(reinterpret_cast<IntNode*>(node)->value);
    return values;
}

static IntNode* add_value(CursorList* list, int value) {
    IntNode* node = static_cast<IntNode*>(list_add(list));
    node->value = value;
    return node;
}

class ListTest : public ::testing::Test {
protected:
    CursorList list{};
    void SetUp() override {
        ensure_core_state();
        init_list(&list, sizeof(IntNode), 1);
    }
    void TearDown() override { list_clear(&list); }
};

TEST_F(ListTest, AddToEmptyListMakesFirstLastAndCurrent) {
    IntNode* node = add_value(&list, 1);
    EXPECT_EQ(list.first, &node->link);
    EXPECT_EQ(list.last, &node->link);
    EXPECT_EQ(list.current, &node->link);
    EXPECT_EQ(node->link.previous, nullptr);
    EXPECT_EQ(node->link.next, nullptr);
}

// list_add inserts after the cursor and moves the cursor to the new node, so three adds append in
// order. After list_reset_cursor the cursor is null and the next add goes to the head.
TEST_F(ListTest, AddsGoAfterTheCursorOrAtTheHead) {
    add_value(&list, 1);
    add_value(&list, 2);
    add_value(&list, 3);
    EXPECT_EQ(values_of(&list), (std::vector<int>{1, 2, 3}));
    list_reset_cursor(&list);
    add_value(&list, 0);  // null cursor: at the head
    EXPECT_EQ(values_of(&list), (std::vector<int>{0, 1, 2, 3}));
    list_next(&list);     // cursor on 1
    add_value(&list, 9);
    EXPECT_EQ(values_of(&list), (std::vector<int>{0, 1, 9, 2, 3}));
    EXPECT_EQ(reinterpret_cast<IntNode*>(list.last)->value, 3);
    EXPECT_EQ(list.first->previous, nullptr);
    EXPECT_EQ(list.last->next, nullptr);
}

// Deleting the last element clears first, last and current. A delete with no cursor does nothing.
TEST_F(ListTest, DeletingTheOnlyElementEmptiesTheList) {
    add_value(&list, 1);
    list_delete_current(&list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.current, nullptr);
    list_delete_current(&list);  // no cursor: nothing happens
    EXPECT_EQ(list.first, nullptr);
}

// Deleting the head leaves the cursor null, so list_next moves to the new head (2). Deleting 3
// moves the cursor back to 2, its predecessor. The final loop therefore empties the list from the
// head.
TEST_F(ListTest, DeletingWhileWalkingEmptiesFromTheHead) {
    for (int i = 1; i <= 4; ++i) add_value(&list, i);
    list_reset_cursor(&list);
    list_next(&list);
    list_delete_current(&list);
    EXPECT_EQ(list.current, nullptr);
    IntNode* next = static_cast<IntNode*>(list_next(&list));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->value, 2);
    list_next(&list);  // on 3
    list_delete_current(&list);
    EXPECT_EQ(reinterpret_cast<IntNode*>(list.current)->value, 2);
    EXPECT_EQ(values_of(&list), (std::vector<int>{2, 4}));
    list_reset_cursor(&list);
    while (list_next(&list)) list_delete_current(&list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
}

// list_unlink takes a node out and clears the cursor but does not free the node. The test frees
// each node itself from the list's heap.
TEST_F(ListTest, UnlinkedElementsLeaveTheListWhole) {
    IntNode* nodes[4];
    for (int i = 0; i < 4; ++i) nodes[i] = add_value(&list, i + 1);
    list_unlink(&list, &nodes[1]->link);  // a middle one
    EXPECT_EQ(list.current, nullptr);
    EXPECT_EQ(values_of(&list), (std::vector<int>{1, 3, 4}));
    list_unlink(&list, &nodes[0]->link);  // the head
    list_unlink(&list, &nodes[3]->link);  // the tail
    EXPECT_EQ(values_of(&list), (std::vector<int>{3}));
    EXPECT_EQ(list.first, &nodes[2]->link);
    EXPECT_EQ(list.last, &nodes[2]->link);
    EXPECT_EQ(list.first->previous, nullptr);
    EXPECT_EQ(list.last->next, nullptr);
    list_unlink(&list, &nodes[2]->link);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    for (IntNode* node : nodes) os_heap_free(heap_for_kind(list.heap_kind), node);
}

// list_next returns null at the end but leaves the cursor on the last node, so the next add
// appends.
TEST_F(ListTest, NextAtTheEndStaysOnTheLastElementSoAddsAppend) {
    add_value(&list, 1);
    add_value(&list, 2);
    list_reset_cursor(&list);
    int walked = 0;
    while (list_next(&list)) ++walked;
    EXPECT_EQ(walked, 2);
    EXPECT_EQ(list.current, list.last);
    add_value(&list, 3);
    EXPECT_EQ(values_of(&list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.first->next->next, list.last);
    EXPECT_EQ(list.last->previous, list.first->next);
}

struct NamedEntry {
    HashEntry head;
    int value;
};

class HashTest : public ::testing::Test {
protected:
    HashTable* table = nullptr;
    void SetUp() override {
        ensure_core_state();
        table = create_hash_table(sizeof(NamedEntry), hash_flag_permanent);
    }
    // Each entry is unlinked and freed during the walk, and the table itself is then freed from
    // permanent_heap, matching hash_flag_permanent.
    void TearDown() override {
        hash_reset_iterator(table);
        while (hash_next(table)) hash_free_entry(table, hash_unlink_current(table));
        os_heap_free(permanent_heap, table);
    }
    NamedEntry* add(const char* key, int value) {
        NamedEntry* entry = static_cast<NamedEntry*>(hash_add(table, key));
        entry->value = value;
        return entry;
    }
};

// The hash folds case, so "A" hashes to 'a'. For "ab" the hash is (97 * 63 + 98) & 0xFFFF = 6209.
// Lookups match keys that differ only in case.
TEST_F(HashTest, KeysDifferingInCaseShareBucketAndMatch) {
    EXPECT_EQ(hash_bucket("OpenWindow"), hash_bucket("openwindow"));
    EXPECT_EQ(hash_key("A"), uint32_t('a'));
    EXPECT_EQ(hash_key("ab"), uint32_t(('a' * 63 + 'b') & 0xFFFF));
    add("OpenWindow", 7);
    HashEntry* found = hash_find(table, "OPENWINDOW");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(reinterpret_cast<NamedEntry*>(found)->value, 7);
    EXPECT_EQ(hash_find(table, "OpenWindow2"), nullptr);
    EXPECT_EQ(table->count, 1u);
}

TEST_F(HashTest, HashWrapsAtSixteenBits) {
    std::string key(40, 'z');
    uint32_t h = 0;
    // This line recomputes the hash: for each byte, h = (byte + h * 63) & 0xFFFF, so 40 'z' bytes
    // still give a value below 65536.
    for (char c : key) h = (uint32_t(uint8_t(c)) + h * 63) & 0xFFFF;
    EXPECT_EQ(hash_key(key.c_str()), h);
    EXPECT_LT(hash_key(key.c_str()), 65536u);
}

// An equal key is stored as a second entry, and hash_find returns the newer one.
TEST_F(HashTest, LaterDuplicateHidesEarlierOne) {
    add("x", 1);
    add("X", 2);
    EXPECT_EQ(table->count, 2u);
    EXPECT_EQ(reinterpret_cast<NamedEntry*>(hash_find(table, "x"))->value, 2);
}

// Bytes above 0x7F are not folded. "\xC3\xA9" matches itself after ASCII letters are uppercased,
// but "\xC3\x89" does not, and "\xE9" hashes to its own byte value.
TEST_F(HashTest, BytesAboveAsciiCompareExactly) {
    add("caf\xC3\xA9", 1);
    EXPECT_NE(hash_find(table, "CAF\xC3\xA9"), nullptr);
    EXPECT_EQ(hash_find(table, "CAF\xC3\x89"), nullptr);
    EXPECT_NE(hash_bucket("\xC3\xA9"), -1);
    EXPECT_EQ(hash_key("\xE9"), 0xE9u);
}

TEST_F(HashTest, EmptyTableIterationEndsAtOnce) {
    hash_reset_iterator(table);
    EXPECT_EQ(hash_next(table), nullptr);
    EXPECT_EQ(table->iter_current, nullptr);
}

TEST_F(HashTest, UnlinkingDuringIterationVisitsEveryEntryOnce) {
    // Enough keys that several share buckets.
    std::vector<std::string> keys;
    // Removing every second entry while walking still visits each of the 3000 values once, and
    // leaves 1500 entries.
    for (int i = 0; i < 3000; ++i) keys.push_back("key" + std::to_string(i));
    for (int i = 0; i < 3000; ++i) add(keys[size_t(i)].c_str(), i);
    std::multiset<int> seen;
    hash_reset_iterator(table);
    int step = 0;
    while (HashEntry* entry = hash_next(table)) {
        seen.insert(reinterpret_cast<NamedEntry*>(entry)->value);
        if (step++ % 2 == 0) hash_free_entry(table, hash_unlink_current(table));
    }
    EXPECT_EQ(seen.size(), 3000u);
    EXPECT_EQ(std::set<int>(seen.begin(), seen.end()).size(), 3000u);
    EXPECT_EQ(table->count, 1500u);
    int remaining = 0;
    hash_reset_iterator(table);
    while (hash_next(table)) ++remaining;
    EXPECT_EQ(remaining, 1500);
}

TEST_F(HashTest, AWalkGoesThroughTheBucketsInOrderAtEveryTableSize) {
    // The table takes more heads as it grows; a walk still sees the 1024
    // buckets in order, each from its newest entry to its oldest, and a
    // repeated key finds the newest first, then the older ones.
    std::vector<std::string> keys;
    // Every key with i % 7 == 3 repeats keys[i / 2], which adds duplicates. The model sorts the
    // indexes by bucket and puts the higher, newer index first within a bucket.
    for (int i = 0; i < 3000; ++i) keys.push_back(i % 7 == 3 ? keys[size_t(i / 2)] : "k" + std::to_string(i * 37));
    auto walk_order_model = [&](size_t count) {
        std::vector<int> order(count);
        for (size_t i = 0; i < count; ++i) order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            int bucket_a = hash_bucket(keys[size_t(a)].c_str()), bucket_b = hash_bucket(keys[size_t(b)].c_str());
            return bucket_a != bucket_b ? bucket_a < bucket_b : a > b;
        });
        return order;
    };
    auto walk = [&] {
        std::vector<int> order;
        hash_reset_iterator(table);
        while (HashEntry* entry = hash_next(table)) order.push_back(reinterpret_cast<NamedEntry*>(entry)->value);
        return order;
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        add(keys[i].c_str(), int(i));
        if (i == 0 || i == 7 || i == 8 || i == 9 || i == 100 || i == 1023 || i == 1024 || i == keys.size() - 1) {
            ASSERT_EQ(walk(), walk_order_model(i + 1)) << "after " << i + 1 << " entries";
        }
    }
    // keys[3] repeats keys[1] because 3 / 2 = 1, so a measured lookup finds value 3 first and then
    // 1. Removing 3 leaves 1 as the one found.
    MeasuredKey repeated = measure_key(keys[3].c_str());
    std::vector<int> found;
    for (HashEntry* entry = hash_find_measured(table, repeated); entry; entry = hash_find_next_measured(table, entry, repeated))
        found.push_back(reinterpret_cast<NamedEntry*>(entry)->value);
    EXPECT_EQ(found, (std::vector<int>{3, 1}));
    hash_remove(table, hash_find(table, keys[3].c_str()));
    EXPECT_EQ(reinterpret_cast<NamedEntry*>(hash_find(table, keys[1].c_str()))->value, 1);
    // hash_clear empties the table, and the table still takes new entries afterwards.
    hash_clear(table);
    EXPECT_EQ(table->count, 0u);
    EXPECT_EQ(walk(), std::vector<int>{});
    add("again", 1);
    EXPECT_EQ(walk(), std::vector<int>{1});
}

TEST_F(HashTest, RemoveUnlinksFreesAndResetsTheIterator) {
    NamedEntry* a = add("alpha", 1);
    add("beta", 2);
    hash_reset_iterator(table);
    hash_next(table);
    // Removing an entry during a walk clears iter_current, so the walk must be reset before it
    // goes on.
    hash_remove(table, &a->head);
    EXPECT_EQ(table->iter_current, nullptr);
    EXPECT_EQ(table->count, 1u);
    EXPECT_EQ(hash_find(table, "alpha"), nullptr);
    EXPECT_NE(hash_find(table, "beta"), nullptr);
}

TEST_F(HashTest, MeasuredKeysJoinAndCompareAsWholeKeys) {
    // A head's hash joined with a tail's is the whole key's, for a tail
    // longer than the table of powers too.
    std::string tail(300, 'Q');
    for (size_t length : {size_t(0), size_t(3), size_t(254), size_t(255), size_t(300)}) {
        std::string part = tail.substr(0, length);
        MeasuredKey measured = measure_key(part.c_str());
        EXPECT_EQ(measured.length, length);
        // join_key_hashes combines a head's hash with a tail's hash and length to give the hash of
        // the whole key. The lengths 0, 3, 254, 255 and 300 are checked.
        EXPECT_EQ(join_key_hashes(hash_key("+v_"), measured.hash, measured.length), hash_key(("+v_" + part).c_str()));
    }
    // "b0" and "ao" hash alike (98 * 63 + 48 == 97 * 63 + 111): each pair
    // meets in one bucket with equal hashes and lengths, and is told apart
    // by its last bytes, which only the last (overlapping) word holds.
    static const char* const pairs[][3] = {
        {"b0", "ao", "B0"},
        {"xyzwb0", "xyzwao", "XYZWB0"},
        {"abcdefghb0", "abcdefghao", "ABCDEFGHB0"},
        {"abcdefghijklmnopb0", "abcdefghijklmnopao", "ABCDEFGHIJKLMNOPB0"},
    };
    int value = 0;
    for (const auto& pair : pairs) {
        ASSERT_EQ(hash_key(pair[0]), hash_key(pair[1]));
        add(pair[0], value);
        add(pair[1], value + 1);
        EXPECT_EQ(reinterpret_cast<NamedEntry*>(hash_find(table, pair[0]))->value, value) << pair[0];
        EXPECT_EQ(reinterpret_cast<NamedEntry*>(hash_find(table, pair[1]))->value, value + 1) << pair[1];
        // A measured key of the uppercase form finds the first key of the pair, since the compare
        // folds case.
        EXPECT_EQ(reinterpret_cast<NamedEntry*>(hash_find_measured(table, measure_key(pair[2])))->value, value)
            << pair[2];
        value += 2;
    }
}

// The caller allocates the record and sets its key, and hash_insert_command only links it in,
// raising count to 1. The lookup then finds it regardless of case.
TEST_F(HashTest, InsertCommandLinksAPreparedRecord) {
    NamedEntry* record = static_cast<NamedEntry*>(os_heap_alloc(permanent_heap, sizeof(NamedEntry)));
    record->head.key = "PrintN";
    record->value = 5;
    hash_insert_command(table, &record->head);
    EXPECT_EQ(table->count, 1u);
    EXPECT_EQ(hash_find(table, "printn"), &record->head);
}

}  // namespace
