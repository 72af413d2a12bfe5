#pragma once

#include <vector>

// The SQL files of server/sql, compiled in (EmbedSql.cmake), in the order of
// their names.
struct SchemaFile {
  const char* name;  // "001_classroom.sql"
  const char* sql;
};

const std::vector<SchemaFile>& schemaFiles();
