#include "ParadoxTable.h"

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "Cp932.h"
#include "StoreError.h"

namespace ParadoxTable {
namespace {

// pxlib reports errors through a handler; the last one is kept for the
// message of the StoreError.
void keepError(pxdoc_t*, int, const char* message, void* data) {
  *static_cast<QString*>(data) = QString::fromLocal8Bit(message);
}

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

// Days of pxlib's timestamps and dates are counted from 1 January of the
// year 1, which is day 1.
const QDate kDayOne(1, 1, 1);

QVariant valueOf(pxdoc_t* doc, const pxfield_t& field, char* data, const QString& path) {
  switch (field.px_ftype) {
    case pxfAlpha: {
      char* text = nullptr;
      if (PX_get_data_alpha(doc, data, field.px_flen, &text) <= 0 || !text) return {};
      const QByteArray bytes(text);
      doc->free(doc, text);
      const QString decoded = cp932::decode(bytes);
      if (const std::optional<char32_t> ch = cp932::firstUnmappable(decoded))
        damaged(path,
                QStringLiteral("列 %1 にシフトJISとして読めない文字があります (%2)")
                    .arg(QString::fromLocal8Bit(field.px_fname), cp932::unmappableMessage(*ch)));
      return decoded;
    }
    case pxfAutoInc:
    case pxfLong: {
      long value = 0;
      if (PX_get_data_long(doc, data, field.px_flen, &value) <= 0) return {};
      return QVariant::fromValue(qint64(value));
    }
    case pxfShort: {
      short value = 0;
      if (PX_get_data_short(doc, data, field.px_flen, &value) <= 0) return {};
      return QVariant::fromValue(qint64(value));
    }
    case pxfNumber:
    case pxfCurrency: {
      double value = 0;
      if (PX_get_data_double(doc, data, field.px_flen, &value) <= 0) return {};
      return value;
    }
    case pxfTimestamp: {
      double milliseconds = 0;
      // Beyond the year 9999 a value is damage, and too large to convert.
      constexpr double kLatest = 3.2e17;
      if (PX_get_data_double(doc, data, field.px_flen, &milliseconds) <= 0 ||
          !(milliseconds > 0 && milliseconds < kLatest))
        return {};
      constexpr qint64 kDay = 86'400'000;
      const qint64 ms = static_cast<qint64>(milliseconds);
      const QDate date = kDayOne.addDays(ms / kDay - 1);
      return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % kDay)));
    }
    case pxfDate: {
      long days = 0;
      if (PX_get_data_long(doc, data, field.px_flen, &days) <= 0) return {};
      return kDayOne.addDays(days - 1);
    }
    default:
      return {};
  }
}

}  // namespace

int Table::column(const QString& name) const {
  for (int i = 0; i < columns.size(); ++i)
    if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  throwStoreError(path, StoreAction::Load, StoreCause::MissingColumn,
                  QStringLiteral("列 %1 がありません").arg(name));
}

Table read(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) throwStoreError(path, StoreAction::Load, StoreCause::IsFolder);
  if (!info.exists()) throwStoreError(path, StoreAction::Load, StoreCause::Missing);
  if (!info.isFile()) throwStoreError(path, StoreAction::Load, StoreCause::NotRegularFile);

  QString lastError;
  Doc doc(PX_new3(keepError, nullptr, nullptr, nullptr, &lastError));
  if (!doc) throwStoreError(path, StoreAction::Load, StoreCause::OutOfMemory);
  doc->warnings = px_false;
  if (PX_open_file(doc.get(), QFile::encodeName(path).constData()) < 0)
    throwStoreError(path, StoreAction::Load, StoreCause::NotATable,
                    QStringLiteral("Paradox の表ではありません (%1)").arg(lastError));

  // The header tells how large the file is; a file cut short is refused
  // before any row is read, and so is a header that promises more rows than
  // the blocks can hold.
  const pxhead_t& head = *doc->px_head;
  const qint64 blockSize = qint64(head.px_maxtablesize) * 1024;
  const qint64 recordSize = head.px_recordsize;
  if (head.px_headersize <= 0 || blockSize <= 0 || recordSize <= 0 || head.px_numfields <= 0 ||
      head.px_numrecords < 0)
    damaged(path, QStringLiteral("見出しが壊れています"));
  const qint64 expectedSize = head.px_headersize + qint64(head.px_fileblocks) * blockSize;
  if (info.size() < expectedSize)
    damaged(path, QStringLiteral("ファイルが途中で切れています (%1 バイトのはずが %2 バイト)")
                      .arg(expectedSize)
                      .arg(info.size()));
  if (head.px_numrecords > qint64(head.px_fileblocks) * (blockSize / recordSize))
    damaged(path, QStringLiteral("行数が壊れています"));

  Table table;
  table.path = path;
  table.lastAutoIncrement = head.px_autoinc;
  QList<pxfield_t> fields;
  int fieldBytes = 0;
  for (int i = 0; i < head.px_numfields; ++i) {
    const pxfield_t* field = PX_get_field(doc.get(), i);
    if (!field || field->px_flen <= 0) damaged(path, QStringLiteral("列の定義が壊れています"));
    fields.append(*field);
    fieldBytes += field->px_flen;
    table.columns.append(cp932::decode(QByteArray(field->px_fname)));
  }
  if (fieldBytes > recordSize) damaged(path, QStringLiteral("列の定義が壊れています"));

  QByteArray record(recordSize, '\0');
  table.rows.reserve(head.px_numrecords);
  for (int r = 0; r < head.px_numrecords; ++r) {
    if (!PX_get_record(doc.get(), r, record.data()))
      damaged(path, QStringLiteral("%1 行目を読めません (%2)").arg(r + 1).arg(lastError));
    QList<QVariant> row;
    row.reserve(fields.size());
    int offset = 0;
    for (const pxfield_t& field : fields) {
      row.append(valueOf(doc.get(), field, record.data() + offset, path));
      offset += field.px_flen;
    }
    table.rows.append(std::move(row));
  }
  return table;
}

}  // namespace ParadoxTable
