// Arbitrary bytes through the typed value reader. The first input byte
// picks the buffer size and seeds the choice of operations; the rest is the
// stream. Only EReadError (and EOverflow from the currency step) may come
// out of the reader; anything else escapes and aborts.
//
// Differential mode, on every input: the same operations run once on a
// plain memory stream (whose storage the reader reads in place), once on a
// derived one (which the reader copies through its own buffer) and once
// more in place, each run reading a given text by another of the reader's
// forms (a new string, into a string reused, a view); the values,
// positions and failures must agree.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/extended.h"
#include "platform/memory_stream.h"
#include "tablefile/reader.h"

namespace {

using namespace zam;

void Check(bool condition) {
  if (!condition) std::abort();
}

class CopyingStream : public TMemoryStream {};

void UseFloat(const Extended& x, std::string& trace) {
  trace += std::to_string(ExtendedToDouble(x));
  try {
    trace += std::to_string(ExtendedToCurrency(x));
  } catch (const EOverflow&) {
    trace += "overflow";
  }
}

// One operation: mostly the one the next tag asks for, sometimes any. A
// text is read by form (choice / 12 + textForm) % 3.
void Step(TReader& r, std::uint32_t choice, int textForm, std::string& trace) {
  int op = static_cast<int>(choice % 12);
  if (op >= 9) {
    switch (r.PeekTag()) {
      case tagNull:
        op = 5;
        break;
      case tagList:
        op = 4;
        break;
      case tagInt8:
      case tagInt16:
      case tagInt32:
        op = 0;
        break;
      case tagExtended:
      case tagInt64:
        op = 1;
        break;
      case tagString:
      case tagLString:
      case tagWString:
      case tagUTF8String:
        op = 2;
        break;
      case tagFalse:
      case tagTrue:
        op = 3;
        break;
      default:
        op = 8;
        break;
    }
  }
  switch (op) {
    case 0:
      trace += std::to_string(r.GetInteger());
      break;
    case 1:
      UseFloat(r.GetFloat(), trace);
      break;
    case 2: {
      // The reused string keeps the length of an earlier text.
      thread_local std::string reused, scratch;
      std::string_view s;
      std::string made;
      switch ((choice / 12 + static_cast<std::uint32_t>(textForm)) % 3) {
        case 0:
          made = r.GetString();
          s = made;
          break;
        case 1:
          r.GetString(reused);
          s = reused;
          break;
        default:
          s = r.GetStringView(scratch);
          break;
      }
      Check(s.size() <= 0x7FFFFFFF);
      trace += std::to_string(std::hash<std::string_view>()(s));
      break;
    }
    case 3:
      trace += r.GetBoolean() ? "T" : "F";
      break;
    case 4:
      r.GetListStart();
      break;
    case 5:
      r.GetListEnd();
      break;
    case 6:
      trace += r.AtListEnd() ? "E" : "-";
      break;
    case 7:
      trace += std::to_string(r.PeekTag());
      break;
    default:
      r.SkipOneValue();
      break;
  }
}

// The operations the input asks for on `m`; their trace.
std::string Run(TMemoryStream& m, const std::uint8_t* data, std::size_t size, int textForm) {
  const std::uint8_t mode = data[0];
  std::string trace;
  m.WriteBuffer(data + 1, static_cast<std::int64_t>(size - 1));
  m.SetPosition(0);
  const std::int32_t bufferSize = (mode & 0x80) ? 16384 : 1 + (mode & 0x1F);
  {
    TReader r(m, bufferSize);
    std::uint32_t state = mode;
    try {
      r.GetSignature();
      for (std::size_t ops = 0; ops < 4 * size + 16; ++ops) {
        state = state * 1103515245u + 12345u;
        const std::int64_t before = r.Position();
        try {
          Step(r, state >> 16, textForm, trace);
        } catch (const EReadError& e) {
          if (std::strcmp(e.what(), "Stream read error") == 0) throw;  // end of data
          trace += e.what();
        }
        Check(r.Position() >= before && r.Position() <= m.Size());
        trace += "@" + std::to_string(r.Position()) + " ";
      }
    } catch (const EReadError& e) {
      trace += e.what();
    }
    Check(r.Position() >= 0 && r.Position() <= m.Size());
  }
  Check(m.Position() >= 0 && m.Position() <= m.Size());
  trace += "@" + std::to_string(m.Position());
  return trace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TMemoryStream inPlace, inPlaceAgain;
  CopyingStream copying;
  const std::string trace = Run(inPlace, data, size, 0);
  Check(Run(copying, data, size, 1) == trace);
  Check(Run(inPlaceAgain, data, size, 2) == trace);
  return 0;
}
