// Arbitrary bytes through the typed value reader. The first input byte
// picks the buffer size and seeds the choice of operations; the rest is the
// stream. Only EReadError (and EOverflow from the currency step) may come
// out of the reader; anything else escapes and aborts.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/extended.h"
#include "platform/memory_stream.h"
#include "tablefile/reader.h"

namespace {

using namespace zam;

void Check(bool condition) {
  if (!condition) std::abort();
}

void UseFloat(const Extended& x) {
  volatile double d = ExtendedToDouble(x);
  (void)d;
  try {
    volatile std::int64_t count = ExtendedToCurrency(x);
    (void)count;
  } catch (const EOverflow&) {
  }
}

// One operation: mostly the one the next tag asks for, sometimes any.
void Step(TReader& r, std::uint32_t choice) {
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
    case 0: {
      volatile std::int32_t v = r.GetInteger();
      (void)v;
      break;
    }
    case 1:
      UseFloat(r.GetFloat());
      break;
    case 2: {
      const std::string s = r.GetString();
      Check(s.size() <= 0x7FFFFFFF);
      break;
    }
    case 3: {
      volatile bool b = r.GetBoolean();
      (void)b;
      break;
    }
    case 4:
      r.GetListStart();
      break;
    case 5:
      r.GetListEnd();
      break;
    case 6: {
      volatile bool b = r.AtListEnd();
      (void)b;
      break;
    }
    case 7: {
      volatile int t = r.PeekTag();
      (void)t;
      break;
    }
    default:
      r.SkipOneValue();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  TMemoryStream m;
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
          Step(r, state >> 16);
        } catch (const EReadError& e) {
          if (std::strcmp(e.what(), "Stream read error") == 0) throw;  // end of data
        }
        Check(r.Position() >= before && r.Position() <= m.Size());
      }
    } catch (const EReadError&) {
    }
    Check(r.Position() >= 0 && r.Position() <= m.Size());
  }
  Check(m.Position() >= 0 && m.Position() <= m.Size());
  return 0;
}
