#pragma once

#include <QString>

class TSession;

// The number of rows of the table file at `path`, from one count query on a
// checked read-only connection (openTableFile), so that a table of 100,000
// rows is counted without walking a cursor over it. Throws StoreError.
qint64 tableRowCount(const QString& path, const TSession& session);
