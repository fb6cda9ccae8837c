/*
 * Implements the code page 950 and UTF-8 conversions on ICU. Each thread opens its own windows-950
 * converter on first use, set to write '?' both for characters without a mapping and for bytes
 * that form no character. The code page functions size a buffer, call ICU, and retry once with the
 * length ICU reports when the buffer was too small. The UTF-8 functions size their buffer so that
 * no retry is needed. Any ICU failure throws EConvertError.
 */
#include "platform/ansi_system.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include "platform/exceptions.h"

namespace zam {
namespace {

// Bytes that do not form a mapped character become '?', the code page's
// default character, as characters without a mapping do on the way back.
void ToUnicodeDefaultChar(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                          UConverterCallbackReason reason, UErrorCode* err) {
  // Other reasons, such as reset or close, carry no bad input and are left to ICU unchanged.
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;
  const UChar question = u'?';
  // One '?' stands for the whole bad sequence, however many bytes it has.
  ucnv_cbToUWriteUChars(args, &question, 1, 0, err);
}

// Opening a converter loads its table: one per thread, opened on first use.
class Cp950Converter {
 public:
  ~Cp950Converter() {
    if (converter_) ucnv_close(converter_);
  }
  UConverter* Get() {
    if (!converter_) Open();
    return converter_;
  }

 private:
  void Open() {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open("windows-950", &err);
    if (U_FAILURE(err) || !c) throw EConvertError("Code page 950 converter not available");
    // The substitute for characters without a mapping; the substitute callback set on the next
    // line writes it.
    ucnv_setSubstChars(c, "?", 1, &err);
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    ucnv_setToUCallBack(c, ToUnicodeDefaultChar, nullptr, nullptr, nullptr, &err);
    // The error is checked once here, after all three setup calls. A failed call leaves it set,
    // and a set error makes the later ICU calls do nothing.
    if (U_FAILURE(err)) {
      ucnv_close(c);
      throw EConvertError("Code page 950 converter not available");
    }
    converter_ = c;
  }
  UConverter* converter_ = nullptr;
};

UConverter* Cp950() {
  // One converter per thread because an ICU converter keeps conversion state; it is closed when
  // the thread ends.
  thread_local Cp950Converter converter;
  return converter.Get();
}

[[noreturn]] void ConversionFailed() { throw EConvertError("Text conversion failed"); }

}  // namespace

WideString detail::Cp950ToWide(std::string_view ansi) {
  UConverter* c = Cp950();
  // Starts with one unit per byte plus one. On U_BUFFER_OVERFLOW_ERROR, n holds the full length
  // and the second call gets exactly n plus one.
  WideString out(ansi.size() + 1, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(c, out.data(), static_cast<int32_t>(out.size()), ansi.data(),
                            static_cast<int32_t>(ansi.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(n) + 1, u'\0');
    err = U_ZERO_ERROR;
    n = ucnv_toUChars(c, out.data(), static_cast<int32_t>(out.size()), ansi.data(), static_cast<int32_t>(ansi.size()),
                      &err);
  }
  if (U_FAILURE(err)) ConversionFailed();
  out.resize(static_cast<std::size_t>(n));
  return out;
}

AnsiString detail::WideToCp950(std::u16string_view wide) {
  UConverter* c = Cp950();
  // Two bytes per unit covers double-byte output; anything longer takes the retry below.
  AnsiString out(wide.size() * 2 + 1, '\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), wide.data(),
                              static_cast<int32_t>(wide.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(n) + 1, '\0');
    err = U_ZERO_ERROR;
    n = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), wide.data(), static_cast<int32_t>(wide.size()),
                        &err);
  }
  if (U_FAILURE(err)) ConversionFailed();
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  // Three bytes per UTF-16 unit is the most UTF-8 needs, since a four-byte sequence comes from a
  // surrogate pair of two units, so no retry is made.
  std::string out(wide.size() * 3 + 1, '\0');
  int32_t n = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n, wide.data(), static_cast<int32_t>(wide.size()),
                     0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) ConversionFailed();
  out.resize(static_cast<std::size_t>(n));
  return out;
}

WideString Utf8ToWide(std::string_view utf8) {
  // Each UTF-8 byte gives at most one UTF-16 unit, because four bytes give a pair, so the buffer
  // never overflows.
  WideString out(utf8.size() + 1, u'\0');
  int32_t n = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n, utf8.data(), static_cast<int32_t>(utf8.size()),
                       0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) ConversionFailed();
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace zam
