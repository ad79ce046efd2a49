// The registry of the symbols a compilation gives out.
#include <gtest/gtest.h>

#include <string>

#include "core/symbol_registry.h"

namespace {

class SymbolRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { reset_symbol_registry(12); }
    void TearDown() override { reset_symbol_registry(SIZE_MAX); }
};

TEST_F(SymbolRegistryTest, AnOwnerKeepsWhatItGot)
{
    const char* first = claim_symbol("static:geo.x", "so_geo.v_x");
    EXPECT_STREQ(first, "so_geo.v_x");
    // Another owner of the same text gets a replacement, and keeps it.
    const char* other = claim_symbol("item:so_geo.v_x", "so_geo.v_x");
    EXPECT_STREQ(other, "zd_sym1");
    EXPECT_STREQ(claim_symbol("item:so_geo.v_x", "so_geo.v_x"), "zd_sym1");
    EXPECT_STREQ(claim_symbol("static:geo.x", "so_geo.v_x"), "so_geo.v_x");
    EXPECT_EQ(*symbol_owner("zd_sym1"), "item:so_geo.v_x");
    EXPECT_EQ(symbol_owner("so_geo.v_y"), nullptr);
}

TEST_F(SymbolRegistryTest, TooLongTakenAndDerivedTextsGetReplacements)
{
    struct Case {
        const char* what;
        const char* owner;
        const char* wanted;
        const char* expected;
    };
    reserve_symbol("f_exit_");
    const char* const heads[] = {"la_", nullptr};
    const Case cases[] = {
        {"fits", "a", "l_x", "l_x"},
        {"the longest that fits", "b", "l_0123456789", "l_0123456789"},
        {"one byte too long", "c", "l_01234567890", "zd_sym1"},
        {"one of the compiler's own names", "d", "f_exit_", "zd_sym2"},
    };
    for (const Case& c : cases) EXPECT_STREQ(claim_symbol(c.owner, c.wanted), c.expected) << c.what;
    // A label whose address macro would be another's label.
    EXPECT_STREQ(claim_symbol("label:la_m", "la_md$l", heads), "la_md$l");
    EXPECT_STREQ(claim_symbol("label:m", "md$l", heads), "zd_sym3");
    EXPECT_EQ(*symbol_owner("la_zd_sym3"), "label:m");
    // A replacement never meets a symbol already given.
    reserve_symbol("zd_sym4");
    EXPECT_STREQ(claim_symbol("e", "l_x"), "zd_sym5");
}

}  // namespace
