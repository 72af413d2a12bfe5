// Marks typed in forms that code page 932 lacks are taken in the forms it has,
// everywhere text enters the store.
#include <gtest/gtest.h>

#include "Cp932.h"
#include "FieldValue.h"
#include "test_table_fixture.h"

namespace {

struct FormPair {
  char16_t typed;
  char16_t cp932Form;
  QByteArray bytes;  // the code page 932 bytes of the form
};

const FormPair kPairs[] = {
    {u'\u301C', u'\uFF5E', QByteArray("\x81\x60")},  // WAVE DASH → FULLWIDTH TILDE
    {u'\u2016', u'\u2225', QByteArray("\x81\x61")},  // DOUBLE VERTICAL LINE → PARALLEL TO
    {u'\u2212', u'\uFF0D', QByteArray("\x81\x7c")},  // MINUS SIGN → FULLWIDTH HYPHEN-MINUS
    {u'\u2014', u'\u2015', QByteArray("\x81\x5c")},  // EM DASH → HORIZONTAL BAR
    {u'\u00A2', u'\uFFE0', QByteArray("\x81\x91")},  // CENT SIGN
    {u'\u00A3', u'\uFFE1', QByteArray("\x81\x92")},  // POUND SIGN
    {u'\u00AC', u'\uFFE2', QByteArray("\x81\xca")},  // NOT SIGN
};

QString text(char16_t unit) { return QString(QChar(unit)); }

TEST(Cp932Forms, EveryPairIsReplacedByItsCodePage932Form) {
  for (const FormPair& pair : kPairs) {
    SCOPED_TRACE(QString::number(pair.typed, 16).toStdString());
    EXPECT_TRUE(cp932::firstUnmappable(text(pair.typed)).has_value())
        << "the typed form has no code page 932 form of its own";
    const QString mapped = cp932::withCp932Forms(u"a"_qs + text(pair.typed) + u"あ"_qs);
    EXPECT_EQ(mapped, u"a"_qs + text(pair.cp932Form) + u"あ"_qs);
    EXPECT_FALSE(cp932::firstUnmappable(mapped).has_value());
    EXPECT_EQ(cp932::encode(text(pair.cp932Form)), pair.bytes);
  }
}

TEST(Cp932Forms, OtherTextIsLeftAsItIs) {
  for (const QString& unchanged :
       {u""_qs, u"plain ASCII ~-|"_qs, u"～－∥―￠￡￢表ｱ"_qs, u"한글"_qs, QString::fromUcs4(U"😀")})
    EXPECT_EQ(cp932::withCp932Forms(unchanged), unchanged);
}

// The table of a book; its Correct column holds 20 bytes.
class StoredForms : public StoreFolder {
 protected:
  StoredForms() { createTable(u"b.kqb"_qs, Layouts::book()); }

  FieldDef correct() const { return Layouts::book().fields[2]; }
};

TEST_F(StoredForms, StoredAndCutValuesUseTheForm) {
  for (const FormPair& pair : kPairs) {
    SCOPED_TRACE(QString::number(pair.typed, 16).toStdString());
    // Nine double-byte characters and the mark: 20 bytes exactly once mapped.
    const QString typed = QString(9, u'あ') + text(pair.typed) + u"x"_qs;
    const QString expected = QString(9, u'あ') + text(pair.cp932Form);
    EXPECT_EQ(FieldValue::toStored(correct(), typed, path(u"b.kqb"_qs)).toString(), expected);
    EXPECT_EQ(FieldValue::toKey(correct(), typed, path(u"b.kqb"_qs)).toString(), expected);
  }
}

TEST_F(StoredForms, PostedRowHoldsTheForm) {
  TTable table(database);
  table.TableName = u"b.kqb"_qs;
  table.Open();
  table.Insert();
  table.SetField(Col::Question, u"10〜20"_qs);
  table.SetField(Col::Correct, u"−5"_qs);
  table.Post();
  EXPECT_EQ(table.AsString(Col::Question), u"10～20"_qs);
  EXPECT_EQ(table.AsString(Col::Correct), u"－5"_qs);
  RawDb raw(path(u"b.kqb"_qs));
  EXPECT_EQ(raw.text("SELECT Question FROM data"), u"10～20"_qs);
}

TEST_F(StoredForms, KeyedSearchByEitherFormFindsTheName) {
  createTable(u"Kuser.DB"_qs, Layouts::user(), {{{Col::UserName, u"山田〜太郎"_qs}}});
  for (const QString& typed : {u"山田〜太郎"_qs, u"山田～太郎"_qs}) {
    TTable users(database);
    users.TableName = u"Kuser.DB"_qs;
    users.IndexName = Col::UserName;
    users.Open();
    users.SetKey();
    users.SetKeyField(Col::UserName, typed);
    EXPECT_TRUE(users.GotoKey()) << typed.toStdString();
  }
}

TEST_F(StoredForms, CharacterWithoutCounterpartIsStillRefused) {
  const CaughtError error =
      storeErrorOf([&] { FieldValue::toStored(correct(), u"〜한"_qs, path(u"b.kqb"_qs)); });
  EXPECT_EQ(error.cause, StoreCause::Unmappable);
  EXPECT_EQ(error.file, path(u"b.kqb"_qs));
  EXPECT_TRUE(error.message.contains(u"한"_qs)) << error.message.toStdString();
}

}  // namespace
