#include "services/far_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A 6-byte record: a key, a tag letter and four payload bytes that must
// travel with it.
struct Record {
    char key;
    char tag;
    char payload[4];
};
static_assert(sizeof(Record) == 6);

std::string compared;   // tags of each compared pair, in call order

int16_t by_key_difference(const void* a, const void* b)
{
    const Record* x = static_cast<const Record*>(a);
    const Record* y = static_cast<const Record*>(b);
    compared += x->tag;
    compared += y->tag;
    compared += ' ';
    return static_cast<int16_t>(x->key - y->key);
}

std::vector<Record> make(const std::string& keys)
{
    std::vector<Record> records;
    for (size_t i = 0; i < keys.size(); ++i) {
        char tag = static_cast<char>('a' + i);
        records.push_back({keys[i], tag, {tag, tag, tag, tag}});
    }
    return records;
}

std::string tags(const std::vector<Record>& records)
{
    std::string out;
    for (const Record& r : records) out += r.tag;
    return out;
}

}  // namespace

// The gap sequence and the inner exchange loop fix the order of equal keys
// and the exact pairs compared.
TEST(SortFixedRecords, FollowsTheShellSortOrder)
{
    struct Case { const char* keys; const char* order; const char* pairs; };
    const Case cases[] = {
        // gap 2 swaps b,d; gap 1 leaves c before b: equal keys change order
        {"1221", "adcb", "ac bd ad dc cb "},
        {"31312", "bdeac", "ac bd ce ae eb ea ad ed bd ac "},
        {"21", "ba", "ab "},
        {"", "", ""},
        {"5", "a", ""},
    };
    for (const Case& c : cases) {
        std::vector<Record> records = make(c.keys);
        compared.clear();
        sort_fixed_records(records.data(), static_cast<int16_t>(records.size()), sizeof(Record),
                           by_key_difference);
        EXPECT_EQ(tags(records), c.order) << c.keys;
        EXPECT_EQ(compared, c.pairs) << c.keys;
    }
}

// A comparison result of exactly 1 still exchanges, and whole records move,
// not just their first 4 bytes.
TEST(SortFixedRecords, ExchangesOnAResultOfOneAndMovesWholeRecords)
{
    std::vector<Record> records = make("3210");
    sort_fixed_records(records.data(), 4, sizeof(Record), by_key_difference);
    EXPECT_EQ(tags(records), "dcba");   // the last pass meets c, d with a difference of 1
    for (const Record& r : records) {
        EXPECT_EQ(std::string(r.payload, 4), std::string(4, r.tag));
    }
}

TEST(SortFixedRecords, SortsManyRecordsAndKeepsEachOne)
{
    std::srand(7);
    std::string keys;
    for (int i = 0; i < 300; ++i) keys += static_cast<char>('0' + std::rand() % 40);
    std::vector<Record> records;
    for (size_t i = 0; i < keys.size(); ++i) {
        char tag = static_cast<char>(i % 90 + 33);
        records.push_back({keys[i], tag, {keys[i], tag, 'x', 'y'}});
    }
    std::vector<Record> original = records;
    sort_fixed_records(records.data(), static_cast<int16_t>(records.size()), sizeof(Record), by_key_difference);
    for (size_t i = 1; i < records.size(); ++i) EXPECT_LE(records[i - 1].key, records[i].key);
    auto as_text = [](const std::vector<Record>& v) {
        std::vector<std::string> out;
        for (const Record& r : v) out.emplace_back(reinterpret_cast<const char*>(&r), sizeof r);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(as_text(records), as_text(original));
}

TEST(SortFixedRecords, SortsPointerRecords)
{
    const char* names[] = {"pear", "apple", "fig", "banana"};
    sort_fixed_records(names, 4, sizeof(const char*), [](const void* a, const void* b) -> int16_t {
        return fstr_compare(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
    });
    EXPECT_STREQ(names[0], "apple");
    EXPECT_STREQ(names[1], "banana");
    EXPECT_STREQ(names[2], "fig");
    EXPECT_STREQ(names[3], "pear");
}
