// The text machinery under the C expression emitters, by its contract: the
// slots taken and given back, the shapes of texts, the eight-byte scan of
// the operand's text at every length near a word's and the buffer's end,
// and the result writer with the slot results it makes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "backend_c/c_expression_texts.h"
#include "c_test_support.h"
#include "core/error_numbers.h"

namespace {

class CExpressionTextsTest : public CBackendTest {
protected:
    void SetUp() override
    {
        CBackendTest::SetUp();
        c_reset_expression_slots();
        expression_mode = 0;
        clear_output();
    }

    // A take followed by the mark a loaded left operand sets.
    static void take_live_slot()
    {
        c_take_evaluation_place(MODE_INTEGER);
        c_slot_marks[c_slot_index()] = 1;
    }

    static void set_operand(const std::string& text)
    {
        std::memcpy(current_operand.text, text.c_str(), text.size() + 1);
        current_operand.kind = OPERAND_VARIABLE;
    }
};

TEST_F(CExpressionTextsTest, SlotsAreTakenDownwardAndGivenBack)
{
    // A take keeps the current slot while it holds no live value.
    c_take_evaluation_place(MODE_INTEGER);
    c_take_evaluation_place(MODE_INTEGER);
    EXPECT_EQ(c_current_slot, c_first_expression_slot);
    c_release_evaluation_place(MODE_INTEGER);
    c_release_evaluation_place(MODE_INTEGER);
    EXPECT_EQ(c_current_slot, c_first_expression_slot);
    EXPECT_EQ(c_slot_stack_depth, 0);

    // Above a live slot a take moves down; each release frees its slot and
    // goes back up to the slot its take started from.
    for (int32_t i = 0; i < c_expression_slot_count; i++) {
        take_live_slot();
        EXPECT_EQ(c_current_slot, c_first_expression_slot - i) << "take " << i;
    }
    EXPECT_EQ(c_lowest_slot, 0);
    for (int32_t i = c_expression_slot_count - 1; i >= 0; i--) {
        c_release_evaluation_place(MODE_INTEGER);
        EXPECT_EQ(c_slot_marks[c_first_expression_slot - i], 0) << "release " << i;
        EXPECT_EQ(c_current_slot, c_first_expression_slot - (i > 0 ? i - 1 : 0)) << "release " << i;
    }
    EXPECT_EQ(c_slot_stack_depth, 0);
    EXPECT_EQ(error_number, 0);

    // An eighth live value has no slot.
    for (int32_t i = 0; i < c_expression_slot_count; i++) take_live_slot();
    c_take_evaluation_place(MODE_INTEGER);
    EXPECT_EQ(error_number, ERROR_OUT_OF_CPU_REGISTERS);
    EXPECT_EQ(c_current_slot, 0);

    // The first take of a statement starts afresh, whatever marks a statement
    // that stopped on an error left behind.
    error_number = 0;
    c_slot_stack_depth = 0;
    c_take_evaluation_place(MODE_INTEGER);
    EXPECT_EQ(c_current_slot, c_first_expression_slot);
    for (int32_t i = 0; i < c_expression_slot_count; i++) EXPECT_EQ(c_slot_marks[i], 0) << "slot " << i;
}

TEST_F(CExpressionTextsTest, ALookAheadKeepsTheMarksAndTheSavedStateComesBack)
{
    take_live_slot();
    EvaluationState saved{};
    c_save_evaluation_state(&saved);
    take_live_slot();
    // With output off (a look-ahead) a release gives the place back and
    // leaves its slot marked.
    no_output_depth = 1;
    c_release_evaluation_place(MODE_INTEGER);
    no_output_depth = 0;
    EXPECT_EQ(c_current_slot, c_first_expression_slot);
    EXPECT_EQ(c_slot_marks[c_first_expression_slot - 1], 1);
    take_live_slot();
    c_restore_evaluation_state(&saved, 0);
    EXPECT_EQ(c_current_slot, c_first_expression_slot);
    EXPECT_EQ(c_slot_stack_depth, 1);
    EXPECT_EQ(c_slot_marks[c_first_expression_slot - 1], 1);
    c_restore_evaluation_state(&saved, 1);
    EXPECT_EQ(c_slot_marks[c_first_expression_slot - 1], 0);
    EXPECT_EQ(c_slot_marks[c_first_expression_slot], 1);
}

TEST_F(CExpressionTextsTest, ShapesOfTexts)
{
    constexpr uint8_t balanced = C_TEXT_BALANCED;
    constexpr uint8_t wrapped = C_TEXT_BALANCED | C_TEXT_WRAPPED;
    struct Case {
        const char* text;
        uint8_t shape;
    };
    const Case cases[] = {
        {"", balanced},
        {"v_a", balanced},
        {"(v_a+1)", balanced},
        {"(a", 0},
        {"a)", 0},
        {")(", 0},
        {"((quad)(v_a))", wrapped},
        {"((quad)((uquad)v_a+(uquad)v_b))", wrapped},
        {"((quad)(1))", wrapped},
        // The head's parenthesis closes before the end: two results, or one
        // inside a longer text.
        {"((quad)(a))+((quad)(b))", balanced},
        {"((quad)(a)+(b))", balanced},
        {"((quad)())", balanced},
        {"((quad)(a)", 0},
        {"((quad)(a)))", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c_measure_shape(c.text), c.shape) << c.text;
        CShapedText ended = c_measure_ended_text(c.text);
        EXPECT_EQ(ended.shape, c.shape) << c.text;
        EXPECT_EQ(ended.text, c.text);
    }
    EXPECT_EQ(c_nesting_depth("a[(b{c})]((d))"), 3);
}

// The eight-byte scan gives the length and shape a byte-by-byte reading
// gives: for every length around the first words and at the end of the
// operand's buffer, with a parenthesis at the start, at word edges or at the
// end, and with bytes after the end byte that a word read also takes
// (parentheses, bytes that a borrow in the zero-byte test could mark).
TEST_F(CExpressionTextsTest, TheEightByteScanAgreesWithTheByteReading)
{
    const size_t size = sizeof current_operand.text;
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 40; length++) lengths.push_back(length);
    for (size_t length = size - 40; length < size; length++) lengths.push_back(length);
    const std::string filler = "v_a*+\x01\x80\xA8\xA9.[]9";
    const std::string after = "()\x01\x80(";
    int failures = 0;
    for (size_t length : lengths) {
        std::string plain(length, ' ');
        for (size_t i = 0; i < length; i++) plain[i] = filler[i % filler.size()];
        for (int place : {-1, 0, 7, 8, 15, 16, int(length) - 1}) {
            for (char parenthesis : {'(', ')'}) {
                if (failures > 5) return;
                std::string text = plain;
                if (place >= 0 && size_t(place) < length) text[size_t(place)] = parenthesis;
                std::memcpy(current_operand.text, text.data(), length);
                current_operand.text[length] = 0;
                for (size_t i = length + 1; i < size && i <= length + 2 * sizeof(uint64_t); i++)
                    current_operand.text[i] = after[i % after.size()];
                CShapedText scanned = c_measure_operand_text(current_operand);
                bool same = scanned.text.data() == current_operand.text && scanned.text.size() == length &&
                            scanned.shape == c_measure_shape(text);
                if (!same) failures++;
                EXPECT_TRUE(same) << "length " << length << ", '" << parenthesis << "' at " << place << ": read "
                                  << scanned.text.size() << " bytes, shape " << int(scanned.shape);
            }
        }
    }
}

