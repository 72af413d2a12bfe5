#include "ParadoxTable.h"

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <QBitArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstdio>

#include "Cp932.h"
#include "Progress.h"
#include "StoreError.h"

namespace ParadoxTable {
namespace {

// pxlib's own messages are English and never reach the user; every refusal
// below says in Japanese what is wrong. The handler only keeps pxlib quiet.
void ignoreError(pxdoc_t*, int, const char*, void*) {}

struct DocDeleter {
  void operator()(pxdoc_t* doc) const {
    PX_close(doc);
    PX_delete(doc);
  }
};
using Doc = std::unique_ptr<pxdoc_t, DocDeleter>;

[[noreturn]] void damaged(const QString& path, const QString& detail) {
  throwStoreError(path, StoreAction::Load, StoreCause::Corrupt, detail);
}

[[noreturn]] void notATable(const QString& path, const QString& detail) {
  throwStoreError(path, StoreAction::Load, StoreCause::NotATable,
                  QStringLiteral("Paradox の表ではありません (%1)").arg(detail));
}

[[noreturn]] void cutShort(const QString& path, const QString& detail) {
  damaged(path, QStringLiteral("ファイルが途中で切れています (%1)").arg(detail));
}

// The fixed part of a Paradox table's header, as the format lays it out
// (little-endian).
constexpr int kBaseHeaderSize = 0x58;
constexpr int kDataHeaderEnd = 0x78;  // tables of format 4 and later
constexpr int kDataBlockHeaderSize = 6;
constexpr int kCodePage932 = 932;

struct Header {
  int recordSize = 0;
  int headerSize = 0;
  int fileType = 0;
  int blockSize = 0;
  qint64 rowCount = 0;
  int fileBlocks = 0;
  int firstBlock = 0;
  int fieldCount = 0;
  int versionId = 0;
  qint64 lastAutoIncrement = 0;
};

quint16 u16(const QByteArray& bytes, int offset) {
  return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Reads the header with plain file reading and checks its sizes against the
// file before pxlib sees it: pxlib trusts them.
Header readHeader(const QString& path, qint64 fileSize) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throwStoreError(path, StoreAction::Load, StoreCause::CannotAccess);
  const QByteArray bytes = file.read(kDataHeaderEnd);
  if (bytes.size() < kBaseHeaderSize) notATable(path, QStringLiteral("見出しがありません"));

  Header head;
  head.recordSize = u16(bytes, 0x00);
  head.headerSize = u16(bytes, 0x02);
  head.fileType = quint8(bytes[0x04]);
  const int blockKilobytes = quint8(bytes[0x05]);
  head.rowCount = qFromLittleEndian<quint32>(bytes.constData() + 0x06);
  head.fileBlocks = u16(bytes, 0x0C);
  head.firstBlock = u16(bytes, 0x0E);
  head.fieldCount = u16(bytes, 0x21);
  head.versionId = quint8(bytes[0x39]);
  head.lastAutoIncrement = qFromLittleEndian<qint32>(bytes.constData() + 0x49);
  head.blockSize = blockKilobytes * 1024;

  // A data table (with or without a primary key) of a format pxlib knows.
  const bool dataTable =
      head.fileType == pxfFileTypIndexDB || head.fileType == pxfFileTypNonIndexDB;
  const bool knownBlockSize = blockKilobytes >= 1 && blockKilobytes <= 32;
  if (!dataTable || !knownBlockSize || head.versionId < 3 || head.versionId > 12 ||
      head.recordSize == 0 || head.fieldCount == 0 || head.headerSize < kBaseHeaderSize ||
      head.recordSize > head.blockSize - kDataBlockHeaderSize ||
      kBaseHeaderSize + 2 * head.fieldCount > head.headerSize)
    notATable(path, QStringLiteral("見出しの内容が Paradox の表のものではありません"));

  if (fileSize < head.headerSize)
    cutShort(path, QStringLiteral("見出しが %1 バイトのはずが、ファイルは %2 バイトです")
                       .arg(head.headerSize)
                       .arg(fileSize));
  // Format 4 and later say their code page in the header; earlier ones do
  // not, and are taken as code page 932 like the older program's text.
  if (head.versionId >= 5) {
    if (head.headerSize < kDataHeaderEnd)
      notATable(path, QStringLiteral("見出しの内容が Paradox の表のものではありません"));
    const int codePage = u16(bytes, 0x6A);
    if (codePage != kCodePage932)
      throwStoreError(path, StoreAction::Load, StoreCause::UnsupportedFormat,
                      QStringLiteral("コードページ %1 の表です。読み込めるのはコードページ 932 "
                                     "(シフトJIS) の表だけです")
                          .arg(codePage));
  }

  // Every block must begin inside the file; the last may end early (files
  // that old programs wrote often do) as long as its rows are there, which
  // the walk over the blocks checks.
  const qint64 blocksInFile = (fileSize - head.headerSize + head.blockSize - 1) / head.blockSize;
  if (head.fileBlocks > blocksInFile)
    cutShort(path, QStringLiteral("見出しでは %1 ブロックのはずが、ファイルには %2 ブロック分しか"
                                  "ありません")
                       .arg(head.fileBlocks)
                       .arg(blocksInFile));
  const qint64 rowsPerBlock = (head.blockSize - kDataBlockHeaderSize) / head.recordSize;
  if (head.rowCount > qint64(head.fileBlocks) * rowsPerBlock)
    damaged(path,
            QStringLiteral("見出しの行数 (%1 行) がブロックに入りきりません").arg(head.rowCount));
  if (head.rowCount > 0 && (head.firstBlock < 1 || head.firstBlock > head.fileBlocks))
    damaged(path, QStringLiteral("最初のブロックの番号 (%1) が壊れています").arg(head.firstBlock));
  return head;
}

// Byte size of the kinds whose values are read, 0 for the others.
int readableSize(char type) {
  switch (type) {
    case pxfAlpha:
      return -1;  // any length
    case pxfShort:
      return 2;
    case pxfLong:
    case pxfAutoInc:
    case pxfDate:
      return 4;
    case pxfNumber:
    case pxfCurrency:
    case pxfTimestamp:
      return 8;
    default:
      return 0;
  }
}

QString kindName(char type) {
  switch (type) {
    case pxfMemoBLOb:
      return QStringLiteral("メモ");
    case pxfFmtMemoBLOb:
      return QStringLiteral("書式付きメモ");
    case pxfBLOb:
      return QStringLiteral("バイナリ");
    case pxfGraphic:
      return QStringLiteral("画像");
    case pxfOLE:
      return QStringLiteral("OLE");
    case pxfLogical:
      return QStringLiteral("論理値");
    case pxfTime:
      return QStringLiteral("時刻");
    case pxfBCD:
      return QStringLiteral("BCD 数値");
    case pxfBytes:
      return QStringLiteral("バイト列");
    default:
      return QStringLiteral("種類 %1").arg(int(quint8(type)));
  }
}

// The table's file as pxlib is given it: the file's own bytes, except that
// the header's row count and first block read as 0 and its block count as 1.
// Opening a table, pxlib follows the chain of blocks by itself, without
// bound: a block whose "next" points back makes it loop for ever. Shown no
// chain, it reads the header and field definitions only (and has no count
// of rows to complain about on the standard error), and the blocks are then
// followed here (walkBlocks) and read through it, which decrypts an
// encrypted table's blocks.
class ChainHidingFile {
 public:
  explicit ChainHidingFile(const QString& path) : file_(path) {}
  ~ChainHidingFile() {
    if (stream_) std::fclose(stream_);
  }
  ChainHidingFile(const ChainHidingFile&) = delete;
  ChainHidingFile& operator=(const ChainHidingFile&) = delete;

