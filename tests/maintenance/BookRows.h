#pragma once

#include <QList>
#include <QStringList>

#include "QtPrint.h"

// The rows of a book file read straight from it, each as its six columns in
// physical order: QuestionID, Question, Correct, Mistake1, Mistake2,
// CorrectAnswer.
QList<QStringList> bookRows(const QString& bookPath);
