// The registry of the symbols a compilation gives out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_globals.h"
#include "core/symbol_registry.h"
#include "platform/platform.h"

namespace {

constexpr SymbolOwner static_owner{SymbolKind::static_item, 0};
constexpr SymbolOwner item_owner{SymbolKind::program_item, 0};

class SymbolRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!permanent_heap) permanent_heap = os_heap_create(4096);
        if (!compilation_heap) compilation_heap = os_heap_create(4096);
        if (!compilation_pool.blocks) init_memory_pools();
        reset_symbol_registry(12);
    }
    void TearDown() override { reset_symbol_registry(SIZE_MAX); }
};

TEST_F(SymbolRegistryTest, AnOwnerKeepsWhatItGot)
{
    const char* first = claim_symbol(static_owner, "so_geo.v_x");
    EXPECT_STREQ(first, "so_geo.v_x");
    // Another owner of the same text gets a replacement, and keeps it.
    const char* other = claim_symbol(item_owner, "so_geo.v_x");
    EXPECT_STREQ(other, "zd_sym1");
    EXPECT_EQ(claim_symbol(item_owner, "so_geo.v_x"), other);
    EXPECT_EQ(claim_symbol(static_owner, "so_geo.v_x"), first);
    ASSERT_NE(find_given_symbol("zd_sym1"), nullptr);
    EXPECT_EQ(find_given_symbol("zd_sym1")->kind, SymbolKind::program_item);
    EXPECT_EQ(find_given_symbol("so_geo.v_y"), nullptr);
}

TEST_F(SymbolRegistryTest, OneTextPartedTwoWaysIsTwoItems)
{
    // Label c of procedure a_b and label b_c of procedure a.
    const SymbolOwner c_of_a_b{SymbolKind::label, 4};
    const SymbolOwner b_c_of_a{SymbolKind::label, 2};
    EXPECT_STREQ(claim_symbol(c_of_a_b, "ll_a_b_c"), "ll_a_b_c");
    EXPECT_STREQ(claim_symbol(b_c_of_a, "ll_a_b_c"), "zd_sym1");
    EXPECT_STREQ(claim_symbol(c_of_a_b, "ll_a_b_c"), "ll_a_b_c");
    EXPECT_STREQ(claim_symbol(b_c_of_a, "ll_a_b_c"), "zd_sym1");
}

TEST_F(SymbolRegistryTest, TooLongTakenAndDerivedTextsGetReplacements)
{
    struct Case {
        const char* what;
        const char* wanted;
        const char* expected;
    };
    reserve_symbol("f_exit_");
    const Case cases[] = {
        {"fits", "l_x", "l_x"},
        {"the longest that fits", "l_0123456789", "l_0123456789"},
        {"one byte too long", "l_01234567890", "zd_sym1"},
        {"one of the compiler's own names", "f_exit_", "zd_sym2"},
    };
    for (const Case& c : cases) EXPECT_STREQ(claim_symbol(item_owner, c.wanted), c.expected) << c.what;
    // The same owner asking again for the text that was too long.
    EXPECT_STREQ(claim_symbol(item_owner, "l_01234567890"), "zd_sym1");
    // A label whose address macro would be another's label, both ways
    // round, with owners of one kind and one parting.
    const char* const heads[] = {"la_", nullptr};
    const SymbolOwner label{SymbolKind::label, 0};
    EXPECT_STREQ(claim_symbol(label, "la_md$l", heads), "la_md$l");
    EXPECT_STREQ(claim_symbol(label, "md$l", heads), "zd_sym3");
    ASSERT_NE(find_given_symbol("la_zd_sym3"), nullptr);
    EXPECT_EQ(find_given_symbol("la_zd_sym3")->head_length, 3u);
    EXPECT_STREQ(claim_symbol(label, "mx$l", heads), "mx$l");
    EXPECT_STREQ(claim_symbol(label, "la_mx$l", heads), "zd_sym4");
    EXPECT_STREQ(claim_symbol(label, "mx$l", heads), "mx$l");
    // A derived text too long for the tool.
    EXPECT_STREQ(claim_symbol(label, "l_012345678", heads), "zd_sym5");
    // A replacement never meets a symbol already given.
    reserve_symbol("zd_sym6");
    EXPECT_STREQ(claim_symbol(item_owner, "l_y", heads), "l_y");
    EXPECT_STREQ(claim_symbol(static_owner, "l_y"), "zd_sym7");
}

TEST_F(SymbolRegistryTest, ManySymbolsStayTheirOwners)
{
    reset_symbol_registry(SIZE_MAX);
    std::vector<std::string> texts;
    std::vector<const char*> given;
    for (int i = 0; i < 5000; i++) texts.push_back("v_" + std::to_string(i));
    for (const std::string& text : texts) given.push_back(claim_symbol(item_owner, text));
    for (size_t i = 0; i < texts.size(); i++) {
        EXPECT_STREQ(given[i], texts[i].c_str());
        EXPECT_EQ(claim_symbol(item_owner, texts[i]), given[i]);
        EXPECT_STREQ(claim_symbol(static_owner, texts[i]), ("zd_sym" + std::to_string(i + 1)).c_str());
    }
}

}  // namespace