  // The stream for pxlib, or null when the file cannot be opened.
  FILE* open() {
    if (!file_.open(QIODevice::ReadOnly)) return nullptr;
    const cookie_io_functions_t functions{&ChainHidingFile::read, nullptr, &ChainHidingFile::seek,
                                          nullptr};
    stream_ = fopencookie(this, "r", functions);
    return stream_;
  }
  // pxlib has opened the stream and closes it from now on.
  void handOver() { stream_ = nullptr; }

 private:
  // Row count (4 bytes), next free block (kept), block count, first block.
  static constexpr int kHiddenStart = 0x06;
  static constexpr int kHiddenEnd = 0x10;
  static char shown(qint64 offset, char byte) {
    if (offset < kHiddenStart || offset >= kHiddenEnd || offset == 0x0A || offset == 0x0B)
      return byte;
    return offset == 0x0C ? char(1) : char(0);
  }

  static ssize_t read(void* cookie, char* into, size_t size) {
    auto* self = static_cast<ChainHidingFile*>(cookie);
    const qint64 at = self->file_.pos();
    const qint64 count = self->file_.read(into, qint64(size));
    for (qint64 i = 0; i < count && at + i < kHiddenEnd; ++i) into[i] = shown(at + i, into[i]);
    return ssize_t(count);
  }

