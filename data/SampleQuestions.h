#pragma once

#include <QList>

#include "DataFolder.h"

// The questions of the sample book "サンプル問題集.kqb", read from the
// resource built from data/sample_questions.tsv.
namespace SampleQuestions {

// Throws StoreError when the resource cannot be read or parsed.
QList<DataFolder::Question> load();

}  // namespace SampleQuestions
