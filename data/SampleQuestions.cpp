#include "SampleQuestions.h"

#include <QFile>

#include "StoreError.h"

// A static library's resources are pulled in by name, outside any namespace.
static void loadSampleResource() { Q_INIT_RESOURCE(sample); }

namespace SampleQuestions {

QList<DataFolder::Question> load() {
  loadSampleResource();
  const QString path = QStringLiteral(":/sample_questions.tsv");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throwStoreError(path, StoreAction::Load, StoreCause::Other, file.errorString());
  return DataFolder::parseQuestions(file.readAll(), QStringLiteral("sample_questions.tsv"));
}

}  // namespace SampleQuestions
