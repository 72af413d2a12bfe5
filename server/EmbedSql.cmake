# Writes OUTPUT, a C++ file that holds each of FILES (SQL files separated by
# "|", in order) as a raw string, for SchemaFiles.h.
string(REPLACE "|" ";" FILES "${FILES}")
set(body "// Generated from server/sql by EmbedSql.cmake; do not edit.\n#include \"SchemaFiles.h\"\n\nconst std::vector<SchemaFile>& schemaFiles() {\n  static const std::vector<SchemaFile> files = {\n")
foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  file(READ ${file} text)
  string(APPEND body "      {\"${name}\", R\"korubera_sql(${text})korubera_sql\"},\n")
endforeach()
string(APPEND body "  };\n  return files;\n}\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