  static int seek(void* cookie, off64_t* offset, int whence) {
    auto* self = static_cast<ChainHidingFile*>(cookie);
    const qint64 base = whence == SEEK_CUR   ? self->file_.pos()
                        : whence == SEEK_END ? self->file_.size()
                                             : 0;
    if (!self->file_.seek(base + *offset)) return -1;
    *offset = self->file_.pos();
    return 0;
  }

  QFile file_;
  FILE* stream_ = nullptr;
};

struct Field {
  QString name;
  char type = 0;
  int length = 0;
  bool readable = false;
};

struct Block {
  qint64 position = 0;  // of its first row
  int rows = 0;
};

// Days of pxlib's timestamps and dates are counted from 1 January of the
// year 1, which is day 1; the year 9999 ends on day 3652059.
const QDate kDayOne(1, 1, 1);
constexpr qint64 kLastDay = 3'652'059;

bool empty(const char* data, int length) {
  return std::all_of(data, data + length, [](char byte) { return byte == 0; });
}

// The value of one field. Emptiness is read from the field's bytes: pxlib's
// own test of it for 4-byte integers reads past the field and takes an empty
// one for the smallest integer.
QVariant valueOf(pxdoc_t* doc, const Field& field, char* data, const QString& path) {
  if (!field.readable || empty(data, field.length)) return {};
  switch (field.type) {
    case pxfAlpha: {
      const QByteArray bytes(data, int(std::find(data, data + field.length, '\0') - data));
      const QString decoded = cp932::decode(bytes);
      if (const std::optional<char32_t> ch = cp932::firstUnmappable(decoded))
        damaged(path, QStringLiteral("列 %1 にシフトJISとして読めない文字があります (%2)")
                          .arg(field.name, cp932::unmappableMessage(*ch)));
      return decoded;
    }
    case pxfAutoInc:
    case pxfLong: {
      long value = 0;
      if (PX_get_data_long(doc, data, field.length, &value) <= 0) return {};
      return QVariant::fromValue(qint64(value));
    }
    case pxfShort: {
      short value = 0;
      if (PX_get_data_short(doc, data, field.length, &value) <= 0) return {};
      return QVariant::fromValue(qint64(value));
    }
    case pxfNumber:
    case pxfCurrency: {
      double value = 0;
      if (PX_get_data_double(doc, data, field.length, &value) <= 0) return {};
      return value;
    }
    case pxfTimestamp: {
      double milliseconds = 0;
      // Beyond the year 9999 a value is damage, and too large to convert.
      constexpr double kLatest = 3.2e17;
      if (PX_get_data_double(doc, data, field.length, &milliseconds) <= 0 ||
          !(milliseconds > 0 && milliseconds < kLatest))
        return {};
      constexpr qint64 kDay = 86'400'000;
      const qint64 ms = static_cast<qint64>(milliseconds);
      const QDate date = kDayOne.addDays(ms / kDay - 1);
      return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % kDay)));
    }
    case pxfDate: {
      long days = 0;
      if (PX_get_data_long(doc, data, field.length, &days) <= 0 || days < 1 || days > kLastDay)
        return {};
      return kDayOne.addDays(days - 1);
    }
    default:
      return {};
  }
}

}  // namespace

