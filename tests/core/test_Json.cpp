// Tokenizer, scalar readers, unescaping, skipping and error positions of the JSON reader.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "CoordSys.h"
#include "ajson.hpp"

namespace jt {

// Target with a single string member, so a document can reach the quoted-string reader inside an
// object, as in QuotedStringBrokenByLineFeedReportsTheNextLine.
struct Str {
  std::string s;
};
// The default of 7 for d is replaced by the document's -.5 in DocumentNumbersKeepTheirBits, and v
// is filled element by element from a JSON array.
struct Num {
  double d = 7;
  std::vector<double> v;
};
// Recursive type: each "{\"kids\":[" opens one object and one array, so repeating it builds depth
// quickly for the nesting tests.
struct Tree {
  std::vector<Tree> kids;
};

}  // namespace jt

namespace ql {
// These are the members the reader fills by key for each test type; a key not listed is skipped,
// as with "x" under jt::Tree.
QL_FIELDS(jt::Str, s);
QL_FIELDS(jt::Num, d, v);
QL_FIELDS(jt::Tree, kids);
}  // namespace ql

namespace {

// All bits set, the largest size_t; passed as the length, it leaves the reader bounded only by the
// NUL that ends c_str(), which NulByteEndsTheDocument relies on.
constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

// The whole message of reading doc into a fresh T, or "" when it reads.
template <class T>
std::string DocError(const std::string& doc, std::size_t len = kNoLimit) {
  // Value-initialised, so each call starts from the type's defaults and no earlier read carries
  // over.
  T target{};
  try {
    // With a len shorter than doc, the reader sees only that prefix: "{}x" with len 2 reads as
    // "{}".
    ajson::load_from_buff(target, doc.c_str(), len);
  } catch (const ajson::exception& e) {
    // what() holds the whole "error at line :L col :C msg:..." text, which callers compare in
    // full.
    return e.what();
  }
  return "";
}

// Reads one value of type T from text with the scalar reader; throws on error. A blank is
// appended so that a bare word ends before the input does.
template <class T>
T ReadValue(const std::string& text) {
  // Without the blank, a bare word such as true would run into the end of input, and
  // BareWordRunsToEnd shows that this is an error.
  const std::string padded = text + " ";
  // rd points into padded, which stays alive until the function returns.
  ajson::reader rd(padded.c_str(), kNoLimit);
  T value{};
  // Calls the per-type scalar reader directly with no enclosing object, so text must be a single
  // value.
  ajson::json_impl_in<T>::read(rd, value);
  return value;
}

// The message part after "msg:", or "" when the value reads.
template <class T>
std::string ValueError(const std::string& text) {
  try {
    ReadValue<T>(text);
  } catch (const ajson::exception& e) {
    const std::string what = e.what();
    // Drops the line and column prefix by skipping the four characters of "msg:", so the tables
    // list only the message.
    return what.substr(what.find("msg:") + 4);
  }
  return "";
}

// Copies the object representation so that doubles are compared bit for bit: -0.0 differs from
// 0.0, and so do two values one ulp apart.
std::uint64_t Bits(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// ---- messages and positions -------------------------------------------------------------

struct DocCase {
  // Used by PrintTo and as the generated test name, so it must be a valid gtest name made of
  // letters and digits.
  const char* name;
  std::string doc;
  std::string message;  // whole exception text; "" = reads without error
};
// gtest calls this to print a failing parameter; printing the name alone keeps the long document
// text out of the log.
void PrintTo(const DocCase& c, std::ostream* os) { *os << c.name; }

class PointDocument : public ::testing::TestWithParam<DocCase> {};

// Each document is read into ql::Point, whose keys include dLon and dLat.
TEST_P(PointDocument, RaisesExactMessageAtPosition) {
  EXPECT_EQ(DocError<ql::Point>(GetParam().doc), GetParam().message);
}

const std::string kAt = "error at line :";

// Text after the closing brace is ignored unless reading its first token fails: "{} end" fails
// because the word meets the end of input, while "{} end " reads. Unknown keys have their values
// skipped loosely, but a skipped value still fails on a misplaced ':', '}' or the end of input.
INSTANTIATE_TEST_SUITE_P(
    Json, PointDocument,
    ::testing::Values(
        DocCase{"Empty", "", kAt + "0 col :0 msg:read object must start with {!"},
        DocCase{"OnlyBlanks", " \n\t", kAt + "1 col :2 msg:read object must start with {!"},
        DocCase{"ArrayInsteadOfObject", "[1]", kAt + "0 col :1 msg:read object must start with {!"},
        // '[' is column 1 of line 2 (the LF is column 0); the reader stands after it.
        DocCase{"ValueErrorAfterToken", "{\n\"dLon\":\n[1]}",
                kAt + "2 col :2 msg:not a valid float point number."},
        DocCase{"CarriageReturnTakesNoColumn", "{\r\n\"dLon\":\r\n[1]}",
                kAt + "2 col :2 msg:not a valid float point number."},
        DocCase{"SecondDecimalPoint", "{\"dLon\":1.2.3}", kAt + "0 col :11 msg:not a valid number!"},
        DocCase{"PlusAfterExponentIsAWord", "{\"dLon\":1e+5}", kAt + "0 col :12 msg:invalid json document!"},
        DocCase{"NumberAsKey", "{1:2}", kAt + "0 col :2 msg:object key must be string"},
        DocCase{"CommaBeforeClosingBrace", "{\"dLon\":1,}", kAt + "0 col :11 msg:object key must be string"},
        DocCase{"MissingColon", "{\"dLon\" 1}", kAt + "0 col :9 msg:invalid json document!"},
        DocCase{"MissingComma", "{\"dLon\":1 \"dLat\":2}", kAt + "0 col :16 msg:invalid json document!"},
        DocCase{"NotAComment", "/x", kAt + "0 col :1 msg:not a comment!"},
        DocCase{"SlashAtEnd", "{}/", kAt + "0 col :3 msg:not a comment!"},
        DocCase{"UnterminatedQuoteAfterObject", "{} \"abc", kAt + "0 col :7 msg:not a valid quote string!"},
        DocCase{"BareWordRunsToEnd", "{} end", kAt + "0 col :6 msg:not a valid string!"},
        DocCase{"UnclosedObject", "{\"dLon\":1", kAt + "0 col :9 msg:invalid json document!"},
        DocCase{"UnclosedBlockCommentEndsInput", "{\"dLon\":1 /* x", kAt + "0 col :14 msg:invalid json document!"},
        DocCase{"NumberAfterObjectIgnored", "{} 12", ""}, DocCase{"PunctuationAfterObjectIgnored", "{}]", ""},
        DocCase{"QuotedStringAfterObjectIgnored", "{} \"x\" trailing", ""},
        DocCase{"BareWordAfterObjectEndsAtBlank", "{} end ", ""},
        DocCase{"BlockCommentBetweenKeyAndColon", "{\"dLon\" /* c */ : 1}", ""},
        DocCase{"LineCommentToEnd", "{\"dLon\":1} // done", ""},
        DocCase{"CommentsEverywhere", "/*a*/{//b\n\"dLon\"/**/:/***/2/*/ */}", ""},
        DocCase{"BareWordKeysAndValues", "{dLon:1, dLat:true}", ""},
        // A quoted "}" counts as the closing brace: the object is taken as empty.
        DocCase{"QuotedBraceAsFirstKey", "{\"}\":5}", ""},
        DocCase{"UnknownKeyWithoutValue", "{\"x\":, \"dLat\":1, \"y\":}", ""},
        DocCase{"LooseSkippedValues", "{\"x\":{a:1 b:2,}, \"y\":[1 2 3,], \"z\":{1:2}, \"dLon\":4}", ""},
        DocCase{"SkippedKeyOnPunctuation", "{\"x\":{:1}}", kAt + "0 col :7 msg:invalid json document!"},
        DocCase{"SkippedObjectWithoutColon", "{\"x\":{a 1}}", kAt + "0 col :9 msg:invalid json document!"},
        DocCase{"SkippedArrayMeetsEnd", "{\"x\":[1,2", kAt + "0 col :9 msg:invalid json document!"},
        DocCase{"SkippedArrayMeetsColon", "{\"x\":[1:2]}", kAt + "0 col :8 msg:invalid json document!"},
        DocCase{"SkippedArrayMeetsBrace", "{\"x\":[}]}", kAt + "0 col :7 msg:invalid json document!"},
        DocCase{"SkippedObjectMeetsEnd", "{\"x\":{a:1", kAt + "0 col :9 msg:invalid json document!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Json, QuotedStringBrokenByLineFeedReportsTheNextLine) {
  EXPECT_EQ(DocError<jt::Str>("{\"s\":\"ab\ncd\"}"), kAt + "1 col :0 msg:not a valid quote string!");
}

TEST(Json, NulByteEndsTheDocument) {
  // The explicit length 20 keeps the embedded NUL inside the std::string; the buffer continues
  // past it, yet the reader stops at the NUL.
  const std::string afterValue("{\"dLon\":1\0,\"dLat\":2}", 20);
  const std::string afterComma("{\"dLon\":1,\0\"dLat\":2}", 20);
  // The NUL right after 1 reads as end of input, so the object is unclosed at col 9.
  EXPECT_EQ(DocError<ql::Point>(afterValue), kAt + "0 col :9 msg:invalid json document!");
  // After the comma, the NUL becomes the next token, an end token rather than a key string.
  EXPECT_EQ(DocError<ql::Point>(afterComma), kAt + "0 col :10 msg:object key must be string");
}

TEST(Json, LengthLimitEndsTheDocumentWithoutReadingPastIt) {
  // The byte at the limit is not part of the text: "{}" of "{}x" reads, and a cut object fails.
  EXPECT_EQ(DocError<ql::Point>("{}x", 2), "");
  // A length of 10 cuts "{\"dLon\":12}" just before '}', so 12 is the last token and the error
  // comes at col 10.
  EXPECT_EQ(DocError<ql::Point>("{\"dLon\":12}", 10), kAt + "0 col :10 msg:invalid json document!");
  // A heap copy without any terminator: ASan catches any read at or after the limit.
  for (const std::string doc :
       {"{\"dLon\":12", "{\"dLon\":\"ab", "{\"dLon\":ab", "{\"dLon\":1 /* c", "{\"d\":[1,"}) {
    SCOPED_TRACE(doc);
    // bytes holds exactly the characters with no terminator, so a read at data() + size() falls
    // outside the allocation.
    std::vector<char> bytes(doc.begin(), doc.end());
    ql::Point p;
    EXPECT_THROW(ajson::load_from_buff(p, bytes.data(), bytes.size()), ajson::exception);
  }
  ql::Point p;
  // '}' is the last byte, so the object closes exactly at the limit; the bare key dLon and the
  // quoted "5" both read, and "5" gives 5.0 through the string path of the float reader.
  const std::vector<char> word = {'{', 'd', 'L', 'o', 'n', ':', '"', '5', '"', '}'};
  ajson::load_from_buff(p, word.data(), word.size());
  EXPECT_EQ(p.dLon, 5.0);
}

TEST(Json, NestingIsBoundedWhenReadAndWhenSkipped) {
  std::string readDeep, objects;
  // Each repetition adds an object and an array, read as Tree and its kids vector; 100000
  // repetitions go far past 512 levels.
  for (int i = 0; i < 100000; ++i) readDeep += "{\"kids\":[";
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  // Three routes to depth: members that are read, arrays skipped under an unknown key, and objects
  // skipped under "x", which jt::Tree lacks.
  for (const std::string& doc : {readDeep, "{\"unknown\":" + std::string(100000, '['), "{\"x\":" + objects}) {
    const std::string message = DocError<jt::Tree>(doc);
    // Only the message part is matched, because the line and column where the bound trips are not
    // fixed by the test.
    EXPECT_NE(message.find("msg:json nesting deeper than 512 levels!"), std::string::npos) << message;
  }
  // Moderate depth still reads, and the guard is released on the way out.
  std::string ok;
  for (int i = 0; i < 200; ++i) ok += "{\"kids\":[";
  for (int i = 0; i < 200; ++i) ok += "]}";
  // Inserts 300 nested skipped arrays before the final '}', that is, in the outermost object after
  // its kids. This reads only if the depth used by the 200 read levels was given back as they
  // closed.
  ok.insert(ok.size() - 1, ", \"x\":" + std::string(300, '[') + std::string(300, ']'));
  EXPECT_EQ(DocError<jt::Tree>(ok), "");
}

TEST(Json, ExceptionFromCompleteText) {
  // The string form takes an already formatted message and uses it as what() unchanged.
  const ajson::exception e(std::string("error at line :1 col :2 msg:x in tile file a/b"));
  EXPECT_STREQ(e.what(), "error at line :1 col :2 msg:x in tile file a/b");
  // The (line, column, message) form prints the numbers in full; SIZE_MAX is expected to print as
  // 18446744073709551615.
  const ajson::exception big(SIZE_MAX, 0, "m");
  EXPECT_STREQ(big.what(), "error at line :18446744073709551615 col :0 msg:m");
}

// ---- tokens --------------------------------------------------------------------------------

TEST(Json, TokenKindsAndTexts) {
  // Token texts keep their escapes raw: the first token's text is a\"b with the backslash still in
  // it. The block comment yields no token.
  const std::string text = "\"a\\\"b\" word -12 7 -1.5e2 : /* c */ ,";
  ajson::reader rd(text.c_str(), kNoLimit);
  struct Expect {
    int type;
    std::string str;
    bool neg;
  };
  // A leading '-' sets neg_ and makes an integer t_int rather than t_uint; '.' or 'e' makes
  // t_number. Past the end, every further token is t_end with a one-NUL text.
  const Expect expected[] = {{ajson::token::t_string, "a\\\"b", false},
                             {ajson::token::t_string, "word", false},
                             {ajson::token::t_int, "-12", true},
                             {ajson::token::t_uint, "7", false},
                             {ajson::token::t_number, "-1.5e2", true},
                             {ajson::token::t_ctrl, ":", false},
                             {ajson::token::t_ctrl, ",", false},
                             {ajson::token::t_end, std::string(1, '\0'), false},
                             {ajson::token::t_end, std::string(1, '\0'), false}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.str);
    // peek() returns the current token without consuming it; next() moves on to the following one.
    const ajson::token& tok = rd.peek();
    EXPECT_EQ(tok.type_, e.type);
    EXPECT_EQ(std::string(tok.str_.str, tok.str_.len), e.str);
    EXPECT_EQ(tok.neg_, e.neg);
    rd.next();
  }
}

TEST(Json, LineCommentToEndGivesEndToken) {
  ajson::reader rd("// only a comment", kNoLimit);
  // A line comment that runs to the end of input leaves only the end token.
  EXPECT_EQ(rd.peek().type_, ajson::token::t_end);
}

// ---- numbers -------------------------------------------------------------------------------

struct DoubleCase {
  const char* text;
  // Hex float literals pin the exact bits expected from a reader that scales by 0.1 per digit,
  // which can differ from correctly rounded decimal conversion.
  double expected;  // compared bit for bit
};

TEST(Json, NumbersAreBuiltDigitByDigit) {
  const double inf = std::numeric_limits<double>::infinity();
  // 18446744073709551617 is 2^64 + 1 and wraps to 1, and 9007199254740993 is 2^53 + 1, which
  // rounds to 2^53. A huge exponent saturates to infinity or zero, and a zero mantissa stays 0
  // whatever its exponent.
  const DoubleCase cases[] = {
      {"0.3", 0x1.3333333333334p-2},   // 3 x 0.1, one ulp above the nearest double
      {"1e-2", 0x1.47ae147ae147cp-7},  // 1 x 0.1 x 0.1
      {"0.7", 0x1.6666666666667p-1},
      {"-0.000001", -0x1.0c6f7a0b5ed8fp-20},
      {"123.456e2", 0x1.81cccccccccccp+13},
      {"2.5e-3", 0x1.47ae147ae147cp-9},
      {"116.3914", 116.3914},
      {"39.90734", 39.90734},
      {"1.5", 1.5},
      {"1e3", 1000.0},
      {"1E3", 1000.0},
      {"-.5", -0.5},
      {"1.", 1.0},
      {"01", 1.0},
      {"1.5e", 1.5},  // no exponent digits: the number ends after the letter
      {"2e-", 2.0},
      {"18446744073709551617", 1.0},  // wraps modulo 2^64
      {"9007199254740993", 9007199254740992.0},
      {"1e400", inf},
      {"1e99999999999999999999", inf},  // exponent saturates instead of overflowing
      {"-1e99999999999", -inf},
      {"1e-400", 0.0},
      {"5e-99999999999999999999", 0.0},
      {"0e999999999", 0.0},
      {"0.000000000000000000000000000000000000000000000000000000000000001", 0x1.a53fc9631d127p-210},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The value streamed after the check prints the actual result when the bits differ.
    EXPECT_EQ(Bits(ReadValue<double>(c.text)), Bits(c.expected)) << ReadValue<double>(c.text);
  }
}

// A lone '-' has no digits and reads as zero, a negative zero for the floating types, while the
// unsigned reader rejects the sign.
TEST(Json, LoneMinusIsZero) {
  EXPECT_EQ(ReadValue<int>("-"), 0);
  EXPECT_EQ(ReadValue<long>("-"), 0);
  EXPECT_TRUE(std::signbit(ReadValue<double>("-")));
  EXPECT_EQ(ReadValue<double>("-"), 0.0);
  EXPECT_TRUE(std::signbit(ReadValue<float>("-")));
  EXPECT_EQ(ValueError<unsigned long>("-"), "assign a negative signed integral to unsigned integral number.");
}

// ---- scalar conversions --------------------------------------------------------------------

struct IntCase {
  const char* text;
  long expected;        // for int and long alike unless noted
  std::string message;  // "" = reads
};

TEST(Json, IntReader) {
  // Booleans, null and quoted numbers are accepted; a quoted " -12xyz" goes through strtoll, which
  // skips blanks and stops at x. Fractions truncate toward zero. 2147483648 is 2^31, whose low 32
  // bits make INT_MIN, and 4294967297 is 2^32 + 1, which gives 1.
  const IntCase cases[] = {
      {"true", 1, ""},
      {"TRUE", 1, ""},
      {"\"tRuE\"", 1, ""},
      {"false", 0, ""},
      {"null", 0, ""},
      {"\"12\"", 12, ""},
      {"\" -12xyz\"", -12, ""},
      {"+5", 5, ""},
      {"8.9", 8, ""},
      {"-8.9", -8, ""},
      {"-0.5", 0, ""},
      {"-2147483648", INT_MIN, ""},
      {"2147483648", INT_MIN, ""},  // low 32 bits
      {"4294967297", 1, ""},
      {"18446744073709551617", 1, ""},
      {"\"99999999999999999999\"", -1, ""},  // strtoll saturates, then the low 32 bits
      {"1e10", INT_MIN, ""},                 // out of range: INT_MIN, never undefined
      {"-1e10", INT_MIN, ""},
      {"1e400", INT_MIN, ""},
      {"[", 0, "not a valid signed integral like number."},
      {"}", 0, "not a valid signed integral like number."},
      {"", 0, "not a valid signed integral like number."},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The message is checked first so that ReadValue, which throws, is called only for cases that
    // read.
    EXPECT_EQ(ValueError<int>(c.text), c.message);
    if (c.message.empty()) {
      EXPECT_EQ(ReadValue<int>(c.text), c.expected);
    }
  }
}

TEST(Json, LongReader) {
  // For long, 2^32 + 1 fits, 2^63 wraps to LONG_MIN, a quoted 99999999999999999999 saturates in
  // strtoll to LONG_MAX, and 1e19, which is out of range, gives LONG_MIN.
  const IntCase cases[] = {
      {"true", 1, ""},
      {"-8.9", -8, ""},
      {"4294967297", 4294967297L, ""},
      {"18446744073709551617", 1, ""},
      {"-9223372036854775808", LONG_MIN, ""},
      {"9223372036854775808", LONG_MIN, ""},  // wraps
      {"\"99999999999999999999\"", LONG_MAX, ""},
      {"1e19", LONG_MIN, ""},
      {"-1e19", LONG_MIN, ""},
      {"{", 0, "not a valid signed integral like number."},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValueError<long>(c.text), c.message);
    if (c.message.empty()) {
      EXPECT_EQ(ReadValue<long>(c.text), c.expected);
    }
  }
}

TEST(Json, UnsignedLongReader) {
  struct Case {
    const char* text;
    unsigned long expected;
    std::string message;
  };
  // A quoted "-1" goes through strtoull and gives ULONG_MAX, while a bare -5 or -0.5 is rejected
  // with separate messages for integer and float tokens. 1e19 still fits in 64 bits; 1e20 does not
  // and gives 0.
  const Case cases[] = {
      {"true", 1, ""},
      {"\"12\"", 12, ""},
      {"\"-1\"", ULONG_MAX, ""},  // strtoull
      {"18446744073709551615", ULONG_MAX, ""},
      {"18446744073709551617", 1, ""},
      {"12.9", 12, ""},
      {"1e19", 10000000000000000000UL, ""},
      {"1e20", 0, ""},  // beyond the type: 0, never undefined
      {"-5", 0, "assign a negative signed integral to unsigned integral number."},
      {"-0.5", 0, "assign a negative float point to unsigned integral number."},
      {"[", 0, "not a valid unsigned integral like number."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValueError<unsigned long>(c.text), c.message);
    if (c.message.empty()) {
      EXPECT_EQ(ReadValue<unsigned long>(c.text), c.expected);
    }
  }
}

TEST(Json, DoubleAndFloatReaders) {
  // Quoted values go through strtold, so "0.3" gives the nearest double, while bare tokens are
  // built digit by digit. Here true and a bare word both give 0.0.
  const DoubleCase cases[] = {
      {"\"1.5\"", 1.5},      {"true", 0.0}, {"+5", 5.0},      {".5", 0.5}, {"-7", -7.0},
      {"\"  2.25 \"", 2.25}, {"abc", 0.0},  {"\"0.3\"", 0.3},  // strtold rounds correctly, unlike tokens
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Bits(ReadValue<double>(c.text)), Bits(c.expected));
  }
  // The float comes from narrowing the token's double, so "0.3" equals 3 × 0.1 rounded to float.
  EXPECT_EQ(ReadValue<float>("0.3"), static_cast<float>(0x1.3333333333334p-2));
  EXPECT_EQ(ReadValue<float>("-3"), -3.0f);
  EXPECT_EQ(ReadValue<float>("\"2.5\""), 2.5f);
  // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216.
  EXPECT_EQ(ReadValue<float>("16777217"), 16777216.0f);
  // Punctuation and an empty input fail in both floating readers with the same message.
  for (const char* bad : {"[", "{", ":", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ValueError<double>(bad), "not a valid float point number.");
    EXPECT_EQ(ValueError<float>(bad), "not a valid float point number.");
  }
}

TEST(Json, BoolReader) {
  struct Case {
    const char* text;
    bool expected;
  };
  // Words are compared with true ignoring case, and anything else, even "truex", is false; numbers
  // are true when non-zero, so -1 and 0.1 are true while 0.0 and a lone '-' are false.
  const Case cases[] = {{"\"True\"", true}, {"true", true}, {"yes", false}, {"\"truex\"", false}, {"-1", true},
                        {"0", false},       {"0.0", false}, {"0.1", true},  {"-", false},         {"2", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadValue<bool>(c.text), c.expected);
  }
  // Of the inputs here, only punctuation is an error for bool.
  EXPECT_EQ(ValueError<bool>("{"), "not a valid bool.");
}

// ---- strings and escapes -------------------------------------------------------------------

TEST(Json, StringEscapes) {
  struct Case {
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      {"null", "null"},
      {"\"\"", ""},
      {"\"a\\\"b\\\\c\\/d\"", "a\"b\\c/d"},
      {"\"\\b\\f\\n\\r\\t\"", "\b\f\n\r\t"},
      {"\"\\u0041\\u00e9\\u00E9\"", "A\xC3\xA9\xC3\xA9"},
      {"\"\\u07FF\\u0800\\uFFFF\"", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {"\"\\uD83D\\uDE00\"", "\xED\xA0\xBD\xED\xB8\x80"},  // halves are not combined
      {"\"\xC3\xA9\t\r\"", "\xC3\xA9\t\r"},                // raw bytes kept as they are
      {"\"x\\u00411\"", "xA1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadValue<std::string>(c.text), c.expected);
  }
  for (const char* bad : {"\"\\u0000\"", "\"\\q\"", "\"\\u12\"", "\"\\u004G\"", "12", "-1.5", "[", "{"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ValueError<std::string>(bad), "not a valid string.");
  }
}

TEST(Json, FailedUnescapeKeepsTextUpToTheBadEscape) {
  // Starts non-empty; the "ab" result shows that escape_string replaces out rather than appending
  // to it.
  std::string out = "old";
  // Decoding stops at \q and returns false, leaving in out the text decoded before it.
  EXPECT_FALSE(ajson::escape_string(out, "ab\\qcd", 6));
  EXPECT_EQ(out, "ab");
  // A backslash as the last of the 3 bytes has nothing after it to escape.
  EXPECT_FALSE(ajson::escape_string(out, "ab\\", 3));  // a lone backslash at the end
  // The length counts source bytes: 4 for x, backslash, t and y.
  EXPECT_TRUE(ajson::escape_string(out, "x\\ty", 4));
  EXPECT_EQ(out, "x\ty");
}

TEST(Json, HexDigitsAndTrueTest) {
  EXPECT_EQ(ajson::char_to_hex('7'), 7);
  EXPECT_EQ(ajson::char_to_hex('f'), 15);
  EXPECT_EQ(ajson::char_to_hex('F'), 15);
  // 16 marks any character that is not a hex digit, including a byte above 0x7F.
  EXPECT_EQ(ajson::char_to_hex('g'), 16);
  EXPECT_EQ(ajson::char_to_hex('\xE9'), 16);
  // read_utf needs four hex digits within its length; with 3 it gives 0.
  EXPECT_EQ(ajson::read_utf("00e9", 4), 0xE9u);
  EXPECT_EQ(ajson::read_utf("00e9", 3), 0u);
}

// ---- document values -----------------------------------------------------------------------

TEST(Json, DocumentNumbersKeepTheirBits) {
  jt::Num n;
  // Numbers in a document go through the same digit-by-digit build as single tokens, so 0.3 here
  // has the same bits as in NumbersAreBuiltDigitByDigit.
  const std::string doc = "{\"v\":[0.3, -0.000001, 1e-2, 7], \"d\":-.5}";
  ajson::load_from_buff(n, doc.c_str(), kNoLimit);
  // ASSERT ends the test before v is indexed if the array did not yield four elements.
  ASSERT_EQ(n.v.size(), 4u);
  EXPECT_EQ(Bits(n.v[0]), Bits(0x1.3333333333334p-2));
  EXPECT_EQ(Bits(n.v[1]), Bits(-0x1.0c6f7a0b5ed8fp-20));
  EXPECT_EQ(Bits(n.v[2]), Bits(0x1.47ae147ae147cp-7));
  EXPECT_EQ(n.v[3], 7.0);
  EXPECT_EQ(n.d, -0.5);
}

}  // namespace