TEST_F(CExpressionTextsTest, TheOperandsCopyOfASlotResultIsKnownByItsWholeText)
{
    const int32_t slot = c_first_expression_slot;
    CResultWriter out = c_start_result(16);
    c_put_fixed(out, "((quad)(v_a+1))");
    c_set_slot_result(current_operand, expression_mode, slot, out, CResultForm::wrapped);
    EXPECT_STREQ(current_operand.text, "((quad)(v_a+1))");
    EXPECT_EQ(current_operand.kind, OPERAND_REGISTER);
    int32_t copy_of = -2;
    CShapedText own = c_operand_own_text(current_operand, &copy_of);
    EXPECT_EQ(copy_of, slot);
    EXPECT_EQ(own.shape, C_TEXT_BALANCED | C_TEXT_WRAPPED);
    // A longer text that begins with the slot's is another text.
    set_operand("((quad)(v_a+1))+(2");
    own = c_operand_own_text(current_operand, &copy_of);
    EXPECT_EQ(copy_of, -1);
    EXPECT_EQ(own.text, "((quad)(v_a+1))+(2");
    EXPECT_EQ(own.shape, 0);
    // A slot without its own text stands for the operand's.
    EXPECT_EQ(c_slot_text(current_operand, slot - 1).text, "((quad)(v_a+1))+(2");
}

