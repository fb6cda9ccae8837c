/*
 * Checks TzamBinaryStreamFormat's settings and events through a table saved to bytes and loaded
 * back. The tests cover the default flag sets, the fixed version text, the floor on the buffer
 * size, and which settings Assign takes over. They also check the order of the four save and load
 * events, and that the compress and decompress handlers alone decide the stored bytes.
 */
#include <gtest/gtest.h>

#include "memtable/mem_table.h"
#include "platform/memory_stream.h"
#include "table_fixtures.h"
#include "table_helpers.h"
#include "tablefile/binary_stream_format.h"

namespace zam {
namespace {

using test::Contents;
using test::Fill;
using test::ToHex;

// SetVersion leaves the reported version unchanged; the binary format always reports "3.00", while
// the base format reports "1.00".
TEST(BinaryFormatConfig, DefaultsAreTheSystemsConfiguration) {
  TzamBinaryStreamFormat f;
  EXPECT_EQ(f.sfUsingIndex, TzamStreamFlagUsingIndexs({sfSaveUsingIndex}));
  EXPECT_EQ(f.sfData, TzamStreamFlagsData({sfSaveData, sfLoadData}));
  EXPECT_TRUE(f.sfCalculated.Empty());
  EXPECT_TRUE(f.sfLookup.Empty());
  EXPECT_EQ(f.sfNonVisible, TzamStreamFlagsNonVisible({sfSaveNonVisible, sfLoadNonVisible}));
  EXPECT_EQ(f.sfBlobs, TzamStreamFlagsBlobs({sfSaveBlobs, sfLoadBlobs}));
  EXPECT_EQ(f.sfDef, TzamStreamFlagsDef({sfSaveDef, sfLoadDef}));
  EXPECT_EQ(f.sfIndexDef, TzamStreamFlagsIndexDef({sfSaveIndexDef, sfLoadIndexDef}));
  EXPECT_EQ(f.sfFiltered, TzamStreamFlagsFiltered({sfSaveFiltered}));
  EXPECT_EQ(f.sfIgnoreRange, TzamStreamFlagsIgnoreRange({sfSaveIgnoreRange}));
  EXPECT_EQ(f.sfIgnoreMasterDetail, TzamStreamFlagsIgnoreMasterDetail({sfSaveIgnoreMasterDetail}));
  EXPECT_TRUE(f.sfDeltas.Empty());
  EXPECT_TRUE(f.sfDontFilterDeltas.Empty());
  EXPECT_TRUE(f.sfAppend.Empty());
  EXPECT_EQ(f.sfFieldKind, TzamStreamFlagsFieldKind({sfSaveFieldKind}));
  EXPECT_EQ(f.sfFromStart, TzamStreamFlagsFromStart({sfLoadFromStart}));
  EXPECT_EQ(f.sfDataTypeHeader, TzamStreamFlagDataTypeHeaders({sfSaveDataTypeHeader, sfLoadDataTypeHeader}));
  EXPECT_EQ(f.BufferSize(), 16384);
  EXPECT_EQ(f.Version(), "3.00");
  f.SetVersion("9.99");
  EXPECT_EQ(f.Version(), "3.00");
  TzamCustomStreamFormat base;
  EXPECT_EQ(base.Version(), "1.00");
}

// 100 and −1 both read back as 16384, while 65536 is kept.
TEST(BinaryFormatConfig, BufferSizeHasAFloor) {
  TzamBinaryStreamFormat f;
  f.SetBufferSize(100);
  EXPECT_EQ(f.BufferSize(), 16384);
  f.SetBufferSize(-1);
  EXPECT_EQ(f.BufferSize(), 16384);
  f.SetBufferSize(65536);
  EXPECT_EQ(f.BufferSize(), 65536);
}

// Each set in the source, and its buffer size, differs from its default. A copied setting
// therefore reads equal to the source, while one not copied keeps its default.
TEST(BinaryFormatConfig, AssignCopiesTheFifteenCommonSetsOnly) {
  TzamBinaryStreamFormat source;
  source.sfData = {};
  source.sfCalculated = {sfSaveCalculated, sfLoadCalculated};
  source.sfLookup = {sfLoadLookup};
  source.sfNonVisible = {};
  source.sfBlobs = {sfLoadBlobs};
  source.sfDef = {sfSaveDef};
  source.sfIndexDef = {};
  source.sfFiltered = {};
  source.sfIgnoreRange = {};
  source.sfIgnoreMasterDetail = {};
  source.sfDeltas = {sfSaveDeltas};
  source.sfDontFilterDeltas = {sfSaveDontFilterDeltas};
  source.sfAppend = {sfSaveInsert};
  source.sfFieldKind = {sfLoadFieldKind};
  source.sfFromStart = {};
  source.sfUsingIndex = {};
  source.sfDataTypeHeader = {};
  source.SetBufferSize(50000);

  TzamBinaryStreamFormat target;
  target.Assign(source);
  EXPECT_EQ(target.sfData, source.sfData);
  EXPECT_EQ(target.sfCalculated, source.sfCalculated);
  EXPECT_EQ(target.sfLookup, source.sfLookup);
  EXPECT_EQ(target.sfNonVisible, source.sfNonVisible);
  EXPECT_EQ(target.sfBlobs, source.sfBlobs);
  EXPECT_EQ(target.sfDef, source.sfDef);
  EXPECT_EQ(target.sfIndexDef, source.sfIndexDef);
  EXPECT_EQ(target.sfFiltered, source.sfFiltered);
  EXPECT_EQ(target.sfIgnoreRange, source.sfIgnoreRange);
  EXPECT_EQ(target.sfIgnoreMasterDetail, source.sfIgnoreMasterDetail);
  EXPECT_EQ(target.sfDeltas, source.sfDeltas);
  EXPECT_EQ(target.sfDontFilterDeltas, source.sfDontFilterDeltas);
  EXPECT_EQ(target.sfAppend, source.sfAppend);
  EXPECT_EQ(target.sfFieldKind, source.sfFieldKind);
  EXPECT_EQ(target.sfFromStart, source.sfFromStart);
  // Not copied.
  EXPECT_EQ(target.sfUsingIndex, TzamStreamFlagUsingIndexs({sfSaveUsingIndex}));
  EXPECT_EQ(target.sfDataTypeHeader, TzamStreamFlagDataTypeHeaders({sfSaveDataTypeHeader, sfLoadDataTypeHeader}));
  EXPECT_EQ(target.BufferSize(), 16384);
}

TEST(BinaryFormatEvents, SaveAndLoadEventsComeInOrder) {
  TzamMemTable t;
  test::MakeTwoFieldTable(t);
  test::AppendRow(t, 7, "AB");
  TzamBinaryStreamFormat f;
  std::vector<std::string> seen;
  // The handler is given the format object itself, checked here by address; "?" would mark any
  // other object.
  f.OnBeforeSave = [&](TzamCustomStreamFormat& s) { seen.push_back(&s == &f ? "before save" : "?"); };
  f.OnAfterSave = [&](TzamCustomStreamFormat&) { seen.push_back("after save"); };
  f.OnBeforeLoad = [&](TzamCustomStreamFormat&) { seen.push_back("before load"); };
  f.OnAfterLoad = [&](TzamCustomStreamFormat&) { seen.push_back("after load"); };
  const std::string bytes = test::SaveBytes(t, f);
  test::LoadBytes(t, bytes, f);
  // Both save events come around the save, and both load events come after it, around the load.
  EXPECT_EQ(seen, (std::vector<std::string>{"before save", "after save", "before load", "after load"}));
}

// The compress handlers see the whole plain file in a memory stream and
// decide what the target stream holds.
TEST(BinaryFormatEvents, CompressAndDecompressTransformTheWholeFile) {
  TzamMemTable t;
  test::MakeTwoFieldTable(t);
  test::AppendRow(t, 7, "AB");
  TzamBinaryStreamFormat f;
  // XOR with 0x5A undoes itself, so one lambda serves both directions. It reads the source stream
  // from position 0 for its whole Size, wherever the stream stood.
  auto flip = [](TStream& from, TStream& to) {
    std::string bytes(static_cast<std::size_t>(from.Size()), '\0');
    from.SetPosition(0);
    from.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    for (char& c : bytes) c = static_cast<char>(c ^ 0x5A);
    to.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  };
  f.OnCompress = [&](TDataSet&, TStream& plain, TStream& target) { flip(plain, target); };
  f.OnDeCompress = [&](TDataSet&, TStream& source, TStream& plain) { flip(source, plain); };
  const std::string stored = test::SaveBytes(t, f);
  // Undoing the XOR in the test gives exactly the plain file of this table. So the handler saw the
  // whole file, and the stored bytes are only what it wrote.
  std::string plain = stored;
  for (char& c : plain) c = static_cast<char>(c ^ 0x5A);
  EXPECT_EQ(ToHex(plain), ToHex(test::TwoFieldOneRowFile()));

  // The fresh table u gets no field definitions here, so its row must come from the file that
  // decompress gives back.
  TzamMemTable u;
  test::LoadBytes(u, stored, f);
  EXPECT_EQ(test::RowTexts(u), (std::vector<std::string>{"7|AB"}));
}

}  // namespace
}  // namespace zam
