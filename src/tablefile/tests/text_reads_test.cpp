// The reader's forms of a text read (a new string, into a string reused, a
// view of the buffer) take quick paths when the text lies whole in the
// buffer. Each must give what the general path gives (a reader with a
// one-byte buffer, which takes none of them): the same text, position and
// failure, wherever the value falls in the buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "stream_bytes.h"
#include "tablefile/reader.h"

namespace zam {
namespace {

using test::Fill;

class CopyingStream : public TMemoryStream {};

std::string Counted(std::uint8_t tag, const std::string& payload, std::int32_t count) {
  const auto n = static_cast<std::uint32_t>(count);
  std::string out{static_cast<char>(tag), static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF),
                  static_cast<char>(n >> 16 & 0xFF), static_cast<char>(n >> 24)};
  return out + payload;
}

std::string Short(const std::string& text) { return std::string{tagString, static_cast<char>(text.size())} + text; }

std::string Letters(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// Encoded values of every text tag and length class, some corrupt.
std::vector<std::string> TextValues() {
  std::vector<std::string> values;
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 14u, 15u, 16u, 17u, 40u, 255u})
    values.push_back(Short(Letters(n)));
  values.push_back(Short(std::string("ab\0cd\xA4\xA4", 7)));  // a zero and high bytes, as they stand
  for (std::int32_t n : {0, 5, 16, 300}) values.push_back(Counted(tagLString, Letters(static_cast<std::size_t>(n)), n));
  values.push_back(Counted(tagLString, "abc", -1));                    // a negative count
  values.push_back(Counted(tagLString, "abc", 70000));                 // more than the stream holds
  const std::string chinese = "\xE7\xB4\x9A\xE8\xB7\x9D\xE4\xB8\xAD";  // 級距中
  values.push_back(Counted(tagUTF8String, chinese, 9));
  values.push_back(Counted(tagUTF8String, "seven bit", 9));
  values.push_back(Counted(tagUTF8String, chinese.substr(0, 8), 8));  // cut short: an empty text
  values.push_back(Counted(tagWString, std::string("\x1A\x7D\x41\x00", 4), 2));
  values.push_back(std::string{tagInt8, 5});  // not a text
  return values;
}

struct Result {
  std::string text;
  std::int64_t position = 0;
  bool operator==(const Result&) const = default;
};

Result ReadText(TReader& r, const std::function<std::string(TReader&)>& read) {
  Result out;
  try {
    out.text = read(r);
  } catch (const EReadError& e) {
    out.text = std::string("error: ") + e.what();
  }
  out.position = r.Position();
  return out;
}

using ReadForm = std::function<std::string(TReader&)>;

TEST(TextReads, EveryFormAsTheGeneralPathAtEveryBufferPosition) {
  std::string reused, scratch;
  const std::vector<std::pair<const char*, ReadForm>> forms = {
      {"new string", [](TReader& r) { return r.GetString(); }},
      {"into a string reused",
       [&reused](TReader& r) {
         r.GetString(reused);
         return reused;
       }},
      {"into a longer string",
       [](TReader& r) {
         std::string out(40, 'x');
         r.GetString(out);
         return out;
       }},
      {"view", [&scratch](TReader& r) { return std::string(r.GetStringView(scratch)); }},
  };
  const std::vector<std::string> values = TextValues();
  for (const std::string& value : values) {
    // The value twice after `lead` one-byte values, whole and cut short.
    for (int lead = 0; lead < 40; ++lead) {
      const std::string whole = "TPF0" + std::string(static_cast<std::size_t>(lead), tagTrue) + value + value;
      for (const std::string& bytes : {whole, whole.substr(0, whole.size() - 1)}) {
        const auto readAll = [&](TMemoryStream& m, std::int32_t bufferSize, const ReadForm& read) {
          Fill(m, bytes);
          TReader r(m, bufferSize);
          r.GetSignature();
          for (int i = 0; i < lead; ++i) r.GetBoolean();
          return std::vector<Result>{ReadText(r, read), ReadText(r, read)};
        };
        CopyingStream general;
        const std::vector<Result> expected = readAll(general, 1, forms[0].second);
        for (const auto& [name, read] : forms) {
          for (std::int32_t bufferSize : {16, 32, 64, 16384}) {
            TMemoryStream lent;
            CopyingStream copying;
            ASSERT_EQ(readAll(lent, bufferSize, read), expected)
                << name << ", lent, buffer " << bufferSize << ", lead " << lead << ", " << test::ToHex(bytes);
            ASSERT_EQ(readAll(copying, bufferSize, read), expected)
                << name << ", copied, buffer " << bufferSize << ", lead " << lead << ", " << test::ToHex(bytes);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zam
