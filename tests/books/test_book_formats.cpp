// Questions from and to the formats of learning platforms (Moodle XML, GIFT,
// Aiken, QTI 2.1 items and packages): the plain text of their HTML, the
// questions a book cannot hold refused with their place, XML and zip files
// that could do harm refused, and every format reading back what it wrote.
#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <functional>

#include "BookBulk.h"
#include "BookImport.h"
#include "FormatReading.h"
#include "HtmlText.h"
#include "Progress.h"
#include "QtiFormat.h"
#include "QuestionFormats.h"
#include "test_table_fixture.h"

namespace {

using BookQuestion::Question;
using QuestionImport::Level;

}  // namespace

namespace DataFolder {
void PrintTo(const Question& q, std::ostream* os) {
  *os << "{" << BookQuestion::values(q).join(u'|').toStdString() << "}";
}
}  // namespace DataFolder

namespace {

QList<Question> goodRowsOf(const QByteArray& bytes, const QuestionImport::Preview& preview) {
  QList<Question> rows;
  QuestionFormats::forEachGoodRow(bytes, preview, {},
                                  [&](const Question& question) { rows.append(question); });
  return rows;
}

QuestionImport::Preview previewOf(const QByteArray& bytes, BookFormat format) {
  QuestionImport::Options options;
  options.format = format;
  return QuestionFormats::preview(bytes, options, {}, u"in"_qs);
}

// "place|level|message" of every finding, the place as describe() gives it.
QStringList findings(const QuestionImport::Preview& preview) {
  QStringList lines;
  for (const QuestionImport::Issue& issue : preview.issues)
    lines.append(QuestionImport::describe(issue));
  return lines;
}

TEST(HtmlText, PlatformHtmlBecomesTheTextItShows) {
  struct Case {
    QString html;
    QString text;
    QStringList dropped;
  };
  const Case cases[] = {
      {u"<p>一行目</p><p>二行目<br>三行目<br/>四行目<br></br>五行目</p>"_qs,
       u"一行目\n二行目\n三行目\n四行目\n五行目"_qs,
       {}},
      {u"a &amp; b &lt;c&gt; &quot;d&quot; &#x3042;&#12354; &nbsp;e &unknown; f"_qs,
       u"a & b <c> \"d\" ああ  e &unknown; f"_qs,
       {}},
      {u"  spaced\n   out <b>bold</b>  "_qs, u"spaced out bold"_qs, {}},
      {u"<div>see <img src=\"@@PLUGINFILE@@/x.png\" alt=\"x\"> here</div>"_qs,
       u"see here"_qs,
       {u"画像"_qs}},
      {u"<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>"_qs,
       u"1 2\n3"_qs,
       {u"表"_qs}},
      {u"x = <math><mi>y</mi></math>!<script>alert(1)</script>"_qs, u"x = !"_qs, {u"数式"_qs}},
      {u"<ul><li>one</li><li>two</li></ul><!-- note -->"_qs, u"one\ntwo"_qs, {}},
      {u"a < b and c<d"_qs, u"a < b and c<d"_qs, {}},
      {u"<pre>  kept\n  as is</pre>"_qs, u"kept\n  as is"_qs, {}},
      {u"<video src=\"v.mp4\">fallback</video>ok"_qs, u"ok"_qs, {u"音声・動画"_qs}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html.toStdString());
    const HtmlText::Plain plain = HtmlText::toPlain(c.html);
    EXPECT_EQ(plain.text, c.text);
    EXPECT_EQ(plain.dropped, c.dropped);
  }
  EXPECT_EQ(HtmlText::droppedMessage({u"画像"_qs, u"表"_qs}),
            u"画像と表を取り除きました (問題集には入りません)"_qs);
}

// Text in an HTML format is taken as it stands only when the conversion
// would give the same: near misses of that must still be converted.
TEST(HtmlText, TextThatShowsAsWrittenIsTakenAsTheConversionGivesIt) {
  const QString texts[] = {
      u"次のうち「正しい」ものは、どれか"_qs,
      u"one space between"_qs,
      u"two  spaces"_qs,
      u" leading"_qs,
      u"trailing "_qs,
      u"\u3000全角の空白で始まる"_qs,
      u"全角の空白で終わる\u3000"_qs,
      u"中に\u3000全角の空白"_qs,
      u"tab\there"_qs,
      u"line\nbreak"_qs,
      u"carriage\rreturn"_qs,
      u"a &amp; b"_qs,
      u"a <b>bold</b>"_qs,
      u"a > b"_qs,
      u""_qs,
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    for (const QString& format : {u"html"_qs, u"HTML"_qs, u"moodle_auto_format"_qs}) {
      FormatReading::Found found;
      const QString html =
          format == u"moodle_auto_format" ? QString(text).replace(u'\n', u"<br>"_qs) : text;
      EXPECT_EQ(FormatReading::plainText(text, format, found), HtmlText::toPlain(html).text);
      EXPECT_TRUE(found.issues.isEmpty());
    }
  }
}

// A book with every character that one of the formats treats specially.
const QList<Question> kAwkward = {
    {u"He said \"it's\" <b>not</b> & {braces} ~ = # : \\ // 1+1\n二行目 ～〜－ＡＢＣ１２３＃＝｛｝"_qs,
     u"a < b & c"_qs, u"{=x}"_qs, u"~y #z ::w::"_qs,
     u"解説 \"引用\" <i>&amp;</i>\n改行 〜 ｶﾀｶﾅ"_qs},
    {u"[html]<p>見えるままの文字</p>"_qs, u"=正解"_qs, u"ANSWER: B"_qs, u"A. 誤り"_qs, u""_qs},
    {u"三問目"_qs, u"1"_qs, u"2"_qs, u"3"_qs, u"####"_qs},
};

// The rows the CSV import makes of the same questions: every format must
// give the same.
QList<Question> csvRowsOf(const QList<Question>& questions) {
  const QByteArray csv =
      QuestionFormats::text(questions, BookFormat::Csv, u"book"_qs, TextEncoding::Utf8WithBom);
  const auto preview = previewOf(csv, BookFormat::Csv);
  EXPECT_EQ(preview.problemRowCount, 0);
  return goodRowsOf(csv, preview);
}

TEST(BookFormats, EveryFormatReadsBackWhatItWrote) {
  const QList<Question> expected = csvRowsOf(kAwkward);
  ASSERT_EQ(expected.size(), kAwkward.size());
  EXPECT_EQ(expected[0].question.right(4), u"＃＝｛｝"_qs);
  EXPECT_TRUE(expected[0].question.contains(u"～～"_qs)) << "WAVE DASH in its code page 932 form";
  struct Case {
    BookFormat format;
    QString fileName;
    bool explanation;
  };
  const Case cases[] = {
      {BookFormat::MoodleXml, u"out.xml"_qs, true},
      {BookFormat::Gift, u"out.gift"_qs, true},
      {BookFormat::Aiken, u"out.txt"_qs, false},
      {BookFormat::QtiPackage, u"out.zip"_qs, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(BookFormats::displayName(c.format).toStdString());
    QuestionFormats::Written written;
    const QByteArray bytes =
        QuestionFormats::text(kAwkward, c.format, u"book"_qs, TextEncoding::Utf8, &written);
    EXPECT_EQ(written.count, kAwkward.size());
    EXPECT_EQ(BookFormats::detect(bytes, c.fileName), c.format) << "detected by its content";
    const auto preview = QuestionFormats::preview(bytes, {}, {}, c.fileName);
    EXPECT_EQ(preview.format, c.format);
    EXPECT_EQ(preview.problemRowCount, 0) << findings(preview).join(u'\n').toStdString();
    QList<Question> wanted = expected;
    if (!c.explanation)
      for (Question& question : wanted) question.explanation.clear();
    EXPECT_EQ(goodRowsOf(bytes, preview), wanted);
    EXPECT_EQ(written.notes.isEmpty(), c.explanation) << "the summary says what was left out";
  }
  // One question as a QTI item file of its own.
  const QByteArray item =
      QuestionFormats::text({kAwkward[0]}, BookFormat::QtiItem, u"book"_qs, TextEncoding::Utf8);
  EXPECT_EQ(goodRowsOf(item, previewOf(item, BookFormat::QtiItem)), QList<Question>{expected[0]});
}

TEST(BookFormats, GiftAndAikenAreReadInTheEncodingOfTheFile) {
  const QList<Question> questions = {{u"日本語の問題"_qs, u"正解"_qs, u"誤り"_qs, u"違う"_qs, {}}};
  for (const BookFormat format : {BookFormat::Gift, BookFormat::Aiken}) {
    SCOPED_TRACE(BookFormats::displayName(format).toStdString());
    for (const TextEncoding encoding : {TextEncoding::Cp932, TextEncoding::Utf8WithBom}) {
      const QByteArray bytes = QuestionFormats::text(questions, format, u"b"_qs, encoding);
      const auto preview = previewOf(bytes, format);
      EXPECT_EQ(preview.encoding, encoding);
      EXPECT_EQ(goodRowsOf(bytes, preview), questions);
    }
  }
}

// A file of one question of each shape a book cannot hold, and where the
// preview places each.
TEST(BookFormats, QuestionsABookCannotHoldAreRefusedWithTheirPlace) {
  const QString longText(300, u'あ');
  struct Case {
    BookFormat format;
    QString file;
    QStringList findings;
    int good = 0;
  };
  const auto moodle = [](const QString& questions) {
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n"_qs + questions + u"</quiz>\n"_qs;
  };
  const auto mc = [](const QString& answers, const QString& extra = {}) {
    return u"<question type=\"multichoice\"><questiontext format=\"html\"><text>Q</text>"
           "</questiontext>"_qs +
           extra + answers + u"</question>\n"_qs;
  };
  const auto answer = [](const char* fraction, const QString& text) {
    return QStringLiteral("<answer fraction=\"%1\"><text>%2</text></answer>")
        .arg(QLatin1String(fraction), text);
  };
  const QString three = answer("100", u"a"_qs) + answer("0", u"b"_qs) + answer("0", u"c"_qs);
  const Case cases[] = {
      {BookFormat::MoodleXml,
       moodle(u"<question type=\"category\"><category><text>$course$/x</text></category>"
              "</question>\n"_qs +                                 // line 3
              mc(three) +                                          // 4: good
              mc(answer("100", u"a"_qs) + answer("0", u"b"_qs)) +  // 5
              mc(three + answer("0", u"d"_qs)) +                   // 6
              mc(answer("100", u"a"_qs) + answer("100", u"b"_qs) + answer("0", u"c"_qs)) +
              mc(answer("100", u"a"_qs) + answer("50", u"b"_qs) + answer("0", u"c"_qs)) +
              mc(three, u"<single>false</single>"_qs) +  // 9
              u"<question type=\"truefalse\"><questiontext><text>T</text></questiontext>"
              "</question>\n"_qs +  // 10
              mc(answer("100", longText) + answer("0", u"b"_qs) + answer("0", u"c"_qs)) +
              mc(answer("100", u"한"_qs) + answer("0", u"b"_qs) + answer("0", u"c"_qs)) +
              mc(three)),  // 13
       {u"5 行目 [エラー]: 答えが 2 個あります (三択の問題は答えが 3 個です)"_qs,
        u"6 行目 [エラー]: 答えが 4 個あります (三択の問題は答えが 3 個です)"_qs,
        u"7 行目 [エラー]: 正解が 2 個あります (正解は 1 個だけです)"_qs,
        u"8 行目 [エラー]: 部分点の答えがあります (fraction=\"50\")"_qs,
        u"9 行目 [エラー]: 答えを複数選ぶ問題は取り込めません"_qs,
        u"10 行目 [エラー]: 種類「truefalse」の問題は取り込めません (取り込めるのは答えを 1 "
        "つ選ぶ三択の問題です)"_qs,
        u"11 行目 2 列 (正解) [エラー]: 20バイトまでのところ 600 バイトあります。入るのは「"_qs +
            longText.left(10) + u"」までです"_qs,
        // The same checks as a CSV row's, duplicates included.
        u"11 行目 1 列 (問題) [エラー]: 同じ問題が 4 行目にあります"_qs,
        u"12 行目 2 列 (正解) [エラー]: 「한」(U+D55C) はシフトJISで表せないため使えません。"_qs,
        u"12 行目 1 列 (問題) [エラー]: 同じ問題が 4 行目にあります"_qs,
        u"13 行目 1 列 (問題) [エラー]: 同じ問題が 4 行目にあります"_qs},
       1},
      {BookFormat::Gift,
       u"// a comment\n$CATEGORY: x\n\n::t::Q1{=a ~b ~c}\n\n"
       "Q2{T}\n\nQ3{=a =b ~c}\n\nQ4{=a ~%50%b ~c}\n\nQ5{=a ~b}\n\nQ6{=a =b =c}\n\n"
       "Just a description\n\nQ8{}\n\nQ9{=a -> b\n=c -> d\n=e -> f}\n\nQ10{#3:1}\n\n"
       "Q11{=a#right ~b ~c}\n"_qs,
       {u"6 行目 [エラー]: 正誤 (○×)の問題は取り込めません (取り込めるのは答えを 1 つ選ぶ三択の"
        "問題です)"_qs,
        u"8 行目 [エラー]: 正解が 2 個あります (正解は 1 個だけです)"_qs,
        u"10 行目 [エラー]: 部分点の答えがあります (%50%)"_qs,
        u"12 行目 [エラー]: 答えが 2 個あります (三択の問題は答えが 3 個です)"_qs,
        u"14 行目 [エラー]: 短答の問題は取り込めません (取り込めるのは答えを 1 つ選ぶ三択の問題"
        "です)"_qs,
        u"16 行目 [エラー]: 答えのない説明文は取り込めません (取り込めるのは答えを 1 つ選ぶ三択の"
        "問題です)"_qs,
        u"18 行目 [エラー]: 記述式 (作文)の問題は取り込めません (取り込めるのは答えを 1 つ選ぶ三"
        "択の問題です)"_qs,
        u"20 行目 [エラー]: 組み合わせの問題は取り込めません (取り込めるのは答えを 1 つ選ぶ三択"
        "の問題です)"_qs,
        u"24 行目 [エラー]: 数値の問題は取り込めません (取り込めるのは答えを 1 つ選ぶ三択の問題"
        "です)"_qs,
        u"26 行目 [注意]: 答えごとのフィードバックは取り込みません"_qs},
       2},
      {BookFormat::Aiken,
       u"Q1\nA. a\nB. b\nC. c\nANSWER: B\n\nQ2\nA) a\nB) b\nANSWER: A\n\n"
       "Q3\nA. a\nB. b\nC. c\nD. d\nANSWER: A\n\nQ4\nA. a\nB. b\nC. c\nANSWER: D\n\n"
       "Q5\nA. a\nB. b\nC. c\n\nQ6\nA. x\nB. y\nC. z\nANSWER: C\n"_qs,
       {u"7 行目 [エラー]: 答えが 2 個あります (三択の問題は答えが 3 個です)"_qs,
        u"12 行目 [エラー]: 答えが 4 個あります (三択の問題は答えが 3 個です)"_qs,
        u"19 行目 [エラー]: ANSWER の「D」に当たる選択肢がありません"_qs,
        u"25 行目 [エラー]: 「ANSWER:」の行がありません"_qs},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(BookFormats::displayName(c.format).toStdString());
    const QByteArray bytes = c.file.toUtf8();
    const auto preview = previewOf(bytes, c.format);
    EXPECT_EQ(findings(preview), c.findings);
    EXPECT_EQ(preview.goodRowCount, c.good);
    EXPECT_EQ(goodRowsOf(bytes, preview).size(), c.good);
  }
  const auto moodlePreview = previewOf(cases[0].file.toUtf8(), BookFormat::MoodleXml);
  EXPECT_EQ(moodlePreview.notes, QStringList{u"カテゴリ 1 件を読み飛ばしました"_qs});
  EXPECT_EQ(moodlePreview.rowCount, 10) << "the category is no row";
  const auto aiken = previewOf(cases[2].file.toUtf8(), BookFormat::Aiken);
  EXPECT_EQ(aiken.rows.first().question, (Question{u"Q1"_qs, u"b"_qs, u"a"_qs, u"c"_qs, {}}))
      << "the answer named is the right one";
}

TEST(BookFormats, HtmlOfAPlatformIsTakenAsTextAndWhatItDropsIsWarnedOf) {
  const QByteArray moodle =
      "<?xml version=\"1.0\"?><quiz>\n<question type=\"multichoice\">"
      "<name><text>n</text></name>"
      "<questiontext format=\"html\"><text><![CDATA[<p>What is <b>this</b>?</p>"
      "<p><img src=\"@@PLUGINFILE@@/a.png\"></p>]]></text></questiontext>"
      "<generalfeedback format=\"moodle_auto_format\"><text>line 1\nline 2</text>"
      "</generalfeedback>"
      "<answer fraction=\"100\" format=\"html\"><text>&lt;b&gt;A&amp;amp;B&lt;/b&gt;</text>"
      "<feedback><text>yes</text></feedback></answer>"
      "<answer fraction=\"0\"><text>b</text></answer>"
      "<answer fraction=\"-33.33333\"><text>c</text></answer></question></quiz>";
  const auto preview = previewOf(moodle, BookFormat::MoodleXml);
  ASSERT_EQ(preview.rows.size(), 1);
  EXPECT_EQ(findings(preview),
            (QStringList{u"2 行目 [注意]: 画像を取り除きました (問題集には入りません)"_qs,
                         u"2 行目 [エラー]: 部分点の答えがあります (fraction=\"-33.33333\")"_qs,
                         u"2 行目 [注意]: 答えごとのフィードバックは取り込みません"_qs}));
  EXPECT_EQ(preview.rows[0].question,
            (Question{u"What is this?"_qs, u"A&B"_qs, u"b"_qs, u"c"_qs, u"line 1\nline 2"_qs}));
}

TEST(BookFormats, XmlNamingAnEntityIsRefusedAndNothingIsFetched) {
  QTemporaryDir dir;
  QFile secret(dir.filePath(u"secret.txt"_qs));
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("SECRET-CONTENT");
  secret.close();
  const QByteArray entity =
      "<!DOCTYPE quiz [<!ENTITY x SYSTEM \"file://" + secret.fileName().toUtf8() + "\">]>\n";
  const QByteArray moodle =
      "<?xml version=\"1.0\"?>\n" + entity +
      "<quiz><question type=\"multichoice\"><questiontext><text>&x;</text></questiontext>"
      "</question></quiz>";
  const QByteArray qti = "<?xml version=\"1.0\"?>\n" + entity +
                         "<assessmentItem><itemBody>&x;</itemBody></assessmentItem>";
  const QByteArray bomb =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE quiz [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><quiz>&b;</quiz>";
  for (const auto& [bytes, format] :
       {std::pair{moodle, BookFormat::MoodleXml}, std::pair{qti, BookFormat::QtiItem},
        std::pair{bomb, BookFormat::MoodleXml}}) {
    const CaughtError error = storeErrorOf([&] { previewOf(bytes, format); });
    EXPECT_EQ(error.cause, StoreCause::Refused);
    EXPECT_EQ(error.file, u"in"_qs);
    EXPECT_TRUE(error.message.contains(u"DOCTYPE"_qs)) << error.message.toStdString();
    EXPECT_FALSE(error.message.contains(u"SECRET"_qs));
  }
  const CaughtError broken =
      storeErrorOf([&] { previewOf("<quiz><question>", BookFormat::MoodleXml); });
  EXPECT_EQ(broken.cause, StoreCause::BadText);
  EXPECT_TRUE(broken.message.contains(u"1 行目"_qs)) << broken.message.toStdString();
}

// A zip made entry by entry; `declared` gives an entry's unpacked size as
// its header states it, whatever its content is.
struct ZipEntry {
  QString name;
  QByteArray content;
  std::optional<qint64> declared;
};

QByteArray zipOf(const QList<ZipEntry>& entries) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  QuaZip zip(&buffer);
  EXPECT_TRUE(zip.open(QuaZip::mdCreate));
  for (const ZipEntry& entry : entries) {
    QuaZipFile file(&zip);
    QuaZipNewInfo info(entry.name);
    if (entry.declared) {
      // Stored as it stands, with the header's size and checksum as given.
      info.uncompressedSize = static_cast<ulong>(*entry.declared);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly, info, nullptr, 0, 0, 0, true));
      file.write(entry.content);
      file.close();
    } else {
      EXPECT_TRUE(file.open(QIODevice::WriteOnly, info));
      file.write(entry.content);
      file.close();
    }
  }
  zip.close();
  return bytes;
}

const QByteArray kManifest =
    "<?xml version=\"1.0\"?><manifest xmlns=\"http://www.imsglobal.org/xsd/imscp_v1p1\">"
    "<resources><resource identifier=\"i\" type=\"imsqti_item_xmlv2p1\" href=\"items/q.xml\">"
    "</resource></resources></manifest>";

TEST(BookFormats, PackagesThatCouldDoHarmAreRefused) {
  const QByteArray item =
      QuestionFormats::text({kAwkward[2]}, BookFormat::QtiItem, u"b"_qs, TextEncoding::Utf8);
  QList<ZipEntry> many = {{u"imsmanifest.xml"_qs, kManifest, {}}};
  for (int i = 0; i < QtiFormat::kMaxEntries; ++i)
    many.append({QStringLiteral("x/%1").arg(i), {}, {}});
  struct Case {
    const char* what;
    QList<ZipEntry> entries;
    QString message;
  };
  const Case cases[] = {
      {"a path leaving the folder",
       {{u"imsmanifest.xml"_qs, kManifest, {}}, {u"../items/q.xml"_qs, item, {}}},
       u"パッケージに、フォルダの外を指すパス「../items/q.xml」があります"_qs},
      {"an absolute path",
       {{u"imsmanifest.xml"_qs, kManifest, {}}, {u"/etc/q.xml"_qs, item, {}}},
       u"パッケージに、フォルダの外を指すパス「/etc/q.xml」があります"_qs},
      {"a manifest pointing outside",
       {{u"imsmanifest.xml"_qs, QByteArray(kManifest).replace("items/q.xml", "../../q.xml"), {}}},
       u"imsmanifest.xml に、フォルダの外を指すパス「../../q.xml」があります"_qs},
      {"a declared size beyond all reason",
       {{u"imsmanifest.xml"_qs, kManifest, {}}, {u"items/q.xml"_qs, item, qint64(3) << 30}},
       u"パッケージを展開すると大きすぎます (256 MiB まで)"_qs},
      {"thousands of entries", many,
       QStringLiteral("パッケージのファイルが多すぎます (%1 個。%2 個まで)")
           .arg(QtiFormat::kMaxEntries + 1)
           .arg(QtiFormat::kMaxEntries)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray zip = zipOf(c.entries);
    const CaughtError error = storeErrorOf([&] { previewOf(zip, BookFormat::QtiPackage); });
    EXPECT_EQ(error.cause, StoreCause::Refused);
    EXPECT_TRUE(error.message.endsWith(c.message)) << error.message.toStdString();
  }
  // An entry that unpacks to more than its header says is never read past it.
  const QByteArray lying =
      zipOf({{u"imsmanifest.xml"_qs, kManifest, {}}, {u"items/q.xml"_qs, item, qint64(10)}});
  EXPECT_NE(storeErrorOf([&] { previewOf(lying, BookFormat::QtiPackage); }).cause,
            StoreCause::Other);
  // A listed item that is missing is that question's problem, in its place.
  const auto missing =
      previewOf(zipOf({{u"imsmanifest.xml"_qs, kManifest, {}}}), BookFormat::QtiPackage);
  EXPECT_EQ(
      findings(missing),
      QStringList{u"1 問目 (items/q.xml) [エラー]: パッケージに「items/q.xml」がありません"_qs});
}

TEST(BookFormats, QtiItemsOfOtherShapesAreRefusedInTheirPlace) {
  const auto item = [](const QString& body, const QString& response = u"<value>A</value>"_qs,
                       const QString& processing = {}) {
    return (u"<?xml version=\"1.0\"?><assessmentItem xmlns=\"http://www.imsglobal.org/xsd/"
            "imsqti_v2p1\"><responseDeclaration identifier=\"R\" cardinality=\"single\">"
            "<correctResponse>"_qs +
            response + u"</correctResponse></responseDeclaration><itemBody>"_qs + body +
            u"</itemBody>"_qs + processing + u"</assessmentItem>"_qs)
        .toUtf8();
  };
  const QString choices =
      u"<simpleChoice identifier=\"A\">a</simpleChoice><simpleChoice identifier=\"B\">b"
      "</simpleChoice><simpleChoice identifier=\"C\">c</simpleChoice>"_qs;
  const auto interaction = [&](const QString& max, const QString& more = {}) {
    return u"<p>Body</p><choiceInteraction responseIdentifier=\"R\" maxChoices=\""_qs + max +
           u"\"><prompt>Prompt</prompt>"_qs + choices + more + u"</choiceInteraction>"_qs;
  };
  struct Case {
    QByteArray file;
    QString finding;
  };
  const Case cases[] = {
      {item(interaction(u"1"_qs)), {}},
      {item(interaction(u"2"_qs)),
       u"1 問目 (items/q.xml) [エラー]: 答えを複数選ぶ問題は取り込めません (maxChoices=\"2\")"_qs},
      {item(interaction(u"1"_qs, u"<simpleChoice identifier=\"D\">d</simpleChoice>"_qs)),
       u"1 問目 (items/q.xml) [エラー]: 答えが 4 個あります (三択の問題は答えが 3 個です)"_qs},
      {item(interaction(u"1"_qs), u"<value>A</value><value>B</value>"_qs),
       u"1 問目 (items/q.xml) [エラー]: 正解が 2 個あります (正解は 1 個だけです)"_qs},
      {item(interaction(u"1"_qs), u"<value>A</value>"_qs,
            u"<responseProcessing template=\"http://www.imsglobal.org/question/qti_v2p1/"
            "rptemplates/map_response\"/>"_qs),
       u"1 問目 (items/q.xml) [エラー]: 部分点のある問題は取り込めません"_qs},
      {item(u"<p>Q<textEntryInteraction responseIdentifier=\"R\"/></p>"_qs),
       u"1 問目 (items/q.xml) [エラー]: 「textEntryInteraction」の問題は取り込めません (取り込める"
       "のは答えを 1 つ選ぶ三択の問題です)"_qs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.finding.toStdString());
    const QByteArray zip =
        zipOf({{u"imsmanifest.xml"_qs, kManifest, {}}, {u"items/q.xml"_qs, c.file, {}}});
    const auto preview = previewOf(zip, BookFormat::QtiPackage);
    EXPECT_EQ(findings(preview), c.finding.isEmpty() ? QStringList() : QStringList{c.finding});
    if (c.finding.isEmpty()) {
      EXPECT_EQ(goodRowsOf(zip, preview),
                (QList<Question>{{u"Body\nPrompt"_qs, u"a"_qs, u"b"_qs, u"c"_qs, {}}}));
    }
  }
}

// Every file of a zip by its name.
QMap<QString, QByteArray> entriesOf(const QByteArray& zipBytes) {
  QByteArray bytes = zipBytes;
  QBuffer buffer(&bytes);
  QuaZip zip(&buffer);
  QMap<QString, QByteArray> entries;
  EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
    QuaZipFile file(&zip);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    entries.insert(zip.getCurrentFileName(), file.readAll());
  }
  return entries;
}

// An XML element with what its shape is checked by.
struct XmlNode {
  QString ns;
  QString name;
  QXmlStreamAttributes attributes;
  QList<XmlNode> children;
  QString text;  // its own character data, not its children's