struct Reader::State {
  explicit State(const QString& path) : path(path), file(path) {}
  QString path;
  Header head;
  ChainHidingFile file;  // outlives `doc`, which reads through it
  Doc doc;
  QList<Field> fields;
  QStringList columns;
  QList<Block> blocks;
};

namespace {

// Reads `length` bytes at `position` through pxlib, which decrypts the
// blocks of an encrypted table.
void readAt(pxdoc_t* doc, qint64 position, char* into, int length, const QString& path) {
  if (doc->seek(doc, doc->px_stream, long(position), SEEK_SET) < 0 ||
      doc->read(doc, doc->px_stream, size_t(length), into) != size_t(length))
    damaged(path, QStringLiteral("%1 バイト目から読めません").arg(position));
}

// Follows the chain of data blocks from the first: each block at most once,
// each within the file, and as many rows in them as the header says.
QList<Block> walkBlocks(pxdoc_t* doc, const Header& head, qint64 fileSize, const QString& path) {
  const bool encrypted = doc->px_head->px_encryption != 0;
  QList<Block> blocks;
  if (head.rowCount == 0) return blocks;
  QBitArray seen(head.fileBlocks + 1);
  const int maxDataSize = head.blockSize - kDataBlockHeaderSize - head.recordSize;
  qint64 rows = 0;
  for (int number = head.firstBlock; number != 0;) {
    if (number < 1 || number > head.fileBlocks)
      damaged(path, QStringLiteral("ブロックのつながりが壊れています (%1 番のブロックはありません)")
                        .arg(number));
    if (seen.testBit(number))
      damaged(path,
              QStringLiteral("ブロックのつながりが壊れています (%1 番のブロックに戻っています)")
                  .arg(number));
    seen.setBit(number);
    const qint64 start = head.headerSize + qint64(number - 1) * head.blockSize;
    if (start + kDataBlockHeaderSize > fileSize)
      cutShort(path, QStringLiteral("%1 番のブロックがありません").arg(number));
    char blockHead[kDataBlockHeaderSize];
    readAt(doc, start, blockHead, kDataBlockHeaderSize, path);
    const int next = qFromLittleEndian<quint16>(blockHead);
    // Offset of the block's last row; negative when the block holds none.
    const int lastRowOffset = qFromLittleEndian<qint16>(blockHead + 4);
    int count = 0;
    if (lastRowOffset >= 0) {
      if (lastRowOffset % head.recordSize != 0 || lastRowOffset > maxDataSize)
        damaged(path, QStringLiteral("%1 番のブロックの見出しが壊れています").arg(number));
      count = lastRowOffset / head.recordSize + 1;
    }
    const qint64 first = start + kDataBlockHeaderSize;
    // An encrypted block is decrypted whole, and only a whole one decrypts
    // right.
    const qint64 end = encrypted ? start + head.blockSize : first + qint64(count) * head.recordSize;
    if (end > fileSize)
      cutShort(path, QStringLiteral("%1 番のブロックの行が欠けています").arg(number));
    if (count > 0) blocks.append({first, count});
    rows += count;
    number = next;
  }
  if (rows != head.rowCount)
    damaged(path, QStringLiteral("見出しでは %1 行のはずが、ブロックには %2 行あります")
                      .arg(head.rowCount)
                      .arg(rows));
  return blocks;
}

}  // namespace