TEST_F(CExpressionTextsTest, TheResultWriterKnowsTheShapeOfWhatItJoins)
{
    const int32_t slot = c_first_expression_slot;
    struct Case {
        const char* open;
        CShapedText part;
        const char* close;
        CResultForm form;
        const char* text;
        uint8_t shape;
    };
    const Case cases[] = {
        {"((quad)(", {"v_a", C_TEXT_BALANCED}, "+1))", CResultForm::wrapped, "((quad)(v_a+1))",
         C_TEXT_BALANCED | C_TEXT_WRAPPED},
        // A plain template whose text happens to be one wrapped result.
        {"(", {"(quad)(v_a+1)", C_TEXT_BALANCED}, ")", CResultForm::plain, "((quad)(v_a+1))",
         C_TEXT_BALANCED | C_TEXT_WRAPPED},
        // Parts that do not balance on their own are measured as a whole.
        {"(", {"a)+(b", 0}, ")", CResultForm::plain, "(a)+(b)", C_TEXT_BALANCED},
        {"(", {"a)+(b", 0}, "", CResultForm::plain, "(a)+(b", 0},
        {"~(", {"(a", 0}, ")", CResultForm::plain, "~((a)", 0},
    };
    for (const Case& c : cases) {
        CResultWriter out = c_start_result(c.part.text.size());
        c_put_fixed(out, std::string_view(c.open));
        c_put_text(out, c.part);
        c_put_fixed(out, std::string_view(c.close));
        CShapedText result = c_finish_result(out, c.form);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.shape, c.shape) << c.text;
    }

    CShapedText left{"v_a", C_TEXT_BALANCED};
    CShapedText right{"v_b", C_TEXT_BALANCED};
    c_set_template_result(current_operand, expression_mode, slot, "((integer)(%s)%%%s)", left, right);
    EXPECT_STREQ(c_slot_texts[slot], "((integer)(v_a)%v_b)");
    EXPECT_STREQ(current_operand.text, "((integer)(v_a)%v_b)");
    c_set_template_result(current_operand, expression_mode, slot, "~(%s)%", left);
    EXPECT_STREQ(c_slot_texts[slot], "~(v_a)");
}

TEST_F(CExpressionTextsTest, AResultHasRoomForItsTextsAndATemplate)
{
    for (size_t texts : {size_t(0), size_t(200), size_t(255), size_t(10000), size_t(3)}) {
        c_start_result(texts);
        EXPECT_GT(c_expression_texts.result.capacity, texts + c_template_room) << texts;
    }
    // A long text copied into a slot comes back whole.
    const std::string longer(5000, 'x');
    set_operand(longer);
    c_set_slot_copy(current_operand, expression_mode, c_first_expression_slot, c_operand_own_text(current_operand));
    EXPECT_EQ(std::string(c_slot_texts[c_first_expression_slot]), longer);
    EXPECT_EQ(c_expression_texts.slots[c_first_expression_slot].size, longer.size());
}

// A slot's text nested deeper than the C compiler takes becomes a local
// computed by a line of its own; with output off it is "0".
TEST_F(CExpressionTextsTest, ADeepTextBecomesALocal)
{
    const int32_t depth = c_deepest_value_text + 1;
    const std::string deep = std::string(size_t(depth), '(') + "v_a" + std::string(size_t(depth), ')');
    const std::string shallow = std::string(size_t(depth - 1), '(') + "v_a" + std::string(size_t(depth - 1), ')');
    const int32_t slot = c_first_expression_slot;
    result_local_counter = 0;
    c_set_slot_copy(current_operand, expression_mode, slot, {deep, C_TEXT_BALANCED});
    EXPECT_STREQ(c_slot_texts[slot], "r0");
    EXPECT_STREQ(current_operand.text, "r0");
    EXPECT_EQ(output(), "quad r0=" + deep + ";\n");
    c_set_slot_copy(current_operand, expression_mode, slot, {shallow, C_TEXT_BALANCED});
    EXPECT_EQ(std::string(c_slot_texts[slot]), shallow);
    clear_output();
    no_output_depth = 1;
    EXPECT_EQ(c_shallow_value_text(deep, "integer"), "0");
    no_output_depth = 0;
    EXPECT_EQ(c_shallow_value_text(deep, "integer"), "r1");
    EXPECT_EQ(output(), "integer r1=" + deep + ";\n");
}

}  // namespace