  QStringList childNames() const {
    QStringList names;
    for (const XmlNode& child : children) names.append(child.name);
    return names;
  }
  const XmlNode& child(const QString& childName) const {
    for (const XmlNode& node : children)
      if (node.name == childName) return node;
    ADD_FAILURE() << "no <" << childName.toStdString() << "> in <" << name.toStdString() << ">";
    return *this;
  }
  QString attribute(const char* attributeName) const {
    return attributes.value(QLatin1String(attributeName)).toString();
  }
  // This element and every one inside it.
  void forEach(const std::function<void(const XmlNode&)>& visit) const {
    visit(*this);
    for (const XmlNode& node : children) node.forEach(visit);
  }
};

XmlNode readNode(QXmlStreamReader& xml) {
  XmlNode node{xml.namespaceUri().toString(), xml.name().toString(), xml.attributes(), {}, {}};
  while (xml.readNext() != QXmlStreamReader::EndElement && !xml.hasError()) {
    if (xml.isStartElement())
      node.children.append(readNode(xml));
    else if (xml.isCharacters() && !xml.isWhitespace())
      node.text += xml.text();
  }
  return node;
}

XmlNode documentOf(const QByteArray& bytes) {
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
  XmlNode root = readNode(xml);
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return root;
}

// An identifier the schemas type as an XML name (NCName or ID).
bool isXmlName(const QString& text) {
  static const QRegularExpression name(u"^[A-Za-z_][A-Za-z0-9._-]*$"_qs);
  return name.match(text).hasMatch();
}

// What the IMS QTI 2.1 and content packaging schemas ask of a package's
// files; the writer's output passed xmllint against the schemas themselves,
// which cannot be shipped, so their rules that a writer can break are held
// here: an item's children in the schema's order, the attributes it
// requires, identifiers that are XML names and name what is declared, text
// only where the content is mixed, the manifest's required parts.
TEST(BookFormats, QtiPackagesHaveTheShapeTheSchemasAskFor) {
  const QString qti = u"http://www.imsglobal.org/xsd/imsqti_v2p1"_qs;
  const QMap<QString, QByteArray> files = entriesOf(
      QuestionFormats::text(kAwkward, BookFormat::QtiPackage, u"book"_qs, TextEncoding::Utf8));
  ASSERT_EQ(files.keys(), (QStringList{u"imsmanifest.xml"_qs, u"items/q00001.xml"_qs,
                                       u"items/q00002.xml"_qs, u"items/q00003.xml"_qs}));

  const XmlNode manifest = documentOf(files[u"imsmanifest.xml"_qs]);
  EXPECT_EQ(manifest.ns, u"http://www.imsglobal.org/xsd/imscp_v1p1"_qs);
  EXPECT_EQ(manifest.name, u"manifest"_qs);
  EXPECT_EQ(manifest.childNames(),
            (QStringList{u"metadata"_qs, u"organizations"_qs, u"resources"_qs}));
  QStringList ids = {manifest.attribute("identifier")};
  QStringList hrefs;
  for (const XmlNode& resource : manifest.child(u"resources"_qs).children) {
    EXPECT_EQ(resource.name, u"resource"_qs);
    ids.append(resource.attribute("identifier"));
    EXPECT_EQ(resource.attribute("type"), u"imsqti_item_xmlv2p1"_qs);
    hrefs.append(resource.attribute("href"));
    EXPECT_EQ(resource.child(u"file"_qs).attribute("href"), hrefs.last());
  }
  for (const QString& id : ids) EXPECT_TRUE(isXmlName(id)) << id.toStdString();
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << "IDs are unique";
  EXPECT_EQ(hrefs, files.keys().mid(1));

  // The first question has an explanation, the second none.
  const QStringList withExplanation = {u"responseDeclaration"_qs, u"outcomeDeclaration"_qs,
                                       u"outcomeDeclaration"_qs,  u"itemBody"_qs,
                                       u"responseProcessing"_qs,  u"modalFeedback"_qs};
  const QStringList withoutExplanation = {u"responseDeclaration"_qs, u"outcomeDeclaration"_qs,
                                          u"itemBody"_qs, u"responseProcessing"_qs};
  const std::pair<QString, QStringList> cases[] = {{u"items/q00001.xml"_qs, withExplanation},
                                                   {u"items/q00002.xml"_qs, withoutExplanation}};
  for (const auto& [file, children] : cases) {
    SCOPED_TRACE(file.toStdString());
    const XmlNode item = documentOf(files[file]);
    EXPECT_EQ(item.name, u"assessmentItem"_qs);
    EXPECT_EQ(item.childNames(), children);
    for (const char* required : {"identifier", "title", "timeDependent"})
      EXPECT_FALSE(item.attribute(required).isEmpty()) << required;
    item.forEach([&](const XmlNode& node) {
      EXPECT_EQ(node.ns, qti) << node.name.toStdString();
      // Only these hold text, and of elements only line breaks.
      if (node.name == u"prompt" || node.name == u"simpleChoice" || node.name == u"modalFeedback") {
        for (const QString& name : node.childNames()) EXPECT_EQ(name, u"br"_qs);
      } else if (node.name != u"value") {
        EXPECT_TRUE(node.text.isEmpty()) << "text in <" << node.name.toStdString() << ">";
      }
    });

    const XmlNode& response = item.child(u"responseDeclaration"_qs);
    const XmlNode& interaction = item.child(u"itemBody"_qs).child(u"choiceInteraction"_qs);
    EXPECT_EQ(item.child(u"itemBody"_qs).childNames(), QStringList{u"choiceInteraction"_qs});
    EXPECT_EQ(interaction.attribute("responseIdentifier"), response.attribute("identifier"));
    EXPECT_EQ(interaction.attribute("maxChoices"), u"1"_qs);
    EXPECT_EQ(interaction.childNames(), (QStringList{u"prompt"_qs, u"simpleChoice"_qs,
                                                     u"simpleChoice"_qs, u"simpleChoice"_qs}));
    QStringList choices;
    for (const XmlNode& choice : interaction.children)
      if (choice.name == u"simpleChoice") choices.append(choice.attribute("identifier"));
    for (const QString& choice : choices) EXPECT_TRUE(isXmlName(choice)) << choice.toStdString();
    EXPECT_EQ(QSet<QString>(choices.begin(), choices.end()).size(), 3);
    EXPECT_TRUE(
        choices.contains(response.child(u"correctResponse"_qs).child(u"value"_qs).text.trimmed()));

    QStringList outcomes;
    for (const XmlNode& node : item.children)
      if (node.name == u"outcomeDeclaration") outcomes.append(node.attribute("identifier"));
    for (const XmlNode& node : item.children) {
      if (node.name != u"modalFeedback") continue;
      EXPECT_TRUE(outcomes.contains(node.attribute("outcomeIdentifier")));
      EXPECT_TRUE(isXmlName(node.attribute("identifier")));
      EXPECT_TRUE(QStringList({u"show"_qs, u"hide"_qs}).contains(node.attribute("showHide")));
    }
  }
}

// Files in a data folder: the import through the same book writer as CSV,
// and the export of a book.
class FormatFiles : public StoreFolder {
 protected:
  FormatFiles() { createTable(u"TableDef.DB"_qs, Layouts::book()); }
};

TEST_F(FormatFiles, ABookGoesOutAndComesBackInEveryFormat) {
  NoProgress progress;
  ASSERT_EQ(BookImport::run(kAwkward, BookImport::Target::NewBook, path(u"book.kqb"_qs), dir.path(),
                            session),
            3);
  const QList<Question> expected = csvRowsOf(kAwkward);
  for (const BookFormat format :
       {BookFormat::MoodleXml, BookFormat::Gift, BookFormat::QtiPackage}) {
    SCOPED_TRACE(BookFormats::displayName(format).toStdString());
    const QString file = path(u"out."_qs + BookFormats::suffix(format));
    EXPECT_EQ(
        QuestionFormats::toFile(path(u"book.kqb"_qs), session, file, format, TextEncoding::Utf8)
            .count,
        3);
    const auto preview = QuestionFormats::preview(file, {}, {}, progress);
    EXPECT_EQ(preview.format, format) << "detected";
    QFile::remove(path(u"again.kqb"_qs));
    ASSERT_EQ(BookImport::runFile(file, preview, {}, BookImport::Target::NewBook,
                                  path(u"again.kqb"_qs), dir.path(), session, progress),
              3);
    QList<Question> again;
    for (const BookBulk::Row& row : BookBulk::readRows(path(u"again.kqb"_qs), session))
      again.append(row.question);
    EXPECT_EQ(again, expected);

    // A file changed since its preview is refused, and nothing is written.
    QFile::remove(path(u"again.kqb"_qs));
    QFile changed(file);
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write(format == BookFormat::QtiPackage ? QByteArray("x") : QByteArray("\n"));
    changed.close();
    EXPECT_EQ(storeErrorOf([&] {
                BookImport::runFile(file, preview, {}, BookImport::Target::NewBook,
                                    path(u"again.kqb"_qs), dir.path(), session, progress);
              }).cause,
              StoreCause::Refused);
    EXPECT_FALSE(QFileInfo::exists(path(u"again.kqb"_qs)));
  }
}

// A Moodle XML question of `answers` (the first one right) for the files
// below.
QByteArray moodleQuestion(const QByteArray& text, const QList<QByteArray>& answers) {
  QByteArray xml = "<question type=\"multichoice\"><questiontext format=\"html\"><text>" + text +
                   "</text></questiontext>";
  for (qsizetype i = 0; i < answers.size(); ++i)
    xml += "<answer fraction=\"" + QByteArray(i == 0 ? "100" : "0") + "\"><text>" + answers[i] +
           "</text></answer>";
  return xml + "</question>\n";
}

struct OneReadingCase {
  const char* name;
  QString fileName;
  QByteArray bytes;
  bool callerRefuses;
  std::optional<StoreCause> refused;  // nothing: the good questions are written
};

// The command's import: the file parsed on one thread (Moodle XML), judged on
// another and written on a third, in one reading, committed only when the
// caller passes the preview it saw.
TEST_F(FormatFiles, ImportsAreJudgedAndWrittenInOneReading) {
  const QByteArray good = moodleQuestion("Q1 <b>bold</b>", {"a", "b", "c"});
  const QByteArray mixed = "<quiz>" + good + moodleQuestion("four", {"a", "b", "c", "d"}) +
                           moodleQuestion("Q2 &amp; more", {"x", "y", "z"}) + good + "</quiz>";
  // Good questions are handed to the book before the parse fails.
  QByteArray broken = "<quiz>";
  for (int i = 0; i < 600; ++i)
    broken += moodleQuestion("Q" + QByteArray::number(i), {"a", "b", "c"});
  broken += "<question type=\"multichoice\"><questiontext>";
  // Past the limit of questions, with good ones first; the refused ones
  // after them are the cheapest to judge.
  QByteArray tooMany = "<quiz>" + good;
  tooMany += QByteArray("<question type=\"essay\"/>\n").repeated(QuestionImport::kMaxRows);
  tooMany += "</quiz>";
  const QByteArray gift =
      "[html]Q1 <b>bold</b> {=a ~b ~c}\n\nfour {=a ~b ~c ~d}\n\n"
      "[html]Q2 &amp; more {=x ~y ~z}\n\n[html]Q1 <b>bold</b> {=a ~b ~c}\n";
  const OneReadingCase cases[] = {
      {"good and refused questions, passed", u"in.xml"_qs, mixed, false, std::nullopt},
      {"good and refused questions, refused by the caller", u"in.xml"_qs, mixed, true,
       StoreCause::Cancelled},
      {"XML that breaks off after good questions", u"in.xml"_qs, broken, false,
       StoreCause::BadText},
      {"more questions than a file may hold", u"in.xml"_qs, tooMany, false, StoreCause::TooLarge},
      {"GIFT, good and refused questions, passed", u"in.gift"_qs, gift, false, std::nullopt},
  };
  for (const OneReadingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = path(c.fileName);
    writeBytes(file, c.bytes);
    const QString book = path(u"new.kqb"_qs);
    NoProgress progress;
    bool accepted = false;
    QuestionImport::Preview seen;
    const auto runIt = [&] {
      return BookImport::runChecked(file, {}, {}, BookImport::Target::NewBook, book, dir.path(),
                                    session, progress, [&](const QuestionImport::Preview& preview) {
                                      accepted = true;
                                      seen = preview;
                                      if (c.callerRefuses)
                                        throwStoreError(file, StoreAction::Load,
                                                        StoreCause::Cancelled);
                                    });
    };
    if (c.refused) {
      const CaughtError error = storeErrorOf([&] { runIt(); });
      EXPECT_EQ(error.cause, *c.refused);
      EXPECT_EQ(error.file, file);
      EXPECT_EQ(accepted, c.callerRefuses) << "the caller sees only a whole preview";
      EXPECT_FALSE(QFileInfo::exists(book)) << "the new book is removed again";
      continue;
    }
    const auto expected = QuestionFormats::preview(file, {}, {}, progress);
    const QList<Question> wanted = {{u"Q1 bold"_qs, u"a"_qs, u"b"_qs, u"c"_qs, {}},
                                    {u"Q2 & more"_qs, u"x"_qs, u"y"_qs, u"z"_qs, {}}};
    EXPECT_EQ(runIt(), wanted.size());
    QList<Question> written;
    for (const BookBulk::Row& row : BookBulk::readRows(book, session)) written.append(row.question);
    EXPECT_EQ(written, wanted);
    // What the caller saw is what a separate preview shows.
    EXPECT_EQ(seen.rowCount, 4);
    EXPECT_EQ(seen.goodRowCount, expected.goodRowCount);
    EXPECT_EQ(findings(seen), findings(expected));
    EXPECT_EQ(findings(seen).size(), 2) << "four answers, and the same question again";
    EXPECT_TRUE(seen.digest.isEmpty()) << "no second reading to tell";
    QFile::remove(book);
  }
}

}  // namespace