Reader::Reader(const QString& path) : d(std::make_unique<State>(path)) {
  const QFileInfo info(path);
  if (info.isDir()) throwStoreError(path, StoreAction::Load, StoreCause::IsFolder);
  if (!info.exists()) throwStoreError(path, StoreAction::Load, StoreCause::Missing);
  if (!info.isFile()) throwStoreError(path, StoreAction::Load, StoreCause::NotRegularFile);
  const qint64 fileSize = info.size();
  d->head = readHeader(path, fileSize);
  const Header& head = d->head;

  d->doc.reset(PX_new3(ignoreError, nullptr, nullptr, nullptr, nullptr));
  if (!d->doc) throwStoreError(path, StoreAction::Load, StoreCause::OutOfMemory);
  pxdoc_t* doc = d->doc.get();
  doc->warnings = px_false;
  FILE* stream = d->file.open();
  if (!stream) throwStoreError(path, StoreAction::Load, StoreCause::CannotAccess);
  if (PX_open_fp(doc, stream) < 0) notATable(path, QStringLiteral("表の見出しを読めません"));
  d->file.handOver();
  doc->px_stream->close = px_true;
  // pxlib reads the same header; a file changed in between is not read.
  const pxhead_t& pxHead = *doc->px_head;
  if (pxHead.px_recordsize != head.recordSize || pxHead.px_headersize != head.headerSize ||
      pxHead.px_numfields != head.fieldCount || pxHead.px_maxtablesize * 1024 != head.blockSize)
    damaged(path, QStringLiteral("読んでいる間に見出しが変わりました"));

  int fieldBytes = 0;
  for (int i = 0; i < head.fieldCount; ++i) {
    const pxfield_t* field = PX_get_field(doc, i);
    if (!field || field->px_flen <= 0) damaged(path, QStringLiteral("列の定義が壊れています"));
    Field f;
    f.name = cp932::decode(QByteArray(field->px_fname));
    f.type = field->px_ftype;
    f.length = field->px_flen;
    const int size = readableSize(f.type);
    // A kind read with a fixed size must have it, or pxlib would read past
    // the field.
    if (size > 0 && size != f.length)
      damaged(path, QStringLiteral("列 %1 の定義が壊れています").arg(f.name));
    f.readable = size != 0;
    fieldBytes += f.length;
    d->columns.append(f.name);
    d->fields.append(f);
  }
  if (fieldBytes > head.recordSize) damaged(path, QStringLiteral("列の定義が壊れています"));

  d->blocks = walkBlocks(doc, head, fileSize, path);
}

Reader::~Reader() = default;

const QString& Reader::path() const { return d->path; }

const QStringList& Reader::columns() const { return d->columns; }

qint64 Reader::rowCount() const { return d->head.rowCount; }

qint64 Reader::lastAutoIncrement() const { return d->head.lastAutoIncrement; }

int Reader::column(const QString& name) const {
  for (int i = 0; i < d->fields.size(); ++i) {
    const Field& field = d->fields[i];
    if (field.name.compare(name, Qt::CaseInsensitive) != 0) continue;
    if (!field.readable)
      throwStoreError(d->path, StoreAction::Load, StoreCause::UnsupportedColumn,
                      QStringLiteral("列 %1 は読み込めない種類 (%2) です")
                          .arg(field.name, kindName(field.type)));
    return i;
  }
  throwStoreError(d->path, StoreAction::Load, StoreCause::MissingColumn,
                  QStringLiteral("列 %1 がありません").arg(name));
}

void Reader::readRows(const std::function<void(const Row&)>& take, Progress& progress) {
  const int recordSize = d->head.recordSize;
  QByteArray data;
  Row row;
  qint64 done = 0;
  progress.advance(0, d->head.rowCount);
  for (const Block& block : std::as_const(d->blocks)) {
    if (progress.cancelled()) throwStoreError(d->path, StoreAction::Load, StoreCause::Cancelled);
    data.resize(qsizetype(block.rows) * recordSize);
    readAt(d->doc.get(), block.position, data.data(), int(data.size()), d->path);
    for (int r = 0; r < block.rows; ++r) {
      char* record = data.data() + qsizetype(r) * recordSize;
      row.clear();
      int offset = 0;
      for (const Field& field : std::as_const(d->fields)) {
        row.append(valueOf(d->doc.get(), field, record + offset, d->path));
        offset += field.length;
      }
      take(row);
    }
    done += block.rows;
    progress.advance(done, d->head.rowCount);
  }
}

}  // namespace ParadoxTable
